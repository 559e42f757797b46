#pragma once
#include <map>
#include <optional>
#include <string>

namespace zepo {

// One ad of a house catalogue.
struct HouseUnit {
  std::string picture;  // absolute http(s) address
  std::string click;    // click-through address; "" when none
  double seconds = 0;   // a video's length; 0: a still ad
  int reward = 1;       // the amount a watched rewarded video reports
};

// A catalogue: units by id. Its format is in docs/ads.md.
struct HouseCatalogue {
  std::map<std::string, HouseUnit> units;
};

// Limits on what comes from outside.
inline constexpr size_t kMaxCatalogueBytes = 64 * 1024;
inline constexpr size_t kMaxUnits = 64;
inline constexpr size_t kMaxAddressLength = 2048;
inline constexpr double kMaxVideoSeconds = 120;

// Reads a catalogue fetched from `baseUrl` (picture addresses may be
// relative to it). Units that do not fit are left out with a reason in
// `problems`; a document that is no catalogue gives nothing and `error`.
std::optional<HouseCatalogue> parseCatalogue(const std::string& text, const std::string& baseUrl, std::string* error,
                                             std::string* problems = nullptr);

// An absolute http or https address (scheme, host, no spaces or control
// characters).
bool isWebAddress(const std::string& url);
// `ref` taken relative to the address `base` (absolute refs pass as they are).
std::string resolveAddress(const std::string& base, const std::string& ref);

}  // namespace zepo
