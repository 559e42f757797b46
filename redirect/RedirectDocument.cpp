/*
 * Turns the document's text into a plain struct without throwing on bad input: unreadable text
 * gives an error message, and a member of the wrong type gives its default.
 */
#include "redirect/RedirectDocument.h"

#include <nlohmann/json.hpp>

#include "redirect/PackageId.h"

namespace zepo {

RedirectDocument parseRedirectDocument(const std::string& text) {
  RedirectDocument doc;
  const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) {
    doc.parseError = j.is_discarded() ? "not JSON" : "not a JSON object";
    return doc;
  }
  doc.parsed = true;
  auto str = [&](const char* key) {
    // The type is tested before get, which would throw on a mismatch; the number 42 reads as an
    // empty string.
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  auto flag = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_boolean() && it->get<bool>();
  };
  doc.suspended = flag("suspended");
  doc.forceupdate = flag("forceupdate");
  doc.message = str("message");
  const std::string id = str("targetplaystoreid");
  if (isPackageId(id)) {
    doc.targetplaystoreid = id;
  } else if (!id.empty()) {
    // Tells a malformed id from an absent one; both leave the id field empty.
    doc.targetIdRejected = true;
  }
  return doc;
}

}  // namespace zepo
