// wss:// on loopback: zepo-roomd serving TLS with certificates of a test
// authority, clients that check the certificate and its name, and what
// happens when either side speaks the other protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <unistd.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <sstream>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "Loopback.h"
#include "TestCa.h"

using namespace zepo;
using namespace zepo::testing;

namespace {

// Each test gets its own directory, test authority and list of servers. serve() issues nothing
// itself: a test first has an authority make the certificate, starts a server on it, then hands
// the port to wss() for client settings that trust that authority. The servers are held by pointer
// until TearDown, so a test can run several at once, and servers.back() is the newest.
struct Tls : ::testing::Test {
  std::filesystem::path dir;
  std::unique_ptr<TestCa> ca;
  std::vector<std::unique_ptr<roomd::RoomServer>> servers;

  void SetUp() override {
    // Test name and process id keep tests that run side by side out of each other's files;
    // remove_all clears what an earlier process with the same id may have left.
    dir = std::filesystem::path(::testing::TempDir()) /
          ("zepo_tls_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    ca = std::make_unique<TestCa>(dir, "zepo-test-ca");
  }
  void TearDown() override {
    // Servers go before the directory, so the certificate and key files they were started with
    // exist for as long as they do.
    servers.clear();
    std::filesystem::remove_all(dir);
  }
  // A server on a free loopback port with `id`'s certificate (none: plain).
  uint16_t serve(const TestCa::Issued* id) {
    roomd::ServerOptions o;
    // Port 0 lets the system pick a free port, so the real number is known only after start(),
    // from port().
    o.port = 0;
    if (id) {
      o.tlsCert = id->cert;
      o.tlsKey = id->key;
    }
    servers.push_back(std::make_unique<roomd::RoomServer>(o));
    std::string err;
    EXPECT_TRUE(servers.back()->start(err)) << err;
    return servers.back()->port();
  }
  net::NetRoomSettings wss(const std::string& host, uint16_t port) const {
    net::NetRoomSettings s;
    s.tls = true;
    s.host = host;
    s.port = port;
    // This is what makes the client accept the test certificates; tests of a refusal clear the
    // path or point it elsewhere.
    s.caFile = ca->certFile;
    return s;
  }
  static void inLobby(NetPlayer& p) {
    p.connect();
    // Waiting for either outcome ends the wait as soon as a connect is refused; the next line then
    // turns "failed" into a test failure that shows the cause.
    ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("lobby") || p.rec.has("failed"); }));
    ASSERT_TRUE(p.rec.has("lobby")) << p.rec.lastCause;
  }
};

}  // namespace

TEST_F(Tls, TwoClientsMeetOverWssByNameAndByAddress) {
  const auto id = ca->issue("server", "DNS:localhost,IP:127.0.0.1");
  const uint16_t port = serve(&id);
  NetPlayer a(wss("localhost", port), "a"), b(wss("127.0.0.1", port), "b");
  inLobby(a);
  room::RoomOptions o;
  o.maxPlayers = 2;
  a.svc.createRoom("07392", o);
  // The room must exist before b asks for it, so a is pumped until its own join is reported.
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("joined"); }));
  inLobby(b);
  b.svc.joinRoom("07392");
  // Both sides have to see the join before b sends: Others then reaches a, and a already knows the
  // sender as member 2.
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("joined") && a.rec.has("memberJoined 2"); }));
  b.svc.send("hello", {7}, room::Target::Others);
  ASSERT_TRUE(pump({&a, &b}, [&] { return a.rec.has("hello from 2"); }));
  EXPECT_EQ(std::get<int32_t>(a.rec.messages.at(0).second.at(0)), 7);
  EXPECT_EQ(servers[0]->metrics().connections.load(), 2u);
}

// Bursts both ways at once: writes of many frames span several TLS records,
// reads take several records at a time and part of one; every message
// arrives whole and in its order.
TEST_F(Tls, BurstsOfBigMessagesBothWaysArriveWholeAndInOrder) {
  const auto id = ca->issue("server", "DNS:localhost,IP:127.0.0.1");
  const uint16_t port = serve(&id);
  NetPlayer a(wss("127.0.0.1", port), "a"), b(wss("127.0.0.1", port), "b");
  inLobby(a);
  room::RoomOptions o;
  o.maxPlayers = 2;
  a.svc.createRoom("51720", o);
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("joined"); }));
  inLobby(b);
  b.svc.joinRoom("51720");
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("joined") && a.rec.has("memberJoined 2"); }));
  // 90 messages of about 12 KB are roughly 1 MB in each direction, while a TLS record holds at
  // most 16 KB.
  constexpr int kCount = 90;
  // The letter moves on with both numbers, so neighbouring strings and messages differ: i = 25, k
  // = 3 gives 28 % 26 = 2, a run of 'c'. Messages 26 apart have equal text, and the number i sent
  // in front tells those apart.
  const auto text = [](int i, int k) { return std::string(1000, static_cast<char>('a' + (i + k) % 26)); };
  for (int i = 0; i < kCount; ++i) {
    // Sends alternate between the two and the loop never pumps, so no arriving message is handled
    // here until both sides have sent all of theirs.
    for (NetPlayer* p : {&a, &b}) {
      room::Args args{int32_t{i}};
      for (int k = 0; k < 12; ++k) args.push_back(text(i, k));  // about 12 KB a message
      p->svc.send("burst", args, room::Target::Others);
    }
  }
  ASSERT_TRUE(pump({&a, &b}, [&] { return a.rec.messages.size() >= kCount && b.rec.messages.size() >= kCount; }, 20))
      << a.rec.messages.size() << " and " << b.rec.messages.size() << " of " << kCount;
  for (NetPlayer* p : {&a, &b}) {
    SCOPED_TRACE(p->dev.name());
    // The wait above takes kCount or more; the exact count here also catches a message delivered
    // twice or echoed to its sender.
    ASSERT_EQ(p->rec.messages.size(), static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
      const auto& args = p->rec.messages[static_cast<size_t>(i)].second;
      // The number i plus 12 strings make 13 arguments, so string k sits at index k + 1.
      ASSERT_EQ(args.size(), 13u);
      ASSERT_EQ(std::get<int32_t>(args[0]), i);
      for (int k = 0; k < 12; ++k) ASSERT_EQ(std::get<std::string>(args[static_cast<size_t>(k + 1)]), text(i, k));
    }
  }
  EXPECT_FALSE(a.rec.has("lost"));
  EXPECT_FALSE(b.rec.has("lost"));
}

// The HTTP side over TLS: an answer, then the TLS goodbye, for a client
// that checks the certificate; the server keeps serving after each.
TEST_F(Tls, HealthAndMetricsAreServedOverHttps) {
  namespace http = beast::http;
  const auto id = ca->issue("server", "DNS:localhost,IP:127.0.0.1");
  const uint16_t port = serve(&id);
  // A fresh connection for each target; the second /healthz shows that the server still answers
  // after the two before it.
  for (const char* target : {"/healthz", "/metrics", "/healthz"}) {
    SCOPED_TRACE(target);
    asio::io_context ioc;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    ctx.load_verify_file(ca->certFile);
    // Without verify_peer the handshake would accept a certificate from anyone. Connect,
    // handshake, write and read are the throwing forms, so a failure in one of them fails the
    // test.
    ctx.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<tcp::socket> s(ioc, ctx);
    s.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    s.handshake(asio::ssl::stream_base::client);
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    http::write(s, req);
    beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    EXPECT_EQ(res.result_int(), 200);
    if (std::string(target) == "/healthz") EXPECT_EQ(res.body(), "ok\n");
    else EXPECT_NE(res.body().find("zepo_roomd_connections"), std::string::npos) << res.body();
    // The server says goodbye (close_notify) rather than just cutting.
    beast::error_code ec;
    // shutdown() sends this side's goodbye and waits for the server's. A goodbye ends it with no
    // error or with eof; a connection cut without one gives a truncation error, which the check
    // does not accept.
    s.shutdown(ec);
    EXPECT_TRUE(!ec || ec == asio::error::eof) << ec.message();
  }
}

// The 10 s deadline for the handshake and the request holds over TLS too:
// a client silent before its handshake, and one silent after it, are both
// closed by the server then, not before and not never.
TEST_F(Tls, AClientSilentBeforeOrAfterItsHandshakeIsClosedAtTheDeadline) {
  const auto id = ca->issue("server", "DNS:localhost,IP:127.0.0.1");
  const uint16_t port = serve(&id);
  using Clock = std::chrono::steady_clock;
  // Seconds until the server ends the connection; -1 if it did not within 20 s.
  const auto closedAfter = [port](bool handshake) {
    asio::io_context ioc;
    asio::ssl::context ctx(asio::ssl::context::tls_client);
    beast::ssl_stream<tcp::socket> s(ioc, ctx);
    s.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    // The clock starts once TCP is connected and before any handshake, so both cases measure from
    // the same point.
    const auto t0 = Clock::now();
    beast::error_code ec;
    if (handshake) {
      s.handshake(asio::ssl::stream_base::client, ec);
      if (ec) return -2.0;
    }
    char byte;
    std::optional<Clock::time_point> ended;
    // Only an error counts as the end of the connection; a byte received would leave `ended` empty
    // and give -1.
    const auto done = [&](beast::error_code e, size_t) {
      if (e) ended = Clock::now();
    };
    // Without a handshake there is no TLS session to read from, so the silent client watches the
    // bare socket below it.
    if (handshake) s.async_read_some(asio::buffer(&byte, 1), done);
    else s.next_layer().async_read_some(asio::buffer(&byte, 1), done);
    // Returns as soon as the one read completes, since nothing else is pending, or after 20 s.
    ioc.run_for(std::chrono::seconds(20));
    if (!ended) return -1.0;
    return std::chrono::duration<double>(*ended - t0).count();
  };
  // Run side by side, the two cases take one deadline, about 10 s, instead of two.
  auto before = std::async(std::launch::async, closedAfter, false);
  auto after = std::async(std::launch::async, closedAfter, true);
  for (auto* f : {&before, &after}) {
    const double t = f->get();
    EXPECT_GT(t, 9.0);
    EXPECT_LT(t, 15.0);
  }
}

TEST_F(Tls, ACertificateThatDoesNotVerifyIsRefusedWithItsReason) {
  // A subdirectory of its own keeps the second authority's files apart from those of `ca`.
  TestCa other(dir / "other", "another-ca");
  // Each row has one thing wrong (signer, end date, start date or name) and the rest in order, so
  // the message has to name that cause. In the last row the certificate lists only the DNS name
  // localhost, which does not cover a client that was given 127.0.0.1.
  struct Case {
    const char* what;
    TestCa::Issued id;
    const char* host;
    const char* message;
  } cases[] = {
      {"another authority", other.issue("foreign", "DNS:localhost,IP:127.0.0.1"), "localhost",
       "the server's certificate is not signed by an authority this client trusts"},
      {"expired", ca->issue("expired", "DNS:localhost,IP:127.0.0.1", -30, -1), "localhost",
       "the server's certificate has expired"},
      {"not valid yet", ca->issue("early", "DNS:localhost,IP:127.0.0.1", 2, 30), "localhost",
       "the server's certificate is not valid yet"},
      {"another name", ca->issue("elsewhere", "DNS:rooms.example.org"), "localhost",
       "the server's certificate is not for localhost"},
      {"a name, reached by address", ca->issue("byname", "DNS:localhost"), "127.0.0.1",
       "the server's certificate is not for 127.0.0.1"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t port = serve(&c.id);
    NetPlayer p(wss(c.host, port), "p");
    p.connect();
    ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("failed") || p.rec.has("lobby"); }));
    EXPECT_FALSE(p.rec.has("lobby"));
    // The cause carries the full address, with the port of this round's server, followed by the
    // reason from the table.
    EXPECT_NE(p.rec.lastCause.find("refused wss://" + std::string(c.host) + ":" + std::to_string(port) + "/: " +
                                   c.message),
              std::string::npos)
        << p.rec.lastCause;
    // Each case starts its own server, so this one has met only the client that refused it, and it
    // counts no connection.
    EXPECT_EQ(servers.back()->metrics().connections.load(), 0u);
  }
}

TEST_F(Tls, WithoutTheAuthorityTheSystemStoreAloneRefusesATestCertificate) {
  const auto id = ca->issue("server", "DNS:localhost");
  const uint16_t port = serve(&id);
  auto s = wss("localhost", port);
  // Only the extra authority is taken away; name and dates still fit, which leaves the signer as
  // the one reason to refuse.
  s.caFile.clear();
  NetPlayer p(s, "p");
  p.connect();
  ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("failed") || p.rec.has("lobby"); }));
  EXPECT_NE(p.rec.lastCause.find("not signed by an authority this client trusts"), std::string::npos)
      << p.rec.lastCause;
}

TEST_F(Tls, AnUnreadableAuthorityFileFailsTheConnectWithItsName) {
  const auto id = ca->issue("server", "DNS:localhost");
  const uint16_t port = serve(&id);
  auto s = wss("localhost", port);
  // The server behind the port is up with a fitting certificate, so the failure can come only from
  // the file the client cannot open.
  s.caFile = (dir / "no-such-ca.pem").string();
  NetPlayer p(s, "p");
  p.connect();
  ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("failed") || p.rec.has("lobby"); }));
  EXPECT_NE(p.rec.lastCause.find("cannot read the authorities in " + s.caFile + ": No such file or directory"),
            std::string::npos)
      << p.rec.lastCause;
}

TEST_F(Tls, EitherSideSpeakingTheOtherProtocolFailsCleanly) {
  const auto id = ca->issue("server", "DNS:localhost,IP:127.0.0.1");
  const uint16_t tlsPort = serve(&id), plainPort = serve(nullptr);
  // The expected texts stop before the port, which is not known until the servers run.
  struct Case {
    const char* what;
    net::NetRoomSettings s;
    const char* message;
  } cases[] = {
      {"plain client at a TLS port", NetPlayer::at(tlsPort, 1.0), "no room server at ws://127.0.0.1:"},
      {"TLS client at a plain port", wss("127.0.0.1", plainPort), "TLS handshake with wss://127.0.0.1:"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Held by pointer so that reset() below can time the destruction alone.
    auto p = std::make_unique<NetPlayer>(c.s, "p");
    p->connect();
    ASSERT_TRUE(pump({p.get()}, [&] { return p->rec.has("failed") || p->rec.has("lobby"); }));
    EXPECT_FALSE(p->rec.has("lobby"));
    EXPECT_NE(p->rec.lastCause.find(c.message), std::string::npos) << p->rec.lastCause;
    // The failed link holds the main thread no longer than a moment.
    const auto t0 = std::chrono::steady_clock::now();
    p.reset();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.5);
  }
  // Both servers still serve their own kind.
  NetPlayer secure(wss("127.0.0.1", tlsPort), "secure"), plain(plainPort, "plain");
  inLobby(secure);
  inLobby(plain);
}

TEST_F(Tls, AServerWithoutAUsableCertificateAndKeyDoesNotStart) {
  const auto id = ca->issue("server", "DNS:localhost");
  // A sound pair from the same authority: its key is readable and valid, but does not match the
  // certificate of `id`.
  const auto stranger = ca->issue("stranger", "DNS:localhost");
  const std::string missingCert = (dir / "missing.pem").string(), missingKey = (dir / "missing.key").string();
  // Some rows swap the files: a certificate given as the key and a key given as the certificate
  // are readable PEM of the wrong kind. A certificate with an empty key is an error too, not a
  // request for a plain server.
  struct Case {
    std::string cert, key, message;
  } cases[] = {
      {missingCert, id.key, "cannot read the TLS certificate " + missingCert + ": No such file or directory"},
      {id.cert, id.cert, "cannot read the TLS key " + id.cert + ": not a PEM private key"},
      {id.cert, missingKey, "cannot read the TLS key " + missingKey + ": No such file or directory"},
      {id.cert, dir.string(), "cannot read the TLS key " + dir.string() + ": Is a directory"},
      {id.cert, stranger.key, "does not belong to the certificate"},
      {id.cert, "", "TLS needs both a certificate and its key"},
      {id.key, id.key, "cannot read the TLS certificate " + id.key + ": not a PEM certificate chain"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.cert + " " + c.key);
    roomd::ServerOptions o;
    o.port = 0;
    o.tlsCert = c.cert;
    o.tlsKey = c.key;
    // Built here and not through serve(), which expects start() to succeed.
    roomd::RoomServer s(o);
    std::string err;
    EXPECT_FALSE(s.start(err));
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(err.find("asio.ssl error"), std::string::npos) << "a cause, not the library's name: " << err;
    // Something must follow the first ": ", so a message cannot end without its cause. In a
    // message without ": ", npos + 2 wraps round to 1, and the check only asks for more than one
    // character.
    EXPECT_GT(err.size(), err.find(": ") + 2) << err;
    EXPECT_FALSE(s.running());
  }
}

// A certificate out of its dates is served (a renewal may be on its way),
// with a warning, since every client will refuse it.
TEST_F(Tls, AServerOnACertificateOutOfItsDatesWarns) {
  struct Case {
    const char* what;
    TestCa::Issued id;
    const char* warning;  // "" for none
  } cases[] = {
      {"valid", ca->issue("valid", "DNS:localhost"), ""},
      {"expired", ca->issue("expired", "DNS:localhost", -30, -1), "has expired"},
      {"not valid yet", ca->issue("early", "DNS:localhost", 2, 30), "is not valid yet"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream text;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(text);
    roomd::ServerOptions o;
    o.port = 0;
    o.tlsCert = c.id.cert;
    o.tlsKey = c.id.key;
    o.log = std::make_shared<spdlog::logger>("tls-dates", sink);
    // Lines below warn are dropped, so the start's ordinary messages do not reach `text`.
    o.log->set_level(spdlog::level::warn);
    roomd::RoomServer s(o);
    std::string err;
    ASSERT_TRUE(s.start(err)) << err;
    // Stopped before the text is read, because text.str() does not take the lock under which the
    // sink writes.
    s.stop();
    // An empty string has the terminator as its first character, so the valid certificate takes
    // the else branch and must not be mentioned at all.
    if (*c.warning) {
      EXPECT_NE(text.str().find("the TLS certificate " + c.id.cert + " " + c.warning), std::string::npos) << text.str();
      EXPECT_NE(text.str().find("clients will refuse it"), std::string::npos) << text.str();
    } else {
      EXPECT_EQ(text.str().find("TLS certificate"), std::string::npos) << text.str();
    }
  }
}
