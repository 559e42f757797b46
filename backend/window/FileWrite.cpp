#include "backend/window/FileWrite.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zepo::window {

bool writeWholeFile(const std::string& path, const std::string& bytes, std::string& err) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    err = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  errno = 0;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  const int why = errno;
  ok = std::fclose(f) == 0 && ok;
  if (ok) return true;
  err = "cannot write " + path + ": " + std::strerror(why ? why : errno);
  // Only a file of our own making goes; a device or a pipe stays.
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) std::filesystem::remove(path, ec);
  return false;
}

}  // namespace zepo::window
