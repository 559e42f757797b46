#include "match/sim/DropSchedule.h"

#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace zepo::sim {

namespace {
// The whole of `s` as a finite non-negative number.
bool number(const std::string& s, double& out) {
  if (s.empty() || s.size() > 32 || s[0] == '-' || s[0] == '+' || std::isspace(static_cast<unsigned char>(s[0])))
    return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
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

}  // namespace zepo::sim
