#include <gtest/gtest.h>

#include <chrono>

#include "LocalServer.h"
#include "engine/HeadlessDriver.h"
#include "net/Http.h"
#include "net/Workers.h"

using namespace zepo;
using zepo::testing::LocalServer;

TEST(Http, GetPostAndStatusErrors) {
  LocalServer srv;
  srv.server().Get("/doc", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{\"a\":1}", "application/json");
  });
  srv.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
    // Echoing the header next to the body lets one comparison show that both were sent.
    res.set_content(req.get_header_value("X-Test") + "|" + req.body, "text/plain");
  });
  srv.server().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  srv.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/doc"); });
  srv.server().Get("/tofile", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd");
  });

  auto r = net::perform(net::HttpRequest::get(srv.url("/doc")));
  EXPECT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"a\":1}");
  EXPECT_EQ(r.contentType, "application/json");

  auto post = net::HttpRequest::post(srv.url("/echo"), "k=v&x=1", {"X-Test: yes"});
  r = net::perform(post);
  EXPECT_EQ(r.body, "yes|k=v&x=1");

  r = net::perform(net::HttpRequest::get(srv.url("/missing")));
  // The transfer itself completed, yet a 404 is not ok(): the status is kept and the error text is
  // made from it.
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.error, "HTTP 404");

  r = net::perform(net::HttpRequest::get(srv.url("/moved")));
  EXPECT_EQ(r.body, "{\"a\":1}");

  // A redirect may not leave http(s), nor may the first address.
  r = net::perform(net::HttpRequest::get(srv.url("/tofile")));
  EXPECT_FALSE(r.ok());
  // This text would be in the body if the redirect had been followed into the password file.
  EXPECT_EQ(r.body.find("root:"), std::string::npos);
  r = net::perform(net::HttpRequest::get("file:///etc/hostname"));
  EXPECT_FALSE(r.ok());
}

TEST(Http, ConnectionRefusedIsAnError) {
  int port;
  {
    LocalServer srv;
    // The server stops at the end of this block, which leaves a port number that nobody listens
    // on.
    port = srv.port();
  }
  auto req = net::HttpRequest::get("http://127.0.0.1:" + std::to_string(port) + "/x");
  req.connectTimeoutSeconds = 2;
  auto r = net::perform(req);
  EXPECT_FALSE(r.ok());
  // No HTTP answer arrived, so the status stays 0, unlike a 404, where the server did reply.
  EXPECT_EQ(r.status, 0);
}

TEST(Http, AsyncResultArrivesOnTheMainLoopAtFrameEnd) {
  LocalServer srv;
  srv.server().Get("/doc", [](const httplib::Request&, httplib::Response& res) { res.set_content("hi", "text/plain"); });
  engine::Device dev;
  engine::HeadlessDriver drv(dev);
  auto pending = net::fetch(dev, net::HttpRequest::get(srv.url("/doc")));
  // However long the transfer takes, nothing changes between frames.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(pending->done);
  // One step is enough because the sleep above gave the transfer time to finish and queue its
  // result.
  drv.step();
  ASSERT_TRUE(pending->done);
  EXPECT_EQ(pending->response.body, "hi");
}

TEST(Http, DeviceGoingAwayStopsATransferInFlight) {
  LocalServer srv;
  srv.server().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      // One byte every 50 ms without end: the transfer cannot complete, so it ends by being
      // stopped or by its timeout.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return sink.write("x", 1);
    });
  });
  bool delivered = false;
  const auto t0 = std::chrono::steady_clock::now();
  {
    engine::Device dev;
    auto req = net::HttpRequest::get(srv.url("/slow"));
    req.timeoutSeconds = 20;
    net::fetch(dev, req, [&](net::HttpResponse) { delivered = true; });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  // No frame was stepped before the device went away, so the callback had no frame end to run at.
  EXPECT_FALSE(delivered);
  // Well below the 20 s timeout, so passing means the transfer was stopped and did not just run
  // out of time.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(Http, Encoding) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abcXYZ019-._~", "abcXYZ019-._~"},
      {"a b&c=d", "a%20b%26c%3Dd"},
      {"é/?#", "%C3%A9%2F%3F%23"},
      {"", ""},
  };
  // Escaping works on bytes, not characters: é is C3 A9 in UTF-8 and becomes two escapes.
  for (auto& c : cases) EXPECT_EQ(net::urlEncode(c.in), c.out) << c.in;
  // A space becomes %20 here, not the plus sign often seen in form bodies.
  EXPECT_EQ(net::formEncode({{"access_token", "1|x y"}, {"scope", "public_profile,email"}}),
            "access_token=1%7Cx%20y&scope=public_profile%2Cemail");
  EXPECT_EQ(net::hostOf("http://127.0.0.1:8080/a?b"), "127.0.0.1");
  // The brackets stay on; isLoopbackHost() strips them itself.
  EXPECT_EQ(net::hostOf("https://[::1]/x"), "[::1]");
  EXPECT_EQ(net::hostOf("not a url"), "");
}

TEST(Http, AnswersStopAtTheirCap) {
  LocalServer srv;
  srv.server().Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "text/plain");
  });
  // No length given, and no end.
  srv.server().Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
      static const std::string chunk(64 * 1024, 'y');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  // The first two rows pin the limit to the byte: 65536 fits under kMaxAnswerBytes and one more
  // does not. The last row raises the cap to 3 MiB, which 48 chunks of 64 KiB fill exactly, so the
  // next one goes over.
  struct Case {
    std::string path;
    size_t cap;
    bool ok;
  } cases[] = {{"/sized?n=65536", net::kMaxAnswerBytes, true},
               {"/sized?n=65537", net::kMaxAnswerBytes, false},
               {"/sized?n=100", 99, false},
               {"/endless", net::kMaxAnswerBytes, false},
               {"/endless", 3 * 1024 * 1024, false}};
  for (auto& c : cases) {
    auto req = net::HttpRequest::get(srv.url(c.path));
    req.maxBytes = c.cap;
    const auto t0 = std::chrono::steady_clock::now();
    auto r = net::perform(req);
    // An endless answer has to be given up at the cap; reading on until a timeout would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.path;
    EXPECT_EQ(r.ok(), c.ok) << c.path << " " << r.error;
    // Holds for the failed rows too: whatever part of the body is kept stays within the cap.
    EXPECT_LE(r.body.size(), c.cap) << c.path;
    if (!c.ok) {
      EXPECT_EQ(r.error, "the answer is larger than " + std::to_string(c.cap) + " bytes") << c.path;
    }
  }
}

TEST(Http, HeadersWithControlCharactersAreNotSent) {
  LocalServer srv;
  srv.server().Get("/h", [&](const httplib::Request&, httplib::Response& res) {
    srv.hit();
    res.set_content("ok", "text/plain");
  });
  // A CR or LF could end the header early and start another one. The last two hold 0x01 and 0x7F,
  // which isSafeHeaderValue() rejects as well.
  for (const char* header : {"Authorization: Bearer a\r\nX-Injected: 1", "X: a\nb", "X: a\rb", "X: \x01", "X: \x7f"}) {
    auto req = net::HttpRequest::get(srv.url("/h"));
    req.headers.push_back(header);
    auto r = net::perform(req);
    EXPECT_FALSE(r.ok()) << header;
  }
  // The handler never ran, so the requests failed before reaching it rather than being refused by
  // the server.
  EXPECT_EQ(srv.hits(), 0);
  auto req = net::HttpRequest::get(srv.url("/h"));
  req.headers.push_back("X-Tab: a\tb");
  // Tab is the one character below 0x20 that a header value may contain.
  EXPECT_TRUE(net::perform(req).ok());
}

TEST(Http, OnlyRequestsWithoutCredentialsFollowRedirects) {
  LocalServer target;
  std::atomic<int> reached{0};
  auto land = [&](const httplib::Request&, httplib::Response& res) {
    ++reached;
    res.set_content("landed", "text/plain");
  };
  target.server().Get("/t", land);
  target.server().Post("/t", land);
  LocalServer srv;
  auto away = [&](const httplib::Request&, httplib::Response& res) {
    // A 307 keeps method and body, so a POST that followed it would hand its token to the other
    // server.
    res.status = 307;
    res.set_header("Location", target.url("/t"));
  };
  srv.server().Get("/away", away);
  srv.server().Post("/away", away);

  auto plain = net::perform(net::HttpRequest::get(srv.url("/away")));
  EXPECT_EQ(plain.body, "landed") << "a picture may live on another host";
  EXPECT_EQ(reached, 1);

  auto bearer = net::HttpRequest::get(srv.url("/away"));
  bearer.headers.push_back("Authorization: Bearer secret");
  auto flagged = net::HttpRequest::get(srv.url("/away?access_token=secret"));
  flagged.credentials = true;
  auto post = net::HttpRequest::post(srv.url("/away"), "access_token=secret");
  // Three ways of carrying credentials: an Authorization header, the explicit flag for a token in
  // the URL, and a POST body.
  for (auto* req : {&bearer, &flagged, &post}) {
    auto r = net::perform(*req);
    EXPECT_FALSE(r.ok()) << req->url;
    // The redirect itself comes back as the final answer.
    EXPECT_EQ(r.status, 307);
  }
  // Still the one visit from the plain GET, so none of the three got through.
  EXPECT_EQ(reached, 1);
}
