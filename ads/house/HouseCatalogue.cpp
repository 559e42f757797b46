/*
 * Turns the text of a downloaded catalogue into a checked map of ad units, and holds the address
 * rules that go with it. parseCatalogue first refuses a whole document by its size and shape, then
 * takes the units one by one: a picture address goes through resolveAddress and then isWebAddress,
 * and a unit that breaks a rule is skipped with a note while the others stay. The functions keep
 * no state between calls.
 */
#include "ads/house/HouseCatalogue.h"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zepo {

namespace {

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, and bytes from 0x80 up are negative where char
  // is signed, hence the cast.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "scheme://host[:port]" of an absolute address, or "".
std::string originOf(const std::string& url) {
  const auto p = url.find("://");
  if (p == std::string::npos) return {};
  // The search starts past the "://" so that its own slashes do not end the origin. With no path,
  // end is npos and substr takes the rest.
  const auto end = url.find_first_of("/?#", p + 3);
  return url.substr(0, end);
}

const nlohmann::json* member(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

}  // namespace

bool isWebAddress(const std::string& url) {
  if (url.empty() || url.size() > kMaxAddressLength) return false;
  for (unsigned char c : url)
    if (c <= ' ' || c == 0x7f) return false;
  // Eight characters are enough for the longer scheme, and lowering them makes the scheme test
  // ignore case.
  const std::string l = lower(url.substr(0, 8));
  size_t hostStart;
  if (l.rfind("http://", 0) == 0)
    hostStart = 7;
  else if (l.rfind("https://", 0) == 0)
    hostStart = 8;
  else
    return false;
  const auto hostEnd = url.find_first_of("/?#", hostStart);
  const std::string host =
      url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  // The host still carries its port here, so a leading ':' means a port with no host. An '@' would
  // put a user name before the host, and such addresses are refused.
  return !host.empty() && host[0] != ':' && host.find('@') == std::string::npos;
}

// Goes from the most complete kind of ref to the least. With a base path of /ads/list.json?v=2,
// the ref a.png becomes /ads/a.png, while /a.png lands at the root of the same host.
std::string resolveAddress(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  if (ref.rfind("//", 0) == 0) {
    const auto p = base.find("://");
    return p == std::string::npos ? ref : base.substr(0, p + 1) + ref;
  }
  if (!ref.empty() && ref[0] == '/') return originOf(base) + ref;
  // Relative to the folder of the base: cut its query and its last segment.
  std::string dir = base.substr(0, base.find_first_of("?#"));
  const std::string origin = originOf(dir);
  const auto slash = dir.rfind('/');
  // A base without a path has its last slash inside "://", before the end of the origin. Cutting
  // there would lose the host, so a root slash is added instead.
  if (slash == std::string::npos || slash < origin.size())
    dir = origin + "/";
  else
    dir.erase(slash + 1);
  return dir + ref;
}

std::optional<HouseCatalogue> parseCatalogue(const std::string& text, const std::string& baseUrl, std::string* error,
                                             std::string* problems) {
  auto fail = [&](const std::string& why) -> std::optional<HouseCatalogue> {
    if (error) *error = why;
    return std::nullopt;
  };
  auto note = [&](const std::string& id, const std::string& why) {
    if (problems) *problems += (problems->empty() ? "" : "; ") + id + ": " + why;
  };
  if (text.size() > kMaxCatalogueBytes) return fail("catalogue larger than " + std::to_string(kMaxCatalogueBytes));
  const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return fail("catalogue is not a JSON object");
  const auto* units = member(doc, "units");
  if (!units || !units->is_object()) return fail("catalogue has no \"units\" object");
  HouseCatalogue out;
  for (auto& [id, u] : units->items()) {
    // Only accepted units count towards the limit. The JSON object iterates in key order, so the
    // ids that sort first are the ones kept.
    if (out.units.size() >= kMaxUnits) {
      note(id, "more than " + std::to_string(kMaxUnits) + " units");
      break;
    }
    if (id.empty() || id.size() > 128) {
      note("?", "unit id empty or too long");
      continue;
    }
    if (!u.is_object()) {
      note(id, "not an object");
      continue;
    }
    HouseUnit unit;
    const auto* pic = member(u, "picture");
    if (!pic || !pic->is_string()) {
      note(id, "no picture");
      continue;
    }
    unit.picture = resolveAddress(baseUrl, pic->get<std::string>());
    if (!isWebAddress(unit.picture)) {
      note(id, "picture is not an http or https address");
      continue;
    }
    if (const auto* click = member(u, "click")) {
      if (!click->is_string()) {
        note(id, "click is not a string");
        continue;
      }
      unit.click = click->get<std::string>();
      // Only the length is tested here; openClickThrough tests the form of the address when the ad
      // is tapped.
      if (unit.click.size() > kMaxAddressLength) {
        note(id, "click too long");
        continue;
      }
    }
    if (const auto* secs = member(u, "seconds")) {
      if (!secs->is_number() || !std::isfinite(secs->get<double>()) || secs->get<double>() < 0 ||
          secs->get<double>() > kMaxVideoSeconds) {
        note(id, "seconds must be a number from 0 to " + std::to_string(static_cast<int>(kMaxVideoSeconds)));
        continue;
      }
      unit.seconds = secs->get<double>();
    }
    if (const auto* reward = member(u, "reward")) {
      // A number written as 5.0 is refused, since it is not of integer type. The upper bound also
      // makes the narrowing to int lossless.
      if (!reward->is_number_integer() || reward->get<long long>() < 0 || reward->get<long long>() > 1000000) {
        note(id, "reward must be a whole number from 0 to 1000000");
        continue;
      }
      unit.reward = static_cast<int>(reward->get<long long>());
    }
    out.units[id] = std::move(unit);
  }
  return out;
}

}  // namespace zepo
