/*
 * Gives tests a directory of their own and whole-file reads and writes in binary, so that files
 * can be compared byte for byte.
 */
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zepo::test {

// A fresh directory removed with everything in it at the end of the test.
class TempDir {
 public:
  TempDir() {
    // mkdtemp writes over the six X in place, so it needs a writable buffer.
    std::string base = (std::filesystem::temp_directory_path() / "zepo-data-XXXXXX").string();
    if (!mkdtemp(base.data())) std::abort();
    mPath = base;
  }
  ~TempDir() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return mPath; }
  std::string file(const std::string& name) const { return mPath + "/" + name; }

 private:
  std::string mPath;
};

// A file that cannot be opened reads as an empty string.
inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace zepo::test
