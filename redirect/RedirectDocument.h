#pragma once
#include <string>

namespace zepo {

// The remote redirect document. Missing members, and members of another
// JSON type, read as false or empty.
struct RedirectDocument {
  bool parsed = false;
  std::string parseError;
  std::string targetplaystoreid;
  bool targetIdRejected = false;  // present, but not a package id
  bool suspended = false;
  bool forceupdate = false;
  std::string message;
};

// A "targetplaystoreid" that is not a package id is treated as absent.
RedirectDocument parseRedirectDocument(const std::string& text);

}  // namespace zepo
