// The web game's files served by the room server: which targets map to
// which files, what never leaves the root, and the headers a browser needs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "roomd/RoomServer.h"
#include "roomd/WebRoot.h"

namespace zepo::roomd {
namespace {

namespace fs = std::filesystem;

TEST(WebPath, TargetsMapToFilesUnderTheRootOrAreRefused) {
  // An empty optional means the target is refused, which differs from mapping to a name. Escapes
  // are judged after decoding: "/%61ssets/a.svg" gives "assets/a.svg" because %61 is 'a', while
  // "/%2e%2e/etc/passwd" is refused just like its plain ".." form. The query and fragment are
  // dropped before the name is formed.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/zepo.wasm?v=2#x", "zepo.wasm"},
      {"/assets/cards/r5.svg", "assets/cards/r5.svg"},
      {"/assets/", "assets/index.html"},
      {"//assets///a.svg", "assets/a.svg"},
      {"/a%20b.svg", "a b.svg"},
      {"/%61ssets/a.svg", "assets/a.svg"},
      // Refused: out of the root, or not a plain path.
      {"/../etc/passwd", std::nullopt},
      {"/assets/../../etc/passwd", std::nullopt},
      {"/%2e%2e/etc/passwd", std::nullopt},
      {"/assets/%2E%2E/%2E%2E/x", std::nullopt},
      {"/a/./b", std::nullopt},
      {"/..", std::nullopt},
      {"/a%2f..%2f..%2fx", std::nullopt},
      {"/a\\..\\b", std::nullopt},
      {"/a%5c..%5cb", std::nullopt},
      {"/a%00.html", std::nullopt},
      {"/a%0d%0aSet-Cookie:x", std::nullopt},
      {"/a%", std::nullopt},
      {"/a%4", std::nullopt},
      {"/a%zz", std::nullopt},
      {"index.html", std::nullopt},
      {"http://other/index.html", std::nullopt},
      {"", std::nullopt},
  };
  for (auto& [target, want] : cases) EXPECT_EQ(webPathOf(target), want) << target;
  // 2001 characters of otherwise acceptable text, so only the length can cause the refusal.
  EXPECT_EQ(webPathOf("/" + std::string(2000, 'a')), std::nullopt) << "too long";
}

// A small site: a page with its .gz, a picture, a folder without an index,
// and links that lead out of the root.
class WebRootFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time out of each other's
    // folders.
    base = fs::temp_directory_path() / ("zepo-webroot-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A leftover folder from a run with the same id would make create_symlink throw, since it does
    // not replace an existing link.
    fs::remove_all(base);
    // The root sits one level below base, so secret.txt can lie outside the served tree and still
    // be removed with it.
    root = base / "site";
    fs::create_directories(root / "assets");
    fs::create_directories(root / "empty");
    write(root / "index.html", "<!doctype html>page");
    write(root / "index.html.gz", "GZ-PAGE");
    write(root / "assets" / "a.svg", "<svg/>");
    write(root / "zepo.wasm", "\0asm");
    write(base / "secret.txt", "secret");
    fs::create_symlink(base / "secret.txt", root / "leak.txt");
    // Points at the root's own parent, so "/up/site/index.html" leaves the root and comes back to
    // root/index.html.
    fs::create_symlink(base, root / "up");
    fs::create_symlink(root / "assets" / "a.svg", root / "inner.svg");
  }
  // remove_all deletes links without following them, so the loop made by "up" does no harm here.
  void TearDown() override { fs::remove_all(base); }
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the next step; binary mode prevents newline translation.
  static void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

  fs::path base, root;
};

TEST_F(WebRootFiles, ServesFilesWithTheirTypesAndCacheHeaders) {
  WebRoot web(root);
  ASSERT_TRUE(web.usable());
  // The arguments are the target, whether the client takes gzip, and the tag it already holds
  // (empty for none). With false, the plain page is sent although a .gz lies beside it.
  const StaticAnswer page = web.answer("/", false, "");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<!doctype html>page");
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(page.contentEncoding, "");
  EXPECT_EQ(page.cacheControl, "no-cache");
  EXPECT_FALSE(page.etag.empty());

  const StaticAnswer pic = web.answer("/assets/a.svg", true, "");
  EXPECT_EQ(pic.status, 200);
  EXPECT_EQ(pic.contentType, "image/svg+xml");
  EXPECT_EQ(pic.contentEncoding, "") << "no .gz beside it: sent as it is";
  EXPECT_EQ(pic.cacheControl, "public, max-age=86400");
  EXPECT_EQ(web.answer("/zepo.wasm", false, "").contentType, "application/wasm");
  EXPECT_EQ(web.answer("/inner.svg", false, "").status, 200) << "a link that stays inside";
}

TEST_F(WebRootFiles, SendsThePrecompressedCopyOnlyToClientsThatTakeGzip) {
  WebRoot web(root);
  const StaticAnswer gz = web.answer("/index.html", true, "");
  EXPECT_EQ(gz.status, 200);
  EXPECT_EQ(gz.body, "GZ-PAGE");
  EXPECT_EQ(gz.contentEncoding, "gzip");
  EXPECT_EQ(gz.contentType, "text/html; charset=utf-8") << "the type of what it stands for";
  const StaticAnswer plain = web.answer("/index.html", false, "");
  // With a shared tag, a client holding one encoding could be told 304 for the other.
  EXPECT_NE(gz.etag, plain.etag) << "the two bodies must not share a tag";
}

TEST_F(WebRootFiles, AnUnchangedFileIsNotSentAgain) {
  WebRoot web(root);
  const StaticAnswer first = web.answer("/assets/a.svg", false, "");
  // The tag goes back exactly as it was received; its quotes are part of the value, as in the
  // "other" tag below.
  const StaticAnswer again = web.answer("/assets/a.svg", false, first.etag);
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(web.answer("/assets/a.svg", false, "\"other\"").status, 200);
}

TEST_F(WebRootFiles, NothingOutsideTheRootNoListingsNoMissingFiles) {
  WebRoot web(root);
  // 400 is for targets that webPathOf refuses, 404 for well-formed paths with nothing to serve.
  const std::pair<const char*, int> cases[] = {
      {"/leak.txt", 404},          // a link to a file outside
      {"/up/secret.txt", 404},     // through a linked folder
      {"/empty/", 404},            // a folder without an index: no listing
      {"/empty", 404},
      {"/assets", 404},
      {"/missing.js", 404},
      {"/../secret.txt", 400},
      {"/%2e%2e/secret.txt", 400},
  };
  for (auto& [target, status] : cases) {
    const StaticAnswer a = web.answer(target, true, "");
    EXPECT_EQ(a.status, status) << target;
    // Also fails if an error body repeats the target, since "/up/secret.txt" itself contains the
    // word.
    EXPECT_EQ(a.body.find("secret"), std::string::npos) << target;
  }
  EXPECT_EQ(web.answer("/up/site/index.html", false, "").status, 200) << "a way round that ends inside the root";
  EXPECT_FALSE(WebRoot(base / "nowhere").usable());
  EXPECT_FALSE(WebRoot(root / "index.html").usable()) << "a file is no root";
}

TEST(WebRootTypes, ByTheNamesEnding) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.js", "text/javascript; charset=utf-8"}, {"a.wasm", "application/wasm"}, {"a.png", "image/png"},
      {"a.json", "application/json"}, {"a.bin", "application/octet-stream"}, {"js", "application/octet-stream"},
  };
  for (auto& [name, type] : cases) EXPECT_EQ(contentTypeOf(name), type) << name;
}

// Over the server's own port, beside its endpoints.
TEST_F(WebRootFiles, TheServerAnswersWithTheFilesAndKeepsItsEndpoints) {
  namespace asio = boost::asio;
  namespace beast = boost::beast;
  namespace http = beast::http;
  ServerOptions o;
  // Port 0 lets the system pick a free port, which srv.port() gives once the server has started.
  o.port = 0;
  o.threads = 1;
  o.webRoot = root.string();
  RoomServer srv(o);
  std::string err;
  ASSERT_TRUE(srv.start(err)) << err;
  // Each call opens its own connection, sends one HTTP/1.1 request and blocks until the answer is
  // parsed. A null encoding leaves Accept-Encoding out.
  auto ask = [&](http::verb verb, const std::string& target, const char* encoding) {
    asio::io_context ioc;
    asio::ip::tcp::socket s(ioc);
    s.connect({asio::ip::make_address("127.0.0.1"), srv.port()});
    http::request<http::empty_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (encoding) req.set(http::field::accept_encoding, encoding);
    http::write(s, req);
    beast::flat_buffer b;
    http::response_parser<http::string_body> p;
    // An answer to HEAD states a Content-Length but carries no body; without the skip, the parser
    // would wait for bytes that never come.
    p.skip(verb == http::verb::head);
    http::read(s, b, p);
    return p.release();
  };
  auto page = ask(http::verb::get, "/", "gzip, deflate");
  EXPECT_EQ(page.result_int(), 200);
  EXPECT_EQ(page.body(), "GZ-PAGE");
  EXPECT_EQ(page[http::field::content_encoding], "gzip");
  // Tells caches to keep the gzip and plain answers apart.
  EXPECT_EQ(page[http::field::vary], "Accept-Encoding");
  EXPECT_EQ(page[http::field::cache_control], "no-cache");
  EXPECT_EQ(page["X-Content-Type-Options"], "nosniff");

  auto head = ask(http::verb::head, "/assets/a.svg", nullptr);
  EXPECT_EQ(head.result_int(), 200);
  // "<svg/>" is 6 bytes: HEAD reports the size that GET would send.
  EXPECT_EQ(head[http::field::content_length], "6");
  EXPECT_TRUE(head.body().empty());

  // Beast sends the target as it stands: the server sees the dots.
  EXPECT_EQ(ask(http::verb::get, "/../secret.txt", nullptr).result_int(), 400);
  EXPECT_EQ(ask(http::verb::get, "/leak.txt", nullptr).result_int(), 404);
  EXPECT_EQ(ask(http::verb::post, "/", nullptr).result_int(), 405);
  // The site has no file named healthz, so this answer can only come from the endpoint.
  EXPECT_EQ(ask(http::verb::get, "/healthz", nullptr).body(), "ok\n");
  // Stopped before TearDown deletes the files it serves.
  srv.stop();
}

}  // namespace
}  // namespace zepo::roomd
