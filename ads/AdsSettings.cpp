/*
 * Interprets on/off settings without regard to case and lists the setting keys offered as
 * command-line options.
 */
#include "ads/AdsSettings.h"

#include <algorithm>
#include <cctype>

namespace zepo::adsconfig {

const std::vector<std::string>& optionKeys() {
  static const std::vector<std::string> keys = {kEnabled, kTesting, kPrimaryCatalogue, kVideoCatalogue,
                                                kFallbackCatalogue};
  return keys;
}

bool flag(const engine::Settings& s, const std::string& key, bool fallback) {
  std::string v = s.get(key);
  // Takes unsigned char because std::tolower is undefined for negative values other than EOF. "ON"
  // becomes "on" and gives true; " on" with a space gives the fallback.
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (v == "true" || v == "1" || v == "yes" || v == "on") return true;
  if (v == "false" || v == "0" || v == "no" || v == "off") return false;
  return fallback;
}

}  // namespace zepo::adsconfig
