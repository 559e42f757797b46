#pragma once
#include <string>

namespace zepo::window {

// Writes `bytes` to `path` (replacing it) and makes sure every byte got
// there: a short write, a failed flush or close (a full disk) is an error,
// and a regular file left half-written is removed.
bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& err);

}  // namespace zepo::window
