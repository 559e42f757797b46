#include "ads/house/HouseCatalogue.h"

#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zepo {

namespace {

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "scheme://host[:port]" of an absolute address, or "".
std::string originOf(const std::string& url) {
  const auto p = url.find("://");
  if (p == std::string::npos) return {};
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
  return !host.empty() && host[0] != ':' && host.find('@') == std::string::npos;
}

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

namespace {
unsigned be16(const std::string& b, size_t i) {
  return (static_cast<unsigned char>(b[i]) << 8) | static_cast<unsigned char>(b[i + 1]);
}
unsigned le16(const std::string& b, size_t i) {
  return static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8);
}
long long be32(const std::string& b, size_t i) { return (static_cast<long long>(be16(b, i)) << 16) | be16(b, i + 2); }
long long le32s(const std::string& b, size_t i) {
  const uint32_t v = le16(b, i) | (static_cast<uint32_t>(le16(b, i + 2)) << 16);
  return static_cast<int32_t>(v);
}
}  // namespace

bool pictureSize(const std::string& b, int& width, int& height) {
  long long w = 0, h = 0;
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && b.compare(12, 4, "IHDR") == 0) {
    w = be32(b, 16);
    h = be32(b, 20);
  } else if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) {
    w = le16(b, 6);
    h = le16(b, 8);
  } else if (b.size() >= 26 && b.compare(0, 2, "BM") == 0) {
    w = le32s(b, 18);
    h = le32s(b, 22);
    if (h < 0) h = -h;  // top-down rows
  } else if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
    // JPEG: walk the segments to the first start-of-frame.
    size_t i = 2;
    while (i + 4 <= b.size()) {
      if (static_cast<unsigned char>(b[i]) != 0xFF) return false;
      const unsigned marker = static_cast<unsigned char>(b[i + 1]);
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
        i += 2;
        continue;
      }
      const unsigned len = be16(b, i + 2);
      if (len < 2) return false;
      const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (sof) {
        if (i + 9 > b.size()) return false;
        h = be16(b, i + 5);
        w = be16(b, i + 7);
        break;
      }
      i += 2 + len;
    }
  } else {
    return false;
  }
  if (w <= 0 || h <= 0 || w > 1000000 || h > 1000000) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

}  // namespace zepo
