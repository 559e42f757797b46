/*
 * Checks the spelling of package ids and builds store page addresses from them, without looking
 * anything up.
 */
#include "redirect/PackageId.h"

#include "net/Http.h"

namespace zepo {

bool isPackageId(std::string_view id) {
  if (id.empty() || id.size() > 255) return false;
  bool segmentStart = true;
  for (char c : id) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (c == '.') {
      if (segmentStart) return false;  // empty segment
      segmentStart = true;
      continue;
    }
    if (segmentStart ? !letter : !(letter || digit || c == '_')) return false;
    segmentStart = false;
  }
  // Still being at a segment start means the id ended in a dot: "com.example." fails, while
  // "com.example" and the single segment "game" pass.
  return !segmentStart;
}

std::string storePageUrl(const std::string& storeBase, const std::string& packageId) {
  std::string base = storeBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/store/apps/details?id=" + net::urlEncode(packageId);
}

}  // namespace zepo
