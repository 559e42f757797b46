// A member's link cut and resumed over a real server: through a relay that
// cuts it, with raw clients for the refusals, and across a cluster.
#include <gtest/gtest.h>

#include "Loopback.h"
#include "Redis.h"
#include "Relay.h"

using namespace zepo;
using namespace zepo::testing;

namespace {

// Checks that a member whose link drops can take its place back with no message lost, repeated or
// reordered, and that the place goes once the seat hold runs out. Pair drives two full clients,
// whose Story listeners log the link events to compare with an exact expected sequence. Raw sends
// single requests instead and keeps the token and received count that a Resume presents, so tests
// can alter or reuse them. The Raw tests wait for MemberAway at the other member before resuming
// the cut one, since until then the server may not have noticed the cut.
struct Story : Recorder {
  std::vector<std::string> story;
  bool told(const std::string& s) const { return std::find(story.begin(), story.end(), s) != story.end(); }
  void onReconnecting() override { story.push_back("reconnecting"); }
  void onReconnected() override { story.push_back("reconnected"); }
  void onMemberAway(const RoomMemberPtr& m) override { story.push_back("away " + std::to_string(m->number)); }
  void onMemberBack(const RoomMemberPtr& m) override { story.push_back("back " + std::to_string(m->number)); }
  void onMemberLeft(const RoomMemberPtr& m) override { story.push_back("left " + std::to_string(m->number)); }
  void onConnectionLost(const std::string& c) override {
    Recorder::onConnectionLost(c);
    story.push_back("lost");
  }
};

// Picks the messages of one sender out of the record, in arrival order and with duplicates kept:
// for sender 2, "b12 from 2" gives "b12". The suffix is taken as 7 characters, so this works for
// one-digit member numbers only.
std::vector<std::string> namesFrom(const Recorder& r, int sender) {
  std::vector<std::string> out;
  for (auto& s : r.seen)
    if (s.size() > 7 && s.substr(s.size() - 7) == " from " + std::to_string(sender)) out.push_back(s.substr(0, s.size() - 7));
  return out;
}

// The list a gapless run must equal: numbered("b", 3) is b0, b1, b2.
std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.push_back(prefix + std::to_string(i));
  return r;
}

// The parameter is the server's thread count. Each test gets a fresh server on a free port, so
// tests can reuse the room name "r".
struct ResumeOverLoopback : ::testing::TestWithParam<unsigned> {
  std::unique_ptr<roomd::RoomServer> srv;
  void SetUp() override {
    roomd::ServerOptions o;
    o.port = 0;
    o.threads = GetParam();
    o.limits.acceptedVersions = {"v-test"};
    srv = std::make_unique<roomd::RoomServer>(o);
    std::string err;
    ASSERT_TRUE(srv->start(err)) << err;
  }
};

// a straight to the server, b through the relay; both in room "r".
struct Pair {
  // Declared before b, whose constructor needs the relay's port.
  Relay relay;
  NetPlayer a, b;
  Story sa, sb;
  int sentA = 0, sentB = 0;
  Pair(uint16_t port, double seatHold)
      : relay(port), a(port, "a", 0.2), b(relay.port(), "b", 0.2) {
    // Listeners are set before connect() below, so that no early event goes unrecorded. They point
    // into this object, so a Pair must stay where it was built.
    a.svc.setListener(&sa);
    b.svc.setListener(&sb);
    sa.svc = &a.svc;
    sb.svc = &b.svc;
    for (NetPlayer* p : {&a, &b}) {
      p->svc.setBackgroundTimeout(seatHold);
      p->svc.setMissedHeartbeatLimit(3);
      p->connect();
    }
  }
  // The waits fix the numbering: a is in the room before b asks to join, so a is member 1 and b is
  // member 2, as the tests' "away 2" and "from 2" expect.
  bool meet() {
    if (!pump({&a, &b}, [&] { return sa.has("lobby") && sb.has("lobby"); })) return false;
    room::RoomOptions o;
    o.maxPlayers = 2;
    a.svc.createRoom("r", o);
    if (!pump({&a}, [&] { return sa.has("joined"); })) return false;
    b.svc.joinRoom("r");
    return pump({&a, &b}, [&] { return sb.has("joined") && sa.has("memberJoined 2"); });
  }
  // Both send a message every 20 ms (within the server's rate) for `seconds`.
  void talk(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    int ticks = 0;
    pump({&a, &b}, [&] {
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (t >= seconds) return true;
      // Message n is due at n * 0.02 s, and one call sends at most one per side. A late poll is
      // caught up by the following calls: at 0.05 s with ticks at 1, the next two calls both send.
      if (t < ticks * 0.02) return false;
      ++ticks;
      // The counter rises only when a message is really sent, so sentA and sentB are also the
      // lengths of the lists expected at the other side.
      if (a.svc.inRoom()) a.svc.send("a" + std::to_string(sentA++), {}, room::Target::Others);
      if (b.svc.inRoom()) b.svc.send("b" + std::to_string(sentB++), {}, room::Target::Others);
      return false;
    }, seconds + 5);
  }
};

TEST_P(ResumeOverLoopback, ACutLinkResumesWithEveryMessageBothWaysOnceInOrder) {
  Pair p(srv->port(), 20);
  ASSERT_TRUE(p.meet());
  p.talk(0.5);
  p.relay.cut(1.0);
  p.talk(1.5);
  // Also stops on "lost", so a failed resume ends the wait early and shows up in the story
  // comparison below.
  ASSERT_TRUE(pump({&p.a, &p.b}, [&] { return p.sb.told("reconnected") || p.sb.told("lost"); }, 15))
      << ::testing::PrintToString(p.sa.story) << ::testing::PrintToString(p.sb.story) << p.sb.lastCause;
  p.talk(0.5);
  ASSERT_TRUE(pump({&p.a, &p.b}, [&] {
    // At least, not exactly, as many: a repeated message must not stall the wait, but fail the
    // list comparison below.
    return namesFrom(p.sa, 2).size() >= static_cast<size_t>(p.sentB) && namesFrom(p.sb, 1).size() >= static_cast<size_t>(p.sentA);
  }));
  EXPECT_EQ(p.sb.story, (std::vector<std::string>{"reconnecting", "reconnected"}));
  EXPECT_EQ(p.sa.story, (std::vector<std::string>{"away 2", "back 2"}));
  EXPECT_EQ(namesFrom(p.sa, 2), numbered("b", p.sentB));
  EXPECT_EQ(namesFrom(p.sb, 1), numbered("a", p.sentA));
  // Guards against an empty success: with nothing sent, the comparisons above would hold too.
  EXPECT_GT(p.sentB, 20);
}

TEST_P(ResumeOverLoopback, PastTheSeatHoldItIsADepartureAsToday) {
  Pair p(srv->port(), 1.0);
  ASSERT_TRUE(p.meet());
  // The cut outlasts the 1.0 seat hold, so b finds its place gone.
  p.relay.cut(4.0);
  ASSERT_TRUE(pump({&p.a, &p.b}, [&] { return p.sb.told("lost") && p.sa.told("left 2"); }, 15))
      << ::testing::PrintToString(p.sa.story) << ::testing::PrintToString(p.sb.story) << p.sb.lastCause;
  EXPECT_EQ(p.sa.story, (std::vector<std::string>{"away 2", "left 2"}));
  EXPECT_EQ(p.sb.story, (std::vector<std::string>{"reconnecting", "lost"}));
}

// A raw member of room `room` that asked for resume tokens.
struct Raw {
  RawClient c;
  std::string token;
  int64_t received = 0;
  Raw(uint16_t port, const std::string& room, bool create) : c(port) {
    c.sendRequest(room::Connect{"v-test", "raw"});
    c.sendRequest(room::EnableResume{});
    if (create) c.sendRequest(room::CreateRoom{room, {}});
    else c.sendRequest(room::JoinRoom{room});
    // Reads up to the token and counts on the way. Events after it are not added to received, and
    // without a token the string stays empty.
    while (auto e = c.next()) {
      if (room::counted(*e)) ++received;
      if (auto* t = std::get_if<room::ResumeToken>(&*e)) {
        token = t->token;
        break;
      }
    }
  }
  // The link dies without a close of either side.
  void cut() {
    boost::system::error_code ec;
    // Closes the socket beneath the WebSocket, so no closing handshake is sent. The error code
    // keeps a failing close from throwing.
    c.ws.next_layer().close(ec);
  }
};

// Reads and drops events until one of type E comes, so waits must follow the order in which the
// server sends. False means the events ran out first.
template <class E>
bool arrives(RawClient& c, E* got = nullptr) {
  while (auto e = c.next())
    if (auto* x = std::get_if<E>(&*e)) {
      if (got) *got = *x;
      return true;
    }
  return false;
}

TEST_P(ResumeOverLoopback, RefusedResumesCloseThatConnectionAloneAndLeaveTheHeldMemberBe) {
  struct Case {
    const char* what;
    std::function<room::Resume(Raw& held, Raw& other, const std::string& r, const std::string& s)> make;
  };
  const std::vector<Case> cases = {
      {"a wrong secret", [](Raw& h, Raw&, auto& r, auto&) {
         std::string t = h.token;
         // Changes the last character to one that surely differs and keeps the length.
         t.back() = t.back() == '0' ? '1' : '0';
         return room::Resume{r, t, h.received, "v-test"};
       }},
      {"a token for another room", [](Raw& h, Raw& o, auto& r, auto&) { return room::Resume{r, o.token, h.received, "v-test"}; }},
      {"a resume of a membership not away", [](Raw&, Raw& o, auto&, auto& s) { return room::Resume{s, o.token, 0, "v-test"}; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rooms of their own per case: those of the case before are held still.
    const std::string r = std::string("r") + c.what, s = std::string("s") + c.what;
    Raw first(srv->port(), r, true), held(srv->port(), r, false), other(srv->port(), s, true);
    held.cut();
    ASSERT_TRUE(arrives<room::MemberAway>(first.c));
    const room::Resume bad = c.make(held, other, r, s);
    RawClient intruder(srv->port());
    intruder.sendRequest(bad);
    room::ConnectRefused refused;
    ASSERT_TRUE(arrives<room::ConnectRefused>(intruder, &refused));
    // Nothing may follow the refusal except the close.
    EXPECT_TRUE(intruder.untilClosed().empty());
    EXPECT_TRUE(intruder.closed);
    // The reason given must not repeat the token from its 17th character on. The token has to be
    // longer than 16 characters for this check to mean anything.
    EXPECT_EQ(refused.reason.find(held.token.substr(16)), std::string::npos);
    // The held member comes back with its own token after all that.
    RawClient back(srv->port());
    back.sendRequest(room::Resume{r, held.token, held.received, "v-test"});
    room::Resumed ok;
    ASSERT_TRUE(arrives<room::Resumed>(back, &ok));
    // A resume hands out a new token.
    EXPECT_NE(ok.token, held.token);
    ASSERT_TRUE(arrives<room::MemberBack>(first.c));
    first.c.sendRequest(room::SendMessage{"hi", {}, room::Target::Others, 0});
    ASSERT_TRUE(arrives<room::MessageReceived>(back));
    // Its old token is dead now: a stale one.
    RawClient stale(srv->port());
    stale.sendRequest(room::Resume{r, held.token, 0, "v-test"});
    EXPECT_TRUE(arrives<room::ConnectRefused>(stale));
  }
}

TEST_P(ResumeOverLoopback, AResumeAfterTheDepartureIsRefused) {
  Raw first(srv->port(), "r", true), held(srv->port(), "r", false);
  held.c.sendRequest(room::SetSeatHold{0.3});
  // Sent after SetSeatHold on the same link, so its arrival at first shows that the 0.3 hold was
  // taken in before the cut.
  held.c.sendRequest(room::SendMessage{"x", {}, room::Target::Others, 0});
  ASSERT_TRUE(arrives<room::MessageReceived>(first.c));
  held.cut();
  ASSERT_TRUE(arrives<room::MemberAway>(first.c));
  room::MemberLeft left;
  ASSERT_TRUE(arrives<room::MemberLeft>(first.c, &left));
  EXPECT_EQ(left.number, 2);
  RawClient late(srv->port());
  late.sendRequest(room::Resume{"r", held.token, held.received, "v-test"});
  EXPECT_TRUE(arrives<room::ConnectRefused>(late));
}

// Runs every TEST_P above with one server thread and with three.
INSTANTIATE_TEST_SUITE_P(Threads, ResumeOverLoopback, ::testing::Values(1u, 3u));

TEST(ResumeInACluster, ANodeWithoutTheRoomRedirectsTheResumeToItsNode) {
  if (!haveRedisServer()) GTEST_SKIP() << "redis-server is not installed";
  RedisServer redis;
  std::string err;
  ASSERT_TRUE(redis.start(err)) << err;
  // Declared after redis, so the nodes are destroyed before the Redis they use.
  std::vector<std::unique_ptr<roomd::RoomServer>> nodes;
  for (int i = 0; i < 2; ++i) {
    roomd::ServerOptions o;
    o.port = 0;
    o.limits.acceptedVersions = {"v-test"};
    roomd::ClusterOptions c;
    c.redisHost = "127.0.0.1";
    c.redisPort = redis.port;
    o.cluster = c;
    nodes.push_back(std::make_unique<roomd::RoomServer>(o));
    ASSERT_TRUE(nodes.back()->start(err)) << err;
  }
  Raw first(nodes[0]->port(), "kv", true), held(nodes[0]->port(), "kv", false);
  ASSERT_FALSE(held.token.empty());
  held.cut();
  ASSERT_TRUE(arrives<room::MemberAway>(first.c));
  RawClient elsewhere(nodes[1]->port());
  elsewhere.sendRequest(room::Resume{"kv", held.token, held.received, "v-test"});
  room::Redirect to;
  ASSERT_TRUE(arrives<room::Redirect>(elsewhere, &to));
  EXPECT_EQ(to.room, "kv");
  EXPECT_EQ(to.address, "127.0.0.1:" + std::to_string(nodes[0]->port()));
  RawClient there(nodes[0]->port());
  // The same token and count still work here: being redirected did not use them up.
  there.sendRequest(room::Resume{"kv", held.token, held.received, "v-test"});
  EXPECT_TRUE(arrives<room::Resumed>(there));
  EXPECT_TRUE(arrives<room::MemberBack>(first.c));
}

}  // namespace
