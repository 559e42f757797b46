#include "match/sim/DropSchedule.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "engine/Random.h"

namespace zepo::sim {

namespace {
// The whole of `s` as a finite non-negative number.
bool number(const std::string& s, double& out) {
  // strtod would skip leading blanks and accept a sign, so both are turned away before it runs.
  if (s.empty() || s.size() > 32 || s[0] == '-' || s[0] == '+' || std::isspace(static_cast<unsigned char>(s[0])))
    return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // The end pointer rejects trailing text such as "3s", and isfinite rejects "inf", "nan" and
  // overflow.
  return end == s.c_str() + s.size() && std::isfinite(out) && out >= 0;
}
}  // namespace

bool parseLinkDrop(const std::string& text, LinkDrop& out, std::string& error) {
  const size_t at = text.find('@'), colon = text.find(':', at == std::string::npos ? 0 : at);
  if (at == std::string::npos || colon == std::string::npos) {
    error = "expected MEMBER@SECOND:SECONDS[:move], e.g. 2@30:3";
    return false;
  }
  const std::string m = text.substr(0, at), t = text.substr(at + 1, colon - at - 1);
  std::string s = text.substr(colon + 1);
  const std::string moveSuffix = ":move";
  const bool move = s.size() > moveSuffix.size() && s.ends_with(moveSuffix);
  if (move) s.resize(s.size() - moveSuffix.size());
  int member = 0;
  auto [p, ec] = std::from_chars(m.data(), m.data() + m.size(), member);
  if (m.empty() || ec != std::errc{} || p != m.data() + m.size() || member < 1) {
    error = "the member must be a member number from 1";
    return false;
  }
  LinkDrop d{.member = member, .move = move};
  if (!number(t, d.at)) {
    error = "the game second must be a number of seconds, 0 or more";
    return false;
  }
  if (!number(s, d.seconds) || d.seconds <= 0 || d.seconds > 600) {
    error = "the time down must be above 0 and at most 600 seconds";
    return false;
  }
  out = d;
  return true;
}

// A resume and its catch-up take up to about 8 s at 2 s a hop; a second
// drop inside them would only stretch the first (which then never has a
// table current to report).
constexpr double kDropGap = 15;

std::vector<LinkDrop> randomLinkDrops(int count, int members, double window, double longest, uint64_t seed) {
  engine::Random rng(seed ^ 0xd1b54a32d192ed03ull);
  std::vector<LinkDrop> out;
  if (members < 1 || window <= 0 || longest < 1) return out;
  for (int i = 0; i < count; ++i) {
    LinkDrop d;
    d.member = rng.range(1, members + 1);
    // To the tenth of a second, as a --drop line would give it.
    d.at = std::round(static_cast<double>(rng.rangeF(0, static_cast<float>(window))) * 10) / 10;
    d.seconds = std::max(1.0, std::round(static_cast<double>(rng.rangeF(1, static_cast<float>(longest))) * 10) / 10);
    out.push_back(d);
  }
  std::stable_sort(out.begin(), out.end(), [](const LinkDrop& a, const LinkDrop& b) { return a.at < b.at; });
  std::vector<double> freeAt(static_cast<size_t>(members) + 1, 0);
  for (LinkDrop& d : out) {
    double& f = freeAt[static_cast<size_t>(d.member)];
    d.at = std::max(d.at, f);
    f = d.at + d.seconds + kDropGap;
  }
  std::stable_sort(out.begin(), out.end(), [](const LinkDrop& a, const LinkDrop& b) { return a.at < b.at; });
  return out;
}

}  // namespace zepo::sim
