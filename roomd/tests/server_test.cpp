// The room server over loopback, with the network client and raw clients.
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include "Loopback.h"
#include "Resuming.h"
#include "online/room/Overload.h"
#include "roomd/WsFrame.h"

using namespace zepo;
using namespace zepo::testing;

namespace {

// A client frame as it goes on the wire: masked, `fin` unless a fragment follows.
std::string clientFrame(uint8_t opcode, const std::string& payload, bool fin = true, uint8_t reserved = 0) {
  // The callers write these bytes straight to the TCP socket, past the WebSocket library, so they
  // can send frames the library would not build: reserved bits, stray continuations, odd close
  // bodies.
  std::string f;
  // The top bit marks the final fragment, the low four bits hold the opcode, and `reserved` is
  // ORed in between. A final binary frame is 0x82; with 0x40 reserved it becomes 0xC2.
  f.push_back(static_cast<char>((fin ? 0x80 : 0) | reserved | opcode));
  // A fixed mask will do, because the receiver unmasks with the four bytes the frame itself
  // carries.
  const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
  if (payload.size() < 126) {
    f.push_back(static_cast<char>(0x80 | payload.size()));
  } else {
    // The length 126 announces a 16-bit big-endian length: 300 goes out as 0x01 0x2C. There is no
    // 64-bit form here, so a payload must stay below 65536 bytes or its length would be cut.
    f.push_back(static_cast<char>(0x80 | 126));
    f.push_back(static_cast<char>(payload.size() >> 8));
    f.push_back(static_cast<char>(payload.size() & 0xFF));
  }
  f.append(reinterpret_cast<const char*>(mask), 4);
  // The mask repeats every four bytes, counted from the start of this frame's payload. A
  // continuation frame therefore starts again at mask[0].
  for (size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ mask[i & 3]));
  return f;
}

// With `cleanup` left true, a member's buffered messages go when it leaves; the test of later
// joiners relies on that.
room::RoomOptions roomOf(int max, bool cleanup = true) {
  room::RoomOptions o;
  o.maxPlayers = max;
  o.cleanupBuffered = cleanup;
  return o;
}

// Every case on one I/O thread and on several: a room's members then sit on
// different threads.
struct Loopback : ::testing::TestWithParam<unsigned> {
  // Held by pointer so that a test can replace the server: a second start() destroys the one from
  // SetUp and brings up another, on another port. Clients must therefore be made after the last
  // start().
  std::unique_ptr<roomd::RoomServer> srv;
  // Each case begins with a server on default options. Cases that need other limits call start()
  // again as their first step.
  void SetUp() override { start({}); }
  void start(roomd::ServerOptions o) {
    // These three settings override whatever the caller passed. Port 0 lets the system pick a free
    // port, so tests never collide on one, and port() tells which it became.
    o.port = 0;
    o.threads = GetParam();
    o.limits.acceptedVersions = {"v-test"};
    srv = std::make_unique<roomd::RoomServer>(o);
    std::string err;
    ASSERT_TRUE(srv->start(err)) << err;
  }
  uint16_t port() const { return srv->port(); }

  // The wait matters: rooms are created and joined from the lobby. A failed ASSERT here returns
  // from this helper only, and the calling test runs on with its failure recorded.
  static void inLobby(NetPlayer& p) {
    p.connect();
    ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("lobby"); })) << "no lobby";
  }
  // The creator is the room's first member, so the tests below can write its number as 1 and take
  // it for the first master.
  static void create(NetPlayer& p, const std::string& name, const room::RoomOptions& o) {
    inLobby(p);
    p.svc.createRoom(name, o);
    ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("joined"); })) << "not in the room";
  }
  // `p` joins by name; everyone already in sees it.
  static void join(NetPlayer& p, const std::string& name, const std::vector<NetPlayer*>& in) {
    // Returns only when the newcomer and everyone in `in` have seen the join. A test that sends
    // right afterwards can then count on the whole room being there, and members joined one by one
    // get the numbers 2, 3 and so on.
    inLobby(p);
    p.svc.joinRoom(name);
    std::vector<NetPlayer*> all = in;
    all.push_back(&p);
    ASSERT_TRUE(pump(all, [&] {
      // The newcomer's number is known only once it is in the room, so localMember() must not be
      // read before this check has passed.
      if (!p.rec.has("joined")) return false;
      const std::string joined = "memberJoined " + std::to_string(p.svc.localMember()->number);
      for (auto* o : in)
        if (!o->rec.has(joined)) return false;
      return true;
    })) << "join not seen by all";
  }
};

}  // namespace

TEST_P(Loopback, TwoMeetAndEveryMessageCarriesItsSender) {
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  inLobby(b);
  // No room name is given: b has to be matched to the one open room, and the check of roomName()
  // below shows that it was.
  b.svc.joinRandomRoom({}, 2);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("joined") && a.rec.has("memberJoined 2"); }));
  EXPECT_TRUE(a.svc.isMasterClient());
  EXPECT_FALSE(b.svc.isMasterClient());
  ASSERT_EQ(b.svc.members().size(), 2u);
  EXPECT_EQ(b.svc.localMember()->number, 2);
  EXPECT_EQ(b.svc.roomName(), "R");

  // The arguments mix an integer, a string and an integer array, so the comparison below covers
  // the encoding of each kind as well as the delivery.
  a.svc.send("hello", {7, std::string("x"), std::vector<int32_t>{1, 2}}, room::Target::Others);
  b.svc.send("back", {}, room::Target::Master);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("hello from 1") && a.rec.has("back from 2"); }));
  EXPECT_EQ(b.rec.messages.at(0).second, (room::Args{7, std::string("x"), std::vector<int32_t>{1, 2}}));
  EXPECT_FALSE(a.rec.has("hello from 1")) << "others leaves the sender out";
}

TEST_P(Loopback, BufferedMessagesReachLaterJoinersUntilTheirSenderLeaves) {
  NetPlayer a(port(), "a"), b(port(), "b"), c(port(), "c"), d(port(), "d");
  // The cleanup flag is what the last part of this case depends on, so it is spelled out rather
  // than left to the default.
  create(a, "R", roomOf(4, /*cleanup*/ true));
  join(b, "R", {&a});
  a.svc.send("fromA", {1}, room::Target::OthersBuffered);
  b.svc.send("fromB", {2}, room::Target::OthersBuffered);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("fromA from 1") && a.rec.has("fromB from 2"); }));

  join(c, "R", {&a, &b});
  ASSERT_TRUE(pump({&a, &b, &c}, [&] { return c.rec.has("fromA from 1") && c.rec.has("fromB from 2"); }))
      << "a later joiner gets what was buffered";

  a.svc.leaveRoom();
  // Both remaining members must have seen the departure before d joins. Otherwise d might enter
  // while a's buffered message is still rightly there.
  ASSERT_TRUE(pump({&a, &b, &c}, [&] { return b.rec.has("memberLeft 1 master 2") && c.rec.has("memberLeft 1 master 2"); }));
  join(d, "R", {&b, &c});
  ASSERT_TRUE(pump({&b, &c, &d}, [&] { return d.rec.has("fromB from 2"); }));
  // The predicate is never true, so this just runs the clients for 0.2 seconds. It gives a wrongly
  // kept message time to arrive before its absence is checked.
  pump({&b, &c, &d}, [] { return false; }, 0.2);
  EXPECT_FALSE(d.rec.has("fromA from 1")) << "the leaver's buffered message went with it";
}

TEST_P(Loopback, TheMasterRolePassesBeforeAnyoneHearsOfTheDeparture) {
  NetPlayer a(port(), "a"), b(port(), "b"), c(port(), "c");
  create(a, "R", roomOf(3));
  join(b, "R", {&a});
  join(c, "R", {&a, &b});
  // The departure event names the new master along with the leaver, so b and c learn of both in
  // one step and never see a room whose master is gone.
  a.svc.disconnect();
  EXPECT_FALSE(a.svc.isConnected()) << "reads false as soon as a disconnect is asked for";
  ASSERT_TRUE(pump({&a, &b, &c}, [&] { return b.rec.has("memberLeft 1 master 2") && c.rec.has("memberLeft 1 master 2"); }))
      << (b.rec.seen.empty() ? "" : b.rec.seen.back());
  EXPECT_TRUE(b.svc.isMasterClient());
  EXPECT_FALSE(c.svc.isMasterClient());
  // The local state changes at once, but the "left" callback comes later, while the client is
  // being pumped.
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("left"); }));
}

TEST_P(Loopback, OneSendersMessagesArriveInOrderUnderLoad) {
  roomd::ServerOptions o;
  // The limits are raised far above what this case sends. With the defaults the flood check or the
  // queue limit could end a link, and the case is about order, not limits.
  o.rateLimit = 1e6;
  o.rateBurst = 1e6;
  o.maxQueuedBytes = 16 << 20;
  start(o);
  NetPlayer a(port(), "a"), b(port(), "b"), c(port(), "c");
  create(a, "R", roomOf(3));
  join(b, "R", {&a});
  join(c, "R", {&a, &b});
  // In rounds that stay within what a client takes in at once (it ends a
  // link that brings more events than its game has taken).
  constexpr int kEach = 3000, kRound = 300;
  for (int r = 0; r < kEach / kRound; ++r) {
    for (int i = r * kRound; i < (r + 1) * kRound; ++i) {
      // Target::All brings a its own messages back, while b's go to the others only. So a and c
      // each get both streams and b gets just one, which is why b is not counted below.
      a.svc.send("n", {i}, room::Target::All);
      b.svc.send("n", {i, std::string(20, 'b')}, room::Target::Others);
    }
    // The total so far, over both senders: 600 after the first round and 6000 after the tenth. The
    // comparison is for equality, so a surplus message fails it as well.
    const size_t want = 2u * kRound * static_cast<size_t>(r + 1);
    ASSERT_TRUE(pump({&a, &b, &c}, [&] { return c.rec.messages.size() == want && a.rec.messages.size() == want; }, 30))
        << c.rec.messages.size() << " " << a.rec.messages.size() << " of " << want << "; " << a.rec.lastCause
        << c.rec.lastCause;
  }
  for (NetPlayer* p : {&a, &c}) {
    // The number expected next from each sender, starting at 0 because a new map entry is zero.
    // Order is checked within one sender only; how the two streams interleave is left open. A gap,
    // a repeat or a swap fails at the first number that differs.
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

TEST_P(Loopback, EachRefusedInputClosesOnlyItsOwnConnection) {
  roomd::ServerOptions o;
  // Low enough for the flood case to trip. The pair in the room lives under the same limit, but a
  // sends only one message per case.
  o.rateLimit = 50;
  o.rateBurst = 100;
  start(o);
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  join(b, "R", {&a});

  // Packs msgpack by hand, since encodeRequest only produces well-formed requests and these cases
  // need an unknown operation number and a field of the wrong type.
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
         // The server may close while this large write is still under way. Taking the error code
         // keeps that from throwing, and the close is then read by untilClosed().
         beast::error_code ec;
         r.ws.write(asio::buffer(std::string(net::wire::kMaxFrameBytes + 1, 'x')), ec);
       },
       net::wire::kCloseTooBig, "frame over 65536 bytes"},
      {"flood",
       [](RawClient& r) {
         // The connection is accepted first, so the frames that follow are valid requests from a
         // proper member and only their number is at fault.
         r.sendRequest(room::Connect{"v-test", "f"});
         beast::error_code ec;
         const std::string f = net::wire::encodeRequest(room::SetSeatHold{30});
         // 400 frames against a burst of 100 and a refill of 50 a second. The loop stops at the
         // first failed write, as the server may have closed by then.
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
         // The payload is plain, and the frame type alone is what gets refused: requests must come
         // as binary messages.
         r.ws.text(true);
         r.ws.write(asio::buffer(std::string("hello")));
       },
       net::wire::kCloseProtocol, "binary"},
      {"unmasked frame",
       [](RawClient& r) { asio::write(r.ws.next_layer(), asio::buffer(std::string("\x82\x01x", 3))); },
       net::wire::kCloseProtocol, "masked"},
      {"reserved bits",
       [](RawClient& r) {
         // Written to the socket below the WebSocket stream, since the stream sets these bits
         // itself. The request inside is valid, so only the 0x40 bit can be the reason for the
         // refusal.
         asio::write(r.ws.next_layer(), asio::buffer(clientFrame(2, net::wire::encodeRequest(room::LeaveRoom{}), true, 0x40)));
       },
       net::wire::kCloseProtocol, "reserved"},
      {"continuation without a start",
       [](RawClient& r) {
         // Opcode 0 continues a message, and none has been begun on this connection.
         asio::write(r.ws.next_layer(), asio::buffer(clientFrame(0, net::wire::encodeRequest(room::LeaveRoom{}))));
       },
       net::wire::kCloseProtocol, "fragments"},
      {"protocol version mismatch", [](RawClient& r) { r.sendRequest(room::Connect{"v-test", "old"}, 99); },
       net::wire::kClosePolicy, "protocol version 99"},
      {"application version mismatch", [](RawClient& r) { r.sendRequest(room::Connect{"v9.99", "other"}); },
       net::wire::kClosePolicy, "version mismatch"},
  };
  // Read once before the cases and then raised by one for each. Every refusal must be counted
  // exactly once, for a double count would make the next comparison fail.
  uint64_t refused = srv->metrics().refused();
  int round = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient raw(port());
    c.send(raw);
    // Reads until the server has closed and gives back the reasons it stated on the way; the close
    // code is set on the client by then.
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
    // One "still" is sent per case, so after round 0 the count is 1 and after round 3 it is 4.
    // This shows that the link works in both directions after the refusal, not merely that it
    // looks open.
    ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.count(seen) == round + 1; })) << "the room's members lost touch";
    EXPECT_TRUE(a.svc.isConnected());
    EXPECT_TRUE(b.svc.isConnected());
    ++round;
  }
  EXPECT_FALSE(a.rec.has("lost"));
  EXPECT_FALSE(b.rec.has("lost"));
}

TEST_P(Loopback, HealthAndMetricsOverPlainHttp) {
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  join(b, "R", {&a});
  a.svc.send("m", {1}, room::Target::Others);
  ASSERT_TRUE(pump({&a, &b}, [&] { return b.rec.has("m from 1"); }));

  EXPECT_EQ(httpGet(port(), "/healthz"), (std::pair<int, std::string>{200, "ok\n"}));
  const auto [status, body] = httpGet(port(), "/metrics");
  EXPECT_EQ(status, 200);
  // Exactly 2, although the metrics are themselves fetched over a connection to the same port: the
  // plain HTTP request is not counted.
  EXPECT_NE(body.find("# TYPE zepo_roomd_connections gauge\nzepo_roomd_connections 2\n"), std::string::npos) << body;
  EXPECT_NE(body.find("zepo_roomd_rooms 1\n"), std::string::npos) << body;
  for (const char* m : {"zepo_roomd_messages_in_total ", "zepo_roomd_messages_out_total ", "zepo_roomd_bytes_in_total ",
                        "zepo_roomd_bytes_out_total "}) {
    // The leading newline ties the match to the start of a line, so a comment line that mentions
    // the metric is passed over. The number begins after that newline and the name, whose trailing
    // space is part of the string.
    const auto at = body.find(std::string("\n") + m);
    ASSERT_NE(at, std::string::npos) << m;
    EXPECT_GT(std::stoull(body.substr(at + 1 + std::strlen(m))), 0u) << m;
  }
  // A reason that has not occurred is still listed, with the value 0.
  EXPECT_NE(body.find("zepo_roomd_refused_frames_total{reason=\"flood\"} 0\n"), std::string::npos) << body;
  EXPECT_EQ(httpGet(port(), "/nope").first, 404);
}

TEST_P(Loopback, ASilentMembersSeatIsHeldForItsTimeOutThenCountsAsLeft) {
  NetPlayer a(port(), "a");
  create(a, "R", roomOf(4));
  RawClient raw(port());
  raw.sendRequest(room::Connect{"v-test", "sleepy"});
  // Sent before the join, so the short hold is already in force when the membership begins.
  raw.sendRequest(room::SetSeatHold{0.6});
  raw.sendRequest(room::JoinRoom{"R"});
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("memberJoined 2"); }));
  // Timed from when a hears of the join, a little after the raw client's last frame. The lower
  // bound of 0.5 seconds leaves room for that against a hold of 0.6.
  const auto joined = std::chrono::steady_clock::now();
  // From here the raw client says nothing, not even heartbeats.
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("memberLeft 2 master 1"); }, 5));
  const double held = std::chrono::duration<double>(std::chrono::steady_clock::now() - joined).count();
  EXPECT_GE(held, 0.5);
  EXPECT_LT(held, 2.0);
  EXPECT_TRUE(a.svc.isConnected()) << "the heartbeating member stays";
}

TEST_P(Loopback, NothingListeningIsAFailedConnect) {
  NetPlayer a(deadPort(), "a");
  a.connect();
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("failed"); }));
  EXPECT_FALSE(a.svc.isConnected());
  EXPECT_EQ(a.dev.netActivity(), 0) << "a failed connect is no longer network activity";
}

TEST_P(Loopback, ServerShutdownClosesEveryConnectionWithGoingAway) {
  NetPlayer a(port(), "a"), b(port(), "b");
  create(a, "R", roomOf(2));
  join(b, "R", {&a});
  // The count is 1 while connected and must be back at 0 after the loss, or the device would go on
  // believing the network is in use.
  EXPECT_EQ(a.dev.netActivity(), 1);
  srv->stop();
  ASSERT_TRUE(pump({&a, &b}, [&] { return a.rec.has("lost") && b.rec.has("lost"); }));
  EXPECT_NE(a.rec.lastCause.find("1001"), std::string::npos) << a.rec.lastCause;
  EXPECT_EQ(a.dev.netActivity(), 0);
}

TEST_P(Loopback, EveryFrameOfOneWriteIsTakenFragmentsJoinAndPingsAreAnswered) {
  RawClient raw(port());
  std::vector<std::string> pongs;
  // The callback runs only inside reads on this stream, so the pong is collected while raw.next()
  // waits for events below.
  raw.ws.control_callback([&](websocket::frame_type t, beast::string_view p) {
    if (t == websocket::frame_type::pong) pongs.emplace_back(p);
  });
  room::RoomOptions o = roomOf(2);
  // The encoded message is longer than the 300 characters in it, so the cuts at 100 and 250 leave
  // three fragments, none of them empty. The ping between them must be answered without disturbing
  // the message being put together.
  const std::string msg = net::wire::encodeRequest(room::SendMessage{"echo", {std::string(300, 'e')}, room::Target::All, 0});
  // All of it in one TCP write; the message in three fragments with a ping among them.
  std::string bytes = clientFrame(2, net::wire::encodeRequest(room::Connect{"v-test", "raw"})) +
                      clientFrame(2, net::wire::encodeRequest(room::SetSeatHold{30})) +
                      clientFrame(2, net::wire::encodeRequest(room::CreateRoom{"R", o})) +
                      clientFrame(2, msg.substr(0, 100), false) + clientFrame(9, "hb") +
                      clientFrame(0, msg.substr(100, 150), false) + clientFrame(0, msg.substr(250), true);
  asio::write(raw.ws.next_layer(), asio::buffer(bytes));
  std::vector<std::string> kinds;
  // Four events are expected. The echo comes back because Target::All includes the sender, and its
  // length of 300 shows that no fragment was lost.
  while (kinds.size() < 4) {
    auto e = raw.next();
    ASSERT_TRUE(e) << "closed with " << raw.closeCode;
    kinds.push_back(std::visit(room::Overload{[](const room::Connected&) { return std::string("connected"); },
                                              [](const room::JoinedLobby&) { return std::string("lobby"); },
                                              [](const room::JoinedRoom&) { return std::string("joined"); },
                                              [](const room::MessageReceived& m) {
                                                return "message " + m.payload->name + " " +
                                                       std::to_string(std::get<std::string>(m.payload->args.at(0)).size());
                                              },
                                              [](const auto&) { return std::string("other"); }},
                               *e));
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"connected", "lobby", "joined", "message echo 300"}));
  EXPECT_EQ(pongs, std::vector<std::string>{"hb"}) << "a ping is answered with its own payload";
  // A close from the client is answered with its code, and the connection ends.
  raw.ws.close(websocket::close_code::normal);
  // The close call waits for the server's own close frame, and reason() holds the code from that
  // answer.
  EXPECT_EQ(raw.ws.reason().code, websocket::close_code::normal);
  // No players need pumping; this only waits for the count to fall, which happens on the server's
  // thread some time after the close was answered.
  ASSERT_TRUE(pump({}, [&] { return srv->metrics().connections == 0; }, 5)) << "the session outlived its close";
}

// --- a link cut and resumed

// A link cut (both sockets closed), and one gone dead without a close
// (half-open, as when a phone changes networks): the client hears the
// silence first and resumes on a new connection, which takes the
// membership over from the old one, and the others never see it away.
TEST_P(Loopback, ABrokenLinkResumesWithEveryMessageBothWaysOnceInOrder) {
  struct Case {
    const char* what;
    std::function<void(Relay&)> breakLink;
    // What the other member is told differs by case. After a cut the server sees the socket close
    // and reports the member away. A silent link is replaced before the server has noticed
    // anything, so nothing is reported.
    std::vector<std::string> othersSee;
  };
  const std::vector<Case> cases = {
      {"cut", [](Relay& r) { r.cut(1.0); }, {"away 2", "back 2"}},
      {"dead without a close", [](Relay& r) { r.stall(); }, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The hold of 20 seconds is longer than the wait of up to 15 below, so the seat cannot run out
    // while the client is still trying to resume.
    Pair p(port(), 20);
    ASSERT_TRUE(p.meet());
    p.talk(0.5);
    const auto broken = std::chrono::steady_clock::now();
    c.breakLink(p.relay);
    // Both sides keep sending while the link is broken. These are the messages the resume has to
    // bring over, without loss or repeats.
    p.talk(1.5);
    // Waits for either outcome, so a lost link ends the wait at once and prints both stories
    // instead of running into the timeout.
    ASSERT_TRUE(pump({&p.a, &p.b}, [&] { return p.sb.told("reconnected") || p.sb.told("lost"); }, 15))
        << ::testing::PrintToString(p.sa.story) << ::testing::PrintToString(p.sb.story) << p.sb.lastCause;
    p.talk(0.5);
    ASSERT_TRUE(pump({&p.a, &p.b}, [&] {
      // At least as many, not exactly: a repeated message then passes the wait and fails in the
      // comparison of the whole lists below, where it can be seen.
      return namesFrom(p.sa, 2).size() >= static_cast<size_t>(p.sentB) &&
             namesFrom(p.sb, 1).size() >= static_cast<size_t>(p.sentA);
    }));
    EXPECT_EQ(p.sb.story, (std::vector<std::string>{"reconnecting", "reconnected"}));
    EXPECT_EQ(p.sa.story, c.othersSee);
    EXPECT_EQ(namesFrom(p.sa, 2), numbered("b", p.sentB));
    EXPECT_EQ(namesFrom(p.sb, 1), numbered("a", p.sentA));
    // Guards against a run in which hardly anything was sent, where the comparisons above would
    // prove little.
    EXPECT_GT(p.sentB, 20);
    std::printf("%s: resumed %.0f ms after the link broke\n", c.what,
                std::chrono::duration<double, std::milli>(p.sb.reconnectedAt - broken).count());
  }
}

TEST_P(Loopback, PastTheSeatHoldItIsADepartureAsToday) {
  Pair p(port(), 1.0);
  ASSERT_TRUE(p.meet());
  // The link stays down for 4 seconds against a seat hold of 1, so the hold runs out before the
  // client can get through again.
  p.relay.cut(4.0);
  ASSERT_TRUE(pump({&p.a, &p.b}, [&] { return p.sb.told("lost") && p.sa.told("left 2"); }, 15))
      << ::testing::PrintToString(p.sa.story) << ::testing::PrintToString(p.sb.story) << p.sb.lastCause;
  EXPECT_EQ(p.sa.story, (std::vector<std::string>{"away 2", "left 2"}));
  EXPECT_EQ(p.sb.story, (std::vector<std::string>{"reconnecting", "lost"}));
}

TEST_P(Loopback, RefusedResumesCloseThatConnectionAloneAndLeaveTheHeldMemberBe) {
  struct Case {
    const char* what;
    // Builds the bad request from the live tokens of the held member and of a member of another
    // room. Each request differs from a good one in a single point.
    std::function<room::Resume(Raw& held, Raw& other, const std::string& r, const std::string& s)> make;
  };
  const std::vector<Case> cases = {
      {"a wrong secret", [](Raw& h, Raw&, auto& r, auto&) {
         std::string t = h.token;
         // Changes the last character and nothing else, to a digit that is sure to differ from it:
         // a 0 becomes 1 and anything else becomes 0.
         t.back() = t.back() == '0' ? '1' : '0';
         return room::Resume{r, t, h.received, "v-test"};
       }},
      {"a token for another room", [](Raw& h, Raw& o, auto& r, auto&) { return room::Resume{r, o.token, h.received, "v-test"}; }},
      {"its own token with a version refused at connect",
       [](Raw& h, Raw&, auto& r, auto&) { return room::Resume{r, h.token, h.received, "v9.99"}; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rooms of their own per case: those of the case before are held still.
    const std::string r = std::string("r") + c.what, s = std::string("s") + c.what;
    // `first` creates the room and `held` joins it, while `other` creates the second room, so that
    // its token is a valid one in the wrong place.
    Raw first(port(), r, true), held(port(), r, false), other(port(), s, true);
    held.cut();
    // The cut must have reached the server before the bad request is sent, so that the request is
    // tried against a seat that is being held.
    ASSERT_TRUE(arrives<room::MemberAway>(first.c));
    const room::Resume bad = c.make(held, other, r, s);
    RawClient intruder(port());
    intruder.sendRequest(bad);
    room::ConnectRefused refused;
    ASSERT_TRUE(arrives<room::ConnectRefused>(intruder, &refused));
    // The refusal comes as one ConnectRefused event, and no further error follows it before the
    // close.
    EXPECT_TRUE(intruder.untilClosed().empty());
    EXPECT_TRUE(intruder.closed);
    // The reason goes to whoever asked, so it must not repeat the token of the held member;
    // everything after the token's first 16 characters is looked for.
    EXPECT_EQ(refused.reason.find(held.token.substr(16)), std::string::npos);
    // The held member comes back with its own token after all that.
    RawClient back(port());
    back.sendRequest(room::Resume{r, held.token, held.received, "v-test"});
    room::Resumed ok;
    ASSERT_TRUE(arrives<room::Resumed>(back, &ok));
    // A resume hands out a new token, which ends the old one. The `stale` client below shows that
    // the old token is refused from then on.
    EXPECT_NE(ok.token, held.token);
    ASSERT_TRUE(arrives<room::MemberBack>(first.c));
    // A message sent after the return shows that the resumed connection really is the member's
    // link again, not just that the handshake was accepted.
    first.c.sendRequest(room::SendMessage{"hi", {}, room::Target::Others, 0});
    ASSERT_TRUE(arrives<room::MessageReceived>(back));
    // Its old token is dead now: a stale one.
    RawClient stale(port());
    stale.sendRequest(room::Resume{r, held.token, 0, "v-test"});
    EXPECT_TRUE(arrives<room::ConnectRefused>(stale));
  }
}

TEST_P(Loopback, AResumeAfterTheDepartureIsRefused) {
  Raw first(port(), "r", true), held(port(), "r", false);
  held.c.sendRequest(room::SetSeatHold{0.3});
  // The message serves as a marker: one connection's requests are taken in order, so once it
  // arrives the shorter hold is known to be in force before the cut.
  held.c.sendRequest(room::SendMessage{"x", {}, room::Target::Others, 0});
  ASSERT_TRUE(arrives<room::MessageReceived>(first.c));
  held.cut();
  ASSERT_TRUE(arrives<room::MemberAway>(first.c));
  room::MemberLeft left;
  ASSERT_TRUE(arrives<room::MemberLeft>(first.c, &left));
  EXPECT_EQ(left.number, 2);
  RawClient late(port());
  // The token and the room are right here. The request is refused because the seat is gone once
  // the departure has been announced.
  late.sendRequest(room::Resume{"r", held.token, held.received, "v-test"});
  EXPECT_TRUE(arrives<room::ConnectRefused>(late));
}

// Who joins while a member is away is told so, as those already in were,
// and hears of its return.
TEST_P(Loopback, ALaterJoinerIsToldWhoIsAway) {
  Raw first(port(), "r", true), held(port(), "r", false);
  held.cut();
  ASSERT_TRUE(arrives<room::MemberAway>(first.c));
  NetPlayer late(port(), "late");
  Story story;
  story.svc = &late.svc;
  // Set before connecting so that the lobby event is caught too. From here the events go to
  // `story`, which is why the waits below ask it and not the player's own recorder.
  late.svc.setListener(&story);
  late.connect();
  ASSERT_TRUE(pump({&late}, [&] { return story.has("lobby"); }));
  late.svc.joinRoom("r");
  ASSERT_TRUE(pump({&late}, [&] { return story.told("away 2"); })) << ::testing::PrintToString(story.story);
  RawClient back(port());
  back.sendRequest(room::Resume{"r", held.token, held.received, "v-test"});
  ASSERT_TRUE(arrives<room::Resumed>(back));
  ASSERT_TRUE(pump({&late}, [&] { return story.told("back 2"); })) << ::testing::PrintToString(story.story);
  // The whole story, so a second "away" for the same member would fail here as well.
  EXPECT_EQ(story.story, (std::vector<std::string>{"away 2", "back 2"}));
}

// A peer's close is answered with its own code when it is one a peer may
// send; otherwise with 1002, or 1007 for a reason that is not UTF-8.
TEST_P(Loopback, ACloseIsAnsweredWithItsCodeOrRefused) {
  // A close body is the code in two bytes, high byte first, then the reason: 1000 goes out as 0x03
  // 0xE8.
  const auto code = [](uint16_t c, const std::string& reason = "") {
    return std::string{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)} + reason;
  };
  struct Case {
    const char* what;
    std::string body;
    int answer;  // -1: an empty close
  };
  const std::vector<Case> cases = {
      {"no body", "", -1},
      {"normal", code(1000), 1000},
      {"normal with a reason", code(1000, "bye"), 1000},
      {"going away", code(1001), 1001},
      {"try again later", code(1013), 1013},
      {"an application's code", code(3000), 3000},
      {"the last application code", code(4999, "\xc3\xa9t\xc3\xa9"), 4999},
      {"one byte", std::string(1, '\x03'), 1002},
      {"below the codes", code(999), 1002},
      {"reserved 1004", code(1004), 1002},
      {"no status, never sent", code(1005), 1002},
      {"abnormal, never sent", code(1006), 1002},
      {"TLS failure, never sent", code(1015), 1002},
      {"unassigned 1016", code(1016), 1002},
      {"unassigned 2999", code(2999), 1002},
      {"past the codes", code(5000), 1002},
      {"reason not UTF-8", code(1000, "\xff"), 1007},
      {"overlong slash", code(1000, "\xc0\xaf"), 1007},
      {"a surrogate", code(1000, "\xed\xa0\x80"), 1007},
      {"cut inside a character", code(1000, "ok\xe2\x82"), 1007},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient raw(port());
    // The frames go in and out below the WebSocket stream, which would otherwise check the codes
    // itself and take the server's answer for its own closing handshake.
    auto& sock = raw.ws.next_layer();
    asio::write(sock, asio::buffer(clientFrame(8, c.body)));
    // The answer, read off the socket as it came: unmasked, short.
    uint8_t head[2];
    asio::read(sock, asio::buffer(head, 2));
    EXPECT_EQ(head[0], 0x88) << "one final close frame";
    // The low seven bits are the whole length, because a control frame carries at most 125 bytes
    // and so has no extended length field. Server frames have no mask to skip either.
    std::string payload(head[1] & 0x7F, '\0');
    asio::read(sock, asio::buffer(payload));
    if (c.answer < 0) {
      EXPECT_EQ(payload, "");
    } else {
      ASSERT_GE(payload.size(), 2u);
      // Puts the code back together from its two bytes: 0x03 0xEA gives 1002.
      EXPECT_EQ((static_cast<uint8_t>(payload[0]) << 8) | static_cast<uint8_t>(payload[1]), c.answer) << payload.substr(2);
      if (c.answer == 1002 || c.answer == 1007) {
        EXPECT_GT(payload.size(), 2u) << "a refusal says why";
      }
    }
  }
  ASSERT_TRUE(pump({}, [&] { return srv->metrics().connections == 0; }, 5));
}

// No upgrade without a key of 16 bytes in base64: such a client is no
// WebSocket client, whatever else it sends.
TEST_P(Loopback, AnOpeningWithoutAProperKeyGetsNoUpgrade) {
  // Sends one upgrade request by hand and returns the HTTP status. No key leaves the header out,
  // while an empty string sends the header with nothing in it; the two are tried separately.
  const auto status = [&](const std::optional<std::string>& key) {
    asio::io_context ioc;
    tcp::socket s(ioc);
    s.connect({asio::ip::make_address("127.0.0.1"), port()});
    std::string req =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Version: 13\r\n";
    if (key) req += "Sec-WebSocket-Key: " + *key + "\r\n";
    req += "\r\n";
    asio::write(s, asio::buffer(req));
    beast::flat_buffer b;
    beast::http::response<beast::http::string_body> res;
    beast::error_code ec;
    beast::http::read(s, b, res, ec);
    // The end of the stream is not held against the answer. Any other read error gives 0, which
    // matches neither expected status and so fails the check.
    return ec && ec != beast::http::error::end_of_stream ? 0 : res.result_int();
  };
  EXPECT_EQ(status("dGhlIHNhbXBsZSBub25jZQ=="), 101) << "the RFC's own example";
  // A 16-byte key is 22 characters and two equals signs. Tried here: nothing, too short, padding
  // absent, one sign short, one sign too many, a character outside the alphabet, and a length of
  // 17 bytes. The key ending in R== has the right length, but its last character has bits set
  // beyond the 16 bytes: Q is 010000 and R is 010001, of which only the top two count.
  for (const char* bad : {"", "abc", "dGhlIHNhbXBsZSBub25jZQ", "dGhlIHNhbXBsZSBub25jZQ=", "dGhlIHNhbXBsZSBub25jZR==",
                          "dGhlIHNhbXBsZSBub25j*Q==", "dGhlIHNhbXBsZSBub25jZSE=", "dGhlIHNhbXBsZSBub25jZQ==="}) {
    EXPECT_EQ(status(std::string(bad)), 400) << "key '" << bad << "'";
  }
  EXPECT_EQ(status(std::nullopt), 400) << "no key";
}

TEST(WsFrame, CloseReasonsAreCutToWholeCharacters) {
  // 119 ASCII bytes and a two-byte character across the 120-byte cut.
  const std::string p = roomd::ws::closePayload(1008, std::string(119, 'a') + "\xc3\xa9" + "z");
  // Two bytes of code and 119 of reason. The two-byte character would be bytes 120 and 121, so it
  // is dropped whole, and the z after it is not moved up into the free place.
  EXPECT_EQ(p.size(), 2u + 119u);
  EXPECT_EQ(p.substr(2), std::string(119, 'a'));
  EXPECT_EQ(roomd::ws::closePayload(1000, "ok \xff").substr(2), "ok ") << "a bad byte ends the reason";
  EXPECT_EQ(roomd::ws::closePayload(1000, "caf\xc3\xa9").substr(2), "caf\xc3\xa9");
}

INSTANTIATE_TEST_SUITE_P(Threads, Loopback, ::testing::Values(1u, 4u),
                         [](const auto& info) { return std::to_string(info.param) + "threads"; });

// A server that opens the connection, says hello and then stops answering.
TEST(NetClient, MissedHeartbeatsReportTheConnectionLost) {
  asio::io_context ioc;
  tcp::acceptor acc(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  const uint16_t p = acc.local_endpoint().port();
  // Tells the server thread to end. Until then it holds the connection open without reading, so
  // the link looks alive to the socket and only the heartbeats can tell.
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
  // With a beat every 0.1 seconds and three allowed misses, the loss is due after roughly 0.3
  // seconds. The check asks for at least 0.2, since the first beat may already be under way when
  // the clock starts.
  a.svc.setMissedHeartbeatLimit(3);
  a.connect();
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("lobby"); }));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump({&a}, [&] { return a.rec.has("lost"); }, 5));
  const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_NE(a.rec.lastCause.find("missed 3 heartbeats"), std::string::npos) << a.rec.lastCause;
  EXPECT_GE(after, 0.2);
  EXPECT_FALSE(a.svc.isConnected());
  // Must come before the join, for the server thread loops until it sees this.
  done = true;
  server.join();
}

namespace {

// Clients in rooms of four that send big messages to the others as fast as
// the server takes them, and read whatever comes.
struct Hogs {
  struct Hog {
    explicit Hog(asio::io_context& c) : ws(c) {}
    // The stream and its read buffer live together, as an asynchronous read needs both to stay in
    // place until its handler has run.
    websocket::stream<tcp::socket> ws;
    beast::flat_buffer in;
  };
  // Loops of one thread each: a stream is never touched from two threads.
  // Four loops and a hundred rooms outrun one server thread on an idle
  // machine too (two loops and sixty rooms did only while other work slowed
  // the server), within a 1024-descriptor limit.
  asio::io_context loops[4];
  // Held by pointer so that a Hog keeps its address while the vector grows; the handlers keep
  // references to it. Being declared after `loops`, the streams are also destroyed before the
  // contexts they use.
  std::vector<std::unique_ptr<Hog>> hogs;
  // One encoded message shared by every write. It is set in the constructor and must not change
  // afterwards, as writes on four threads read from it without a lock.
  std::string frame;
  std::vector<std::thread> threads;

  // Blocks until an event satisfies `done`, passing over the others. Usable only before run(),
  // while no asynchronous read is pending on the stream. A closed connection throws out of read().
  static void until(websocket::stream<tcp::socket>& ws, const std::function<bool(const room::Event&)>& done) {
    for (;;) {
      beast::flat_buffer b;
      ws.read(b);
      net::wire::DecodeError err;
      auto e = net::wire::decodeEvent(std::string_view(static_cast<const char*>(b.data().data()), b.size()), err);
      if (e && done(*e)) return;
    }
  }
  Hogs(uint16_t port, int rooms) {
    room::Args args;
    // Fifteen strings of 1000 bytes make a frame of about 15 KB, well within the limit of 64 KiB,
    // and the server has to pass each one on to three others.
    for (int i = 0; i < 15; ++i) args.emplace_back(std::string(1000, 'h'));
    frame = net::wire::encodeRequest(room::SendMessage{"h", args, room::Target::Others, 0});
    for (int r = 0; r < rooms; ++r)
      for (int i = 0; i < 4; ++i) {
        // Consecutive clients go to consecutive loops, so the four members of a room sit on four
        // different threads.
        auto h = std::make_unique<Hog>(loops[hogs.size() % std::size(loops)]);
        h->ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
        h->ws.handshake("127.0.0.1", "/");
        h->ws.binary(true);
        h->ws.write(asio::buffer(net::wire::encodeRequest(room::Connect{"v-test", "hog"})));
        until(h->ws, [](const room::Event& e) { return std::holds_alternative<room::JoinedLobby>(e); });
        const std::string name = "hog" + std::to_string(r);
        if (i == 0) h->ws.write(asio::buffer(net::wire::encodeRequest(room::CreateRoom{name, roomOf(4)})));
        else h->ws.write(asio::buffer(net::wire::encodeRequest(room::JoinRoom{name})));
        // Waiting here for each member in turn matters most for the first: the room must exist
        // before the next one asks to join it.
        until(h->ws, [](const room::Event& e) { return std::holds_alternative<room::JoinedRoom>(e); });
        hogs.push_back(std::move(h));
      }
  }
  void write(Hog& h) {
    // The next write starts only when this one has finished, so a stream never has two writes
    // under way, and a slow server slows its senders. An error ends the chain.
    h.ws.async_write(asio::buffer(frame), [this, &h](beast::error_code ec, size_t) {
      if (!ec) write(h);
    });
  }
  void read(Hog& h) {
    // Runs beside the write chain, as one read and one write may be pending together. The buffer
    // is emptied each time, or it would grow with everything received.
    h.ws.async_read(h.in, [this, &h](beast::error_code ec, size_t) {
      h.in.clear();
      if (!ec) read(h);
    });
  }
  void run() {
    // The first operations are queued before any thread starts: a loop with no work would return
    // from run() at once, and no handler can run while the others are still being set up.
    for (auto& h : hogs) {
      write(*h);
      read(*h);
    }
    for (auto& l : loops) threads.emplace_back([&l] { l.run(); });
  }
  ~Hogs() {
    // Loops are stopped and threads joined before any member is destroyed, because pending
    // handlers refer to this object and to its Hogs.
    for (auto& l : loops) l.stop();
    for (auto& t : threads) t.join();
  }
};

}  // namespace

// A server with more to do than it gets through (one I/O thread; and
// several, whose rooms' thread falls behind): the members of a
// room already playing keep a bounded latency, newcomers and joins from the
// lobby are turned away with "server busy", and once the load is gone the
// server takes newcomers again.
struct Overload : ::testing::TestWithParam<unsigned> {};

TEST_P(Overload, SeatedClientsStayServedAndNewcomersAreToldTheServerIsBusy) {
  roomd::ServerOptions o;
  o.port = 0;
  o.threads = GetParam();
  o.rateLimit = 1e6;
  o.rateBurst = 1e6;
  // A low threshold, 10 milliseconds of lag, so that the load below is enough to make the server
  // call itself busy.
  o.busyLagSeconds = 0.01;
  o.limits.acceptedVersions = {"v-test"};
  roomd::RoomServer srv(o);
  std::string err;
  ASSERT_TRUE(srv.start(err)) << err;
  const uint16_t port = srv.port();

  // The pair whose latency is watched, and a client waiting in the lobby.
  RawClient a(port), b(port), lobby(port);
  for (RawClient* c : {&a, &b, &lobby}) {
    c->sendRequest(room::Connect{"v-test", "m"});
    while (auto e = c->next())
      if (std::holds_alternative<room::JoinedLobby>(*e)) break;
  }
  a.sendRequest(room::CreateRoom{"M", roomOf(2)});
  while (auto e = a.next())
    if (std::holds_alternative<room::JoinedRoom>(*e)) break;
  b.sendRequest(room::JoinRoom{"M"});
  while (auto e = b.next())
    if (std::holds_alternative<room::JoinedRoom>(*e)) break;

  // Connects and seats 400 clients, but none of them sends messages until run(). The server must
  // not be busy from that alone, or newcomers would be refused before the load begins.
  auto hogs = std::make_unique<Hogs>(port, 100);
  ASSERT_FALSE(srv.busy()) << "busy before any load";

  using Clock = std::chrono::steady_clock;
  // Sender and reader share this process and its steady clock, so the time inside a message can be
  // subtracted directly on arrival.
  const auto stamp = [] { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); };
  std::atomic<bool> sending{true};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    while (sending) {
      const int64_t t = stamp();
      // The eight bytes of the time stamp travel as a string argument and are copied back out by
      // the reader.
      a.sendRequest(room::SendMessage{"t", {std::string(reinterpret_cast<const char*>(&t), sizeof t)}, room::Target::Others, 0});
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Messages from one sender keep their order, so the reader sees this one last and can stop
    // knowing that nothing is still on its way.
    a.sendRequest(room::SendMessage{"end", {}, room::Target::Others, 0});
  });
  // Filled by the reader thread alone and looked at only after that thread has been joined, so it
  // needs no lock.
  std::vector<double> latencyMs;
  std::thread reader([&] {
    while (auto e = b.next()) {
      auto* m = std::get_if<room::MessageReceived>(&*e);
      if (!m) continue;
      if (m->payload->name == "end") break;
      int64_t t = 0;
      std::memcpy(&t, std::get<std::string>(m->payload->args.at(0)).data(), sizeof t);
      latencyMs.push_back(static_cast<double>(stamp() - t) / 1e6);
    }
  });

  hogs->run();
  const auto busyBy = Clock::now() + std::chrono::seconds(20);
  while (!srv.busy() && Clock::now() < busyBy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Remembered because the server may drop in and out of being busy. If it never got there, the
  // loop below is skipped and the failure above stands.
  const bool wasBusy = srv.busy();
  EXPECT_TRUE(wasBusy) << "the load never made the event loop late";

  // Newcomers while busy: refused with the reason and 1013; /healthz says so.
  int refused = 0, tries = 0;
  bool healthBusy = false;
  std::string lobbyAnswer;
  // Runs until all three answers have been seen once: the health page, the client in the lobby and
  // a fresh connection. It gives up after 40 tries, and the rounds spent waiting for the server to
  // be busy again count among them.
  for (; wasBusy && tries < 40 && (refused == 0 || !healthBusy || lobbyAnswer.empty()); ++tries) {
    if (!srv.busy()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    if (!healthBusy) healthBusy = httpGet(port, "/healthz") == std::pair<int, std::string>{503, "busy\n"};
    if (lobbyAnswer.empty()) {
      // This client is already connected, so it is turned away by a failed join and keeps its
      // connection, unlike a newcomer.
      lobby.sendRequest(room::CreateRoom{"L", roomOf(2)});
      while (auto e = lobby.next()) {
        if (auto* f = std::get_if<room::JoinFailed>(&*e)) lobbyAnswer = f->reason;
        else if (std::holds_alternative<room::JoinedRoom>(*e)) lobbyAnswer = "joined";
        if (!lobbyAnswer.empty()) break;
      }
    }
    if (refused == 0) {
      RawClient n(port);
      n.sendRequest(room::Connect{"v-test", "late"});
      const auto reasons = n.untilClosed();
      // Load can ease between the check and the connection, so only an answer of "server busy"
      // counts; anything else is tried again.
      if (!reasons.empty() && reasons.front() == "server busy") {
        EXPECT_EQ(n.closeCode, net::wire::kCloseOverloaded);
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 0) << "no newcomer was refused in " << tries << " tries";
  EXPECT_TRUE(healthBusy);
  EXPECT_EQ(lobbyAnswer, "server busy");
  EXPECT_GT(srv.metrics().refusedBusy, 0u);

  // Keeps the load on for two more seconds. At one message every 20 milliseconds that adds at most
  // about a hundred latency samples.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // The order matters: the sender leaves its loop and sends "end", which in turn lets the reader
  // finish.
  sending = false;
  sender.join();
  reader.join();
  ASSERT_EQ(static_cast<int>(latencyMs.size()), sent.load()) << "the seated pair lost messages";
  std::sort(latencyMs.begin(), latencyMs.end());
  // The value that 99 in 100 samples do not exceed, taken by position in the sorted list: of 200
  // samples it is number 198, counted from 0.
  const double p99 = latencyMs[latencyMs.size() * 99 / 100];
  // Generous: the collapse this guards against is latency growing to seconds.
  std::printf("seated pair: p50 %.1f ms, p99 %.1f ms over %zu messages; newcomers tried %d\n",
              latencyMs[latencyMs.size() / 2], p99, latencyMs.size(), tries);
  EXPECT_LT(p99, 1500.0) << "median " << latencyMs[latencyMs.size() / 2] << " ms over " << latencyMs.size();

  // With the load gone, newcomers are welcome again.
  hogs.reset();
  const auto idleBy = Clock::now() + std::chrono::seconds(10);
  while (srv.busy() && Clock::now() < idleBy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(srv.busy());
  RawClient late(port);
  late.sendRequest(room::Connect{"v-test", "later"});
  // The first event decides: a server still turning newcomers away would send a refusal here in
  // place of Connected.
  auto first = late.next();
  ASSERT_TRUE(first);
  EXPECT_TRUE(std::holds_alternative<room::Connected>(*first));
  EXPECT_EQ(httpGet(port, "/healthz"), (std::pair<int, std::string>{200, "ok\n"}));
}

INSTANTIATE_TEST_SUITE_P(Threads, Overload, ::testing::Values(1u, 4u),
                         [](const auto& info) { return std::to_string(info.param) + "threads"; });
