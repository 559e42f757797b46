/*
 * Turns an HTTP request target into a file under one folder and fills in the whole answer: status,
 * body and headers. The target is first cleaned as text by webPathOf, then resolved on disk, and
 * the canonical result is checked against the canonical root, so both the spelling and the links
 * are covered. Refusals and failures come back as ordinary answers with a status. Nothing is
 * cached between calls: the folder is fixed at construction and files are looked up again for each
 * request.
 */
#include "roomd/WebRoot.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace zepo::roomd {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxTarget = 1024;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool endsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Inside `root` (both canonical), the root itself excluded.
bool within(const fs::path& root, const fs::path& p) {
  // Compares whole path components, not characters: with root /srv/web, /srv/web2/a fails at
  // "web2", where a plain string prefix would pass.
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return q != p.end();
}

bool readFile(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return static_cast<bool>(in) || in.eof();
}

}  // namespace

std::optional<std::string> webPathOf(std::string_view target) {
  if (target.size() > kMaxTarget) return std::nullopt;
  // Cut before decoding, so an escaped %3F stays part of the file name.
  if (const size_t q = target.find_first_of("?#"); q != std::string_view::npos) target = target.substr(0, q);
  if (target.empty() || target[0] != '/') return std::nullopt;
  std::string decoded;
  for (size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      if (i + 2 >= target.size()) return std::nullopt;
      const int hi = hexValue(target[i + 1]), lo = hexValue(target[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // Decoding comes before the split into parts, so "%2e%2e" is caught as ".." and "%2f"
      // separates parts like a plain slash. It happens once: "%252e" ends up as the literal text
      // "%2e".
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // Unsigned, so that UTF-8 bytes from 0x80 up are not taken for negative values below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == '\\') return std::nullopt;
    decoded += c;
  }
  // Part by part: "." and ".." never pass, empty parts ("//") are dropped.
  std::string out;
  size_t from = 1;
  while (from <= decoded.size()) {
    const size_t end = std::min(decoded.find('/', from), decoded.size());
    const std::string part = decoded.substr(from, end - from);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) out += (out.empty() ? "" : "/") + part;
    from = end + 1;
  }
  // "/" gives "index.html" and "/a//b/" gives "a/b/index.html", but "/a" stays "a": a folder asked
  // for without its slash is no regular file and ends as 404.
  if (out.empty() || decoded.back() == '/') out += out.empty() ? "index.html" : "/index.html";
  return out;
}

std::string contentTypeOf(const std::string& path) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"}, {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"}, {".wasm", "application/wasm"},
      {".json", "application/json"}, {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"}, {".png", "image/png"},
      {".jpg", "image/jpeg"}, {".ico", "image/x-icon"},
      {".webmanifest", "application/manifest+json"}, {".txt", "text/plain; charset=utf-8"},
  };
  for (auto& [ext, type] : kTypes)
    if (endsWith(path, ext)) return type;
  return "application/octet-stream";
}

WebRoot::WebRoot(const fs::path& dir) {
  std::error_code ec;
  fs::path p = fs::canonical(dir, ec);
  // On failure mRoot stays empty, and answer() then gives 404 to everything.
  if (!ec && fs::is_directory(p, ec)) mRoot = p;
}

StaticAnswer WebRoot::answer(std::string_view target, bool acceptsGzip, std::string_view ifNoneMatch) const {
  StaticAnswer a;
  a.body = "not found\n";
  if (!usable()) return a;
  const auto rel = webPathOf(target);
  if (!rel) {
    a.status = 400;
    a.body = "bad path\n";
    return a;
  }
  std::error_code ec;
  // Links are followed, but what they lead to must lie inside the root.
  const fs::path file = fs::canonical(mRoot / *rel, ec);
  if (ec || !within(mRoot, file) || !fs::is_regular_file(file, ec)) return a;
  const auto size = fs::file_size(file, ec);
  if (ec || size > kMaxFileBytes) return a;
  fs::path sent = file;
  if (acceptsGzip) {
    fs::path gz = file;
    gz += ".gz";
    const fs::path real = fs::canonical(gz, ec);
    // The .gz may itself be a link, so it passes the same checks; failing any of them just leaves
    // the plain file to be sent.
    if (!ec && within(mRoot, real) && fs::is_regular_file(real, ec) && fs::file_size(real, ec) <= kMaxFileBytes) {
      sent = real;
      a.contentEncoding = "gzip";
    }
  }
  const auto mtime = fs::last_write_time(sent, ec);
  const auto sentSize = fs::file_size(sent, ec);
  char tag[80];
  // Built from the file really sent; "-gz" keeps the two encodings from sharing a tag.
  std::snprintf(tag, sizeof tag, "\"%llx-%llx%s\"", static_cast<unsigned long long>(sentSize),
                static_cast<unsigned long long>(mtime.time_since_epoch().count()), a.contentEncoding.empty() ? "" : "-gz");
  a.etag = tag;
  // Typed by the plain file's name, since ".gz" would give application/octet-stream.
  a.contentType = contentTypeOf(file.string());
  a.cacheControl = rel->rfind("assets/", 0) == 0 ? "public, max-age=86400" : "no-cache";
  if (!ifNoneMatch.empty() && ifNoneMatch == a.etag) {
    a.status = 304;
    a.body.clear();
    return a;
  }
  if (!readFile(sent, a.body)) {
    a.status = 500;
    a.body = "cannot read\n";
    // The body is now a plain message, so it must not be labelled gzip.
    a.contentEncoding.clear();
    a.contentType = "text/plain";
    return a;
  }
  a.status = 200;
  return a;
}

std::string installedWebRoot() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // /opt/x/bin/prog looks in /opt/x/share/zepo-roomd/web.
  const fs::path web = exe.parent_path().parent_path() / "share" / "zepo-roomd" / "web";
  if (fs::is_regular_file(web / "index.html", ec)) return web.string();
  return {};
}

}  // namespace zepo::roomd
