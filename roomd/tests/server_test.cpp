// The room server over loopback, with the network client and raw clients.
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "Loopback.h"

using namespace zepo;
using namespace zepo::testing;

namespace {

room::RoomOptions roomOf(int max, bool cleanup = true) {
  room::RoomOptions o;
  o.maxPlayers = max;
  o.cleanupBuffered = cleanup;
  return o;
}

struct Loopback : ::testing::Test {
  std::unique_ptr<roomd::RoomServer> srv;
  void SetUp() override { start({}); }
  void start(roomd::ServerOptions o) {
    o.port = 0;
    o.limits.acceptedVersions = {"v-test"};
    srv = std::make_unique<roomd::RoomServer>(o);
    std::string err;
    ASSERT_TRUE(srv->start(err)) << err;
  }
  uint16_t port() const { return srv->port(); }

  static void inLobby(NetPlayer& p) {
    p.connect();
    ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("lobby"); })) << "no lobby";
  }
  static void create(NetPlayer& p, const std::string& name, const room::RoomOptions& o) {
    inLobby(p);
    p.svc.createRoom(name, o);
    ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("joined"); })) << "not in the room";
  }
  // `p` joins by name; everyone already in sees it.
  static void join(NetPlayer& p, const std::string& name, const std::vector<NetPlayer*>& in) {
    inLobby(p);
    p.svc.joinRoom(name);
    std::vector<NetPlayer*> all = in;
    all.push_back(&p);
    ASSERT_TRUE(pump(all, [&] {
      if (!p.rec.has("joined")) return false;
      const std::string joined = "memberJoined " + std::to_string(p.svc.localMember()->number);
      for (auto* o : in)
        if (!o->rec.has(joined)) return false;
      return true;
    })) << "join not seen by all";
  }
};

}  // namespace

TEST_F(Loopback, TwoMeetAndEveryMessageCarriesItsSender) {
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  inLobby(b);
  b.svc.joinRandomRoom({}, 2);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("joined") && a.rec.has("memberJoined 2"); }));
  EXPECT_TRUE(a.svc.isMasterClient());
  EXPECT_FALSE(b.svc.isMasterClient());
  ASSERT_EQ(b.svc.members().size(), 2u);
  EXPECT_EQ(b.svc.localMember()->number, 2);
  EXPECT_EQ(b.svc.roomName(), "R");

  a.svc.send("hello", {7, std::string("x"), std::vector<int32_t>{1, 2}}, room::Target::Others);
  b.svc.send("back", {}, room::Target::Master);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("hello from 1") && a.rec.has("back from 2"); }));
  EXPECT_EQ(b.rec.messages.at(0).second, (room::Args{7, std::string("x"), std::vector<int32_t>{1, 2}}));
  EXPECT_FALSE(a.rec.has("hello from 1")) << "others leaves the sender out";
}

TEST_F(Loopback, BufferedMessagesReachLaterJoinersUntilTheirSenderLeaves) {
  NetPlayer a(port(), "a"), b(port(), "b"), c(port(), "c"), d(port(), "d");
  create(a, "R", roomOf(4, /*cleanup*/ true));
  join(b, "R", {&a});
  a.svc.send("fromA", {1}, room::Target::OthersBuffered);
  b.svc.send("fromB", {2}, room::Target::OthersBuffered);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("fromA from 1") && a.rec.has("fromB from 2"); }));

  join(c, "R", {&a, &b});
  ASSERT_TRUE(pump({&a, &b, &c}, [&] { return c.rec.has("fromA from 1") && c.rec.has("fromB from 2"); }))
      << "a later joiner gets what was buffered";

  a.svc.leaveRoom();
  ASSERT_TRUE(pump({&a, &b, &c}, [&] { return b.rec.has("memberLeft 1 master 2") && c.rec.has("memberLeft 1 master 2"); }));
  join(d, "R", {&b, &c});
  ASSERT_TRUE(pump({&b, &c, &d}, [&] { return d.rec.has("fromB from 2"); }));
  pump({&b, &c, &d}, [] { return false; }, 0.2);
  EXPECT_FALSE(d.rec.has("fromA from 1")) << "the leaver's buffered message went with it";
}

TEST_F(Loopback, TheMasterRolePassesBeforeAnyoneHearsOfTheDeparture) {
  NetPlayer a(port(), "a"), b(port(), "b"), c(port(), "c");
  create(a, "R", roomOf(3));
  join(b, "R", {&a});
  join(c, "R", {&a, &b});
  a.svc.disconnect();
  EXPECT_FALSE(a.svc.isConnected()) << "reads false as soon as a disconnect is asked for";
  ASSERT_TRUE(pump({&a, &b, &c}, [&] { return b.rec.has("memberLeft 1 master 2") && c.rec.has("memberLeft 1 master 2"); }))
      << (b.rec.seen.empty() ? "" : b.rec.seen.back());
  EXPECT_TRUE(b.svc.isMasterClient());
  EXPECT_FALSE(c.svc.isMasterClient());
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("left"); }));
}

TEST_F(Loopback, OneSendersMessagesArriveInOrderUnderLoad) {
  roomd::ServerOptions o;
  o.rateLimit = 1e6;
  o.rateBurst = 1e6;
  o.maxQueuedBytes = 16 << 20;
  start(o);
  NetPlayer a(port(), "a"), b(port(), "b"), c(port(), "c");
  create(a, "R", roomOf(3));
  join(b, "R", {&a});
  join(c, "R", {&a, &b});
  constexpr int kEach = 3000;
  for (int i = 0; i < kEach; ++i) {
    a.svc.send("n", {i}, room::Target::All);
    b.svc.send("n", {i, std::string(20, 'b')}, room::Target::Others);
  }
  ASSERT_TRUE(pump({&a, &b, &c}, [&] { return c.rec.messages.size() == 2u * kEach && a.rec.messages.size() == 2u * kEach; },
                   30))
      << c.rec.messages.size() << " " << a.rec.messages.size();
  for (NetPlayer* p : {&a, &c}) {
    std::map<int, int> next;
    for (auto& [sender, args] : p->rec.messages) {
      const int n = std::get<int32_t>(args.at(0));
      ASSERT_EQ(n, next[sender]) << p->dev.name() << " from " << sender;
      next[sender] = n + 1;
    }
    EXPECT_EQ(next[1], kEach);
    EXPECT_EQ(next[2], kEach);
  }
}

TEST_F(Loopback, EachRefusedInputClosesOnlyItsOwnConnection) {
  roomd::ServerOptions o;
  o.rateLimit = 50;
  o.rateBurst = 100;
  start(o);
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  join(b, "R", {&a});

  auto pack = [](const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& fn) {
    msgpack::sbuffer buf;
    msgpack::packer<msgpack::sbuffer> p(buf);
    fn(p);
    return std::string(buf.data(), buf.size());
  };
  struct Case {
    const char* what;
    std::function<void(RawClient&)> send;
    uint16_t close;
    const char* reason;  // in the Error (or ConnectRefused) event; "" when the close alone says it
  };
  const std::vector<Case> cases = {
      {"frame over 64 KiB",
       [](RawClient& r) {
         beast::error_code ec;
         r.ws.write(asio::buffer(std::string(net::wire::kMaxFrameBytes + 1, 'x')), ec);
       },
       net::wire::kCloseTooBig, "frame over 65536 bytes"},
      {"flood",
       [](RawClient& r) {
         r.sendRequest(room::Connect{"v-test", "f"});
         beast::error_code ec;
         const std::string f = net::wire::encodeRequest(room::SetSeatHold{30});
         for (int i = 0; i < 400 && !ec; ++i) r.ws.write(asio::buffer(f), ec);
       },
       net::wire::kClosePolicy, "flood"},
      {"malformed msgpack", [](RawClient& r) { r.ws.write(asio::buffer(std::string("\x93\xc1", 2))); },
       net::wire::kCloseProtocol, "malformed"},
      {"unknown operation", [&](RawClient& r) { r.ws.write(asio::buffer(pack([](auto& p) { p.pack_array(1); p.pack_int(42); }))); },
       net::wire::kCloseProtocol, "unknown operation"},
      {"wrong field type", [&](RawClient& r) { r.ws.write(asio::buffer(pack([](auto& p) { p.pack_array(2); p.pack_int(4); p.pack_int(4); }))); },
       net::wire::kCloseProtocol, "must be a string"},
      {"text frame",
       [](RawClient& r) {
         r.ws.text(true);
         r.ws.write(asio::buffer(std::string("hello")));
       },
       net::wire::kCloseProtocol, "binary"},
      {"protocol version mismatch", [](RawClient& r) { r.sendRequest(room::Connect{"v-test", "old"}, 99); },
       net::wire::kClosePolicy, "protocol version 99"},
      {"application version mismatch", [](RawClient& r) { r.sendRequest(room::Connect{"v9.99", "other"}); },
       net::wire::kClosePolicy, "version mismatch"},
  };
  uint64_t refused = srv->metrics().refused();
  int round = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient raw(port());
    c.send(raw);
    const auto errors = raw.untilClosed();
    EXPECT_EQ(raw.closeCode, c.close);
    if (*c.reason) {
      ASSERT_FALSE(errors.empty());
      EXPECT_NE(errors.back().find(c.reason), std::string::npos) << errors.back();
    }
    // Counted on the server's thread, maybe just after the close went out.
    ++refused;
    EXPECT_TRUE(pump({&a, &b}, [&] { return srv->metrics().refused() == refused; }, 2)) << srv->metrics().refused();
    // The room next door noticed nothing.
    a.svc.send("still", {round}, room::Target::Others);
    const std::string seen = "still from 1";
    ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.count(seen) == round + 1; })) << "the room's members lost touch";
    EXPECT_TRUE(a.svc.isConnected());
    EXPECT_TRUE(b.svc.isConnected());
    ++round;
  }
  EXPECT_FALSE(a.rec.has("lost"));
  EXPECT_FALSE(b.rec.has("lost"));
}

TEST_F(Loopback, HealthAndMetricsOverPlainHttp) {
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  join(b, "R", {&a});
  a.svc.send("m", {1}, room::Target::Others);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("m from 1"); }));

  EXPECT_EQ(httpGet(port(), "/healthz"), (std::pair<int, std::string>{200, "ok\n"}));
  const auto [status, body] = httpGet(port(), "/metrics");
  EXPECT_EQ(status, 200);
  EXPECT_NE(body.find("# TYPE zepo_roomd_connections gauge\nzepo_roomd_connections 2\n"), std::string::npos) << body;
  EXPECT_NE(body.find("zepo_roomd_rooms 1\n"), std::string::npos) << body;
  for (const char* m : {"zepo_roomd_messages_in_total ", "zepo_roomd_messages_out_total ", "zepo_roomd_bytes_in_total ",
                        "zepo_roomd_bytes_out_total "}) {
    const auto at = body.find(std::string("\n") + m);
    ASSERT_NE(at, std::string::npos) << m;
    EXPECT_GT(std::stoull(body.substr(at + 1 + std::strlen(m))), 0u) << m;
  }
  EXPECT_NE(body.find("zepo_roomd_refused_frames_total{reason=\"flood\"} 0\n"), std::string::npos) << body;
  EXPECT_EQ(httpGet(port(), "/nope").first, 404);
}

TEST_F(Loopback, ASilentMembersSeatIsHeldForItsTimeOutThenCountsAsLeft) {
  NetPlayer a(port(), "a");
  create(a, "R", roomOf(4));
  RawClient raw(port());
  raw.sendRequest(room::Connect{"v-test", "sleepy"});
  raw.sendRequest(room::SetSeatHold{0.6});
  raw.sendRequest(room::JoinRoom{"R"});
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("memberJoined 2"); }));
  const auto joined = std::chrono::steady_clock::now();
  // From here the raw client says nothing, not even heartbeats.
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("memberLeft 2 master 1"); }, 5));
  const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
  EXPECT_GE(held, 0.5);
  EXPECT_LT(held, 2.0);
  EXPECT_TRUE(a.svc.isConnected()) << "the heartbeating member stays";
}

TEST_F(Loopback, NothingListeningIsAFailedConnect) {
  NetPlayer a(deadPort(), "a");
  a.connect();
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("failed"); }));
  EXPECT_FALSE(a.svc.isConnected());
  EXPECT_EQ(a.dev.netActivity(), 0) << "a failed connect is no longer network activity";
}

TEST_F(Loopback, ServerShutdownClosesEveryConnectionWithGoingAway) {
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  join(b, "R", {&a});
  EXPECT_EQ(a.dev.netActivity(), 1);
  srv->stop();
  ASSERT_TRUE(pump({&a, &b}, [&] { return a.rec.has("lost") && b.rec.has("lost"); }));
  EXPECT_NE(a.rec.lastCause.find("1001"), std::string::npos) << a.rec.lastCause;
  EXPECT_EQ(a.dev.netActivity(), 0);
}

// A server that opens the connection, says hello and then stops answering.
TEST(NetClient, MissedHeartbeatsReportTheConnectionLost) {
  asio::io_context ioc;
  tcp::acceptor acc(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  const uint16_t p = acc.local_endpoint().port();
  std::atomic<bool> done{false};
  std::thread server([&] {
    websocket::stream<tcp::socket> ws(ioc);
    acc.accept(ws.next_layer());
    ws.accept();
    ws.binary(true);
    ws.write(asio::buffer(net::wire::encodeEvent(room::Connected{})));
    ws.write(asio::buffer(net::wire::encodeEvent(room::JoinedLobby{})));
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));  // reads nothing, so no pongs
  });
  NetPlayer a(p, "a", /*heartbeat*/ 0.1);
  a.svc.setMissedHeartbeatLimit(3);
  a.connect();
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("lobby"); }));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("lost"); }, 5));
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NE(a.rec.lastCause.find("missed 3 heartbeats"), std::string::npos) << a.rec.lastCause;
  EXPECT_GE(after, 0.2);
  EXPECT_FALSE(a.svc.isConnected());
  done = true;
  server.join();
}
