#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zepo::roomd {

// The path a request target names under a web root: the query dropped,
// percent-decoded, "/" and folders meaning their index.html. Empty when it
// is refused: not absolute, a "." or ".." part, a backslash, a NUL or a
// control character, a bad escape, or too long.
std::optional<std::string> webPathOf(std::string_view target);

// One answer of the web root.
struct StaticAnswer {
  int status = 404;
  std::string body;
  std::string contentType = "text/plain";
  std::string contentEncoding;  // "gzip" when the .gz beside the file went
  std::string cacheControl;
  std::string etag;
};

// Static files under one folder, for the web game: regular files only (no
// listing, nothing a link leads to outside the folder), each sent as its
// precompressed .gz beside it when the client takes gzip, with an ETag and
// cache headers: the page and its module are asked again each time
// (they must match each other), pictures kept for a day.
class WebRoot {
 public:
  static constexpr size_t kMaxFileBytes = 64u << 20;

  // `dir` made canonical; not usable() when it is no folder.
  explicit WebRoot(const std::filesystem::path& dir);
  bool usable() const { return !mRoot.empty(); }
  const std::filesystem::path& root() const { return mRoot; }

  StaticAnswer answer(std::string_view target, bool acceptsGzip, std::string_view ifNoneMatch) const;

 private:
  std::filesystem::path mRoot;
};

// The content type of a file by its name's ending.
std::string contentTypeOf(const std::string& path);

// The web files installed beside this program (<bin>/../share/zepo-roomd/web)
// when they are there, else empty.
std::string installedWebRoot();

}  // namespace zepo::roomd
