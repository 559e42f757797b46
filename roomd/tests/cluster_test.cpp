// Two or more room servers sharing one lobby in Redis: clients on any node
// meet, follow redirects without the game noticing, and the directory
// stays right under races and when a node dies.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "Redis.h"
#include "Resuming.h"
#include "TestCa.h"
#include "roomd/Directory.h"

using namespace zepo;
using namespace zepo::testing;

namespace {

// Runs several room servers inside the test process, or one as a child process, against a Redis
// started for each test, and drives clients against them. The fixture starts Redis, makes nodes on
// free ports and holds them in order of creation, so nodes[0] is the first one made. Clients
// advance only while pump steps them, so the tests issue requests, pump until the callbacks
// recorded by the listeners show an outcome, and then check both the clients and the keys in
// Redis. Directory entries may lag behind what clients see, so several checks poll Redis for a few
// seconds.
const room::Properties kZepo4{{"ZEPO", 4}};

// Fixture with a Redis of its own per test. The nodes are declared after it and so are destroyed
// before it, which leaves them a live Redis to sign off from unless the test killed it.
struct Cluster : ::testing::Test {
  RedisServer redis;
  std::vector<std::unique_ptr<roomd::RoomServer>> nodes;

  void SetUp() override {
    // A skip in SetUp also skips the test body, so machines without redis-server report these
    // tests as skipped, not failed.
    if (!haveRedisServer()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps installs it)";
    std::string err;
    ASSERT_TRUE(redis.start(err)) << err;
  }
  void TearDown() override { nodes.clear(); }

  // Port 0 lets several nodes share one machine, and "v-test" is the version NetPlayer::connect
  // sends. No address to advertise is set, so a node gives out the one it is bound to.
  roomd::ServerOptions nodeOptions() const {
    roomd::ServerOptions o;
    o.port = 0;
    o.limits.acceptedVersions = {"v-test"};
    roomd::ClusterOptions c;
    c.redisHost = "127.0.0.1";
    c.redisPort = redis.port;
    o.cluster = c;
    return o;
  }
  uint16_t node() { return node(nodeOptions()); }
  uint16_t node(roomd::ServerOptions o) {
    nodes.push_back(std::make_unique<roomd::RoomServer>(std::move(o)));
    std::string err;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(nodes.back()->start(err)) << err;
    return nodes.back()->port();
  }

  static void inLobby(NetPlayer& p) {
    p.connect();
    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on and
    // fails at a later step.
    ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("lobby"); })) << "no lobby";
  }
  // What the game does for a random seat: join one, or make one if none.
  static void seek(NetPlayer& p, const std::vector<NetPlayer*>& others) {
    inLobby(p);
    p.svc.joinRandomRoom(kZepo4, 4);
    // The players already seated are stepped too, so that their clients keep working while this
    // one waits.
    std::vector<NetPlayer*> all = others;
    all.push_back(&p);
    // Waits for either answer, so that an empty lobby leads on to the create at once instead of
    // running into the timeout.
    ASSERT_TRUE(pump(all, [&] { return p.rec.has("joined") || p.rec.has("randomFailed"); }));
    if (p.rec.has("joined")) return;
    // The player's name makes the room name unique: p1 makes "KVRoomp1".
    p.svc.createRoom("KVRoom" + p.dev.name(), randomRoom(4));
    ASSERT_TRUE(pump(all, [&] { return p.rec.has("joined"); })) << p.rec.lastCause;
  }
  // The game saw one connection and one lobby, however many nodes it went through.
  static void seenAsOnOneNode(const NetPlayer& p) {
    // Counts, not mere presence: a redirect that showed through to the game would record a second
    // "connected" or "lobby".
    EXPECT_EQ(p.rec.count("connected"), 1) << p.dev.name();
    EXPECT_EQ(p.rec.count("lobby"), 1) << p.dev.name();
    EXPECT_EQ(p.rec.count("joined"), 1) << p.dev.name();
    EXPECT_FALSE(p.rec.has("lost") || p.rec.has("failed")) << p.dev.name() << ": " << p.rec.lastCause;
  }
};

}  // namespace

TEST_F(Cluster, FourClientsOnTwoNodesMeetInOneRandomRoom) {
  const uint16_t a = node(), b = node();
  NetPlayer p1(a, "p1"), p2(b, "p2"), p3(a, "p3"), p4(b, "p4");
  std::vector<NetPlayer*> in;
  for (auto* p : {&p1, &p2, &p3, &p4}) {
    // One after the other: p1 finds nothing and makes the room on node a, and the others find it.
    // p2 and p4 start on node b, so they have to be moved.
    seek(*p, in);
    in.push_back(p);
  }
  // Each of the first three hears of the fourth on its own thread: wait for all of them.
  ASSERT_TRUE(pump(in, [&] {
    return p1.rec.has("memberJoined 4") && p2.rec.has("memberJoined 4") && p3.rec.has("memberJoined 4");
  }));
  for (auto* p : in) {
    EXPECT_EQ(p->svc.roomName(), "KVRoomp1") << p->dev.name();
    EXPECT_EQ(p->svc.members().size(), 4u) << p->dev.name();
    seenAsOnOneNode(*p);
  }
  EXPECT_TRUE(p1.svc.isMasterClient());
  EXPECT_EQ(p2.svc.localMember()->number, 2);
  EXPECT_EQ(p2.svc.members().at(0)->nickname, "p1");

  // The room is one room: a message from a moved client reaches all four.
  p4.svc.send("hello", {1}, room::Target::All);
  ASSERT_TRUE(pump(in, [&] {
    for (auto* p : in)
      if (!p->rec.has("hello from 4")) return false;
    return true;
  }));
  const std::string key = roomd::Directory::roomKey("v-test", "KVRoomp1");
  // With no players pump merely polls, here for up to 3 seconds, since the member count may reach
  // Redis after the clients have heard.
  ASSERT_TRUE(pump({}, [&] { return redis.field(key, "members") == "4"; }, 3)) << redis.field(key, "members");
  EXPECT_EQ(redis.field(key, "node"), nodes[0]->nodeId());
  EXPECT_EQ(redis.field(key, "p:ZEPO"), "i4");
}

// A private room is reachable by its exact name from any node, but not by a random search. The
// friend on b ends up in the maker's room on a and sees a single connection.
TEST_F(Cluster, PrivateRoomMadeOnOneNodeIsJoinedByCodeOnTheOther) {
  const uint16_t a = node(), b = node();
  NetPlayer maker(a, "maker"), friend1(b, "friend"), wrong(b, "wrong");
  inLobby(maker);
  maker.svc.createRoom("07393", privateRoom(3));
  ASSERT_TRUE(pump({&maker}, [&] { return maker.rec.has("joined"); }));

  inLobby(friend1);
  maker.svc.setRoomOpen(true);
  friend1.svc.setBackgroundTimeout(30);  // carried to the node the join moves to
  friend1.svc.joinRoom("07393");
  ASSERT_TRUE(pump({&maker, &friend1}, [&] { return friend1.rec.has("joined") && maker.rec.has("memberJoined 2"); }));
  seenAsOnOneNode(friend1);
  EXPECT_EQ(friend1.svc.roomName(), "07393");
  EXPECT_EQ(maker.svc.members().at(1)->nickname, "friend");

  // A code nobody made fails by name, without a move.
  inLobby(wrong);
  wrong.svc.joinRoom("99993");
  ASSERT_TRUE(pump({&wrong}, [&] { return wrong.rec.has("joinFailed"); }));
  // Private rooms carry no "ZEPO": random seekers never enter them.
  NetPlayer seeker(b, "seeker");
  inLobby(seeker);
  seeker.svc.joinRandomRoom(kZepo4, 4);
  ASSERT_TRUE(pump({&seeker}, [&] { return seeker.rec.has("randomFailed"); }));
}

TEST_F(Cluster, ARedirectKeepsTheSchemeItCameOn) {
  // The process id keeps test runs side by side out of each other's certificate folder.
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("zepo_cluster_tls_" + std::to_string(getpid()));
  TestCa ca(dir, "cluster-ca");
  const auto id = ca.issue("node", "DNS:localhost,IP:127.0.0.1");
  auto o = nodeOptions();
  o.tlsCert = id.cert;
  o.tlsKey = id.key;
  const uint16_t a = node(o), b = node(o);
  auto wss = [&](uint16_t port) {
    net::NetRoomSettings s = NetPlayer::at(port, 1.0);
    s.tls = true;
    s.caFile = ca.certFile;
    return s;
  };
  NetPlayer maker(wss(a), "maker"), friend1(wss(b), "friend");
  inLobby(maker);
  maker.svc.createRoom("07393", privateRoom(2));
  ASSERT_TRUE(pump({&maker}, [&] { return maker.rec.has("joined"); }));
  // The room is on a: b sends the friend there, and only wss:// reaches it.
  inLobby(friend1);
  friend1.svc.joinRoom("07393");
  ASSERT_TRUE(pump({&maker, &friend1}, [&] { return friend1.rec.has("joined") && maker.rec.has("memberJoined 2"); }));
  seenAsOnOneNode(friend1);
  // Two connections on the first node, maker and friend, prove that the friend really moved there
  // and was not served through b.
  EXPECT_EQ(nodes[0]->metrics().connections.load(), 2u);
  std::filesystem::remove_all(dir);
}

TEST_F(Cluster, TwoNodesCreatingOneNameAtOnceGiveOneRoomAndOneFailure) {
  const uint16_t a = node(), b = node();
  // Which node wins depends on timing, so the race is run five times, each with a fresh name and
  // fresh clients.
  for (int round = 0; round < 5; ++round) {
    NetPlayer x(a, "x"), y(b, "y");
    inLobby(x);
    inLobby(y);
    const std::string name = "SAME" + std::to_string(round);
    // Both creates are issued before either client is stepped again, to bring the two claims as
    // close together as possible.
    x.svc.createRoom(name, privateRoom(4));
    y.svc.createRoom(name, privateRoom(4));
    auto settled = [](NetPlayer& p) { return p.rec.has("joined") || p.rec.has("createFailed"); };
    ASSERT_TRUE(pump({&x, &y}, [&] { return settled(x) && settled(y); }));
    // Either client may win; the sums only demand one winner and one loser. The directory must
    // then name the winner's node as owner.
    EXPECT_EQ(x.rec.count("joined") + y.rec.count("joined"), 1) << name;
    EXPECT_EQ(x.rec.count("createFailed") + y.rec.count("createFailed"), 1) << name;
    const std::string owner = x.rec.has("joined") ? nodes[0]->nodeId() : nodes[1]->nodeId();
    EXPECT_EQ(redis.field(roomd::Directory::roomKey("v-test", name), "node"), owner);
  }
}

// Two players who press Play Online together: each asks for a random room
// that is made if none is found, a moment apart, on one node or on two.
TEST_F(Cluster, TwoSeekersAtTheSameMomentMeetInOneRoom) {
  struct Layout {
    const char* what;
    bool cluster;
    bool twoNodes;
  };
  for (const Layout& l : {Layout{"one plain node", false, false}, Layout{"one cluster node", true, false},
                          Layout{"two nodes", true, true}}) {
    // The gaps range from simultaneous to 200 ms, so the second request can fall before, during or
    // after the making of the first room.
    for (int apartMs : {0, 2, 20, 200}) {
      SCOPED_TRACE(std::string(l.what) + ", " + std::to_string(apartMs) + " ms apart");
      // The last round's servers go before new ones start: room names repeat from layout to
      // layout, and the cluster rounds share one Redis.
      nodes.clear();
      auto o = nodeOptions();
      if (!l.cluster) o.cluster.reset();
      // With a single node both clients use the same port, and no redirect can be involved.
      const uint16_t a = node(o), b = l.twoNodes ? node(o) : a;
      NetPlayer x(a, "x"), y(b, "y");
      inLobby(x);
      inLobby(y);
      ASSERT_TRUE(x.svc.serverJoinsOrCreates());
      const std::string nx = "KVRoom-x" + std::to_string(apartMs), ny = "KVRoom-y" + std::to_string(apartMs);
      x.svc.joinRandomOrCreateRoom({{"ZEPO", 2}}, 2, nx, randomRoom(2));
      // The condition never holds, so this is a delay that keeps both clients stepping; the false
      // it returns is expected.
      if (apartMs > 0) pump({&x, &y}, [] { return false; }, apartMs / 1000.0);
      y.svc.joinRandomOrCreateRoom({{"ZEPO", 2}}, 2, ny, randomRoom(2));
      // Either client may have made the room, so the arrival of member 2 is accepted from either
      // side. Waiting for it means that both member lists are full before they are counted.
      ASSERT_TRUE(pump({&x, &y}, [&] {
        return x.rec.has("joined") && y.rec.has("joined") && (x.rec.has("memberJoined 2") || y.rec.has("memberJoined 2"));
      })) << x.rec.lastCause << " / " << y.rec.lastCause;
      EXPECT_EQ(x.svc.roomName(), y.svc.roomName());
      // Two members seen by each makes 4; two clients alone in rooms of their own would give 2.
      EXPECT_EQ(x.svc.members().size() + y.svc.members().size(), 4u);
      EXPECT_NE(x.svc.isMasterClient(), y.svc.isMasterClient());
      EXPECT_FALSE(x.rec.has("randomFailed") || y.rec.has("randomFailed"));
      if (l.cluster) {
        const std::string made = x.svc.roomName();
        // The name that lost: whichever client's room was used, the other name must have no entry
        // in the directory.
        const std::string other = made == nx ? ny : nx;
        ASSERT_TRUE(pump({}, [&] { return redis.field(roomd::Directory::roomKey("v-test", made), "members") == "2"; }, 3));
        EXPECT_EQ(redis.field(roomd::Directory::roomKey("v-test", other), "node"), "") << "the other name was never taken";
      }
    }
  }
}

// One free seat, two takers, one of them on the room's own node and one that has to be redirected.
// The loser must get an ordinary join failure, whichever of the two it is.
TEST_F(Cluster, TheLastSeatSoughtFromBothNodesGoesToOneClient) {
  struct Case {
    const char* what;
    bool random;
  };
  for (const Case& c : {Case{"by name", false}, Case{"random", true}}) {
    SCOPED_TRACE(c.what);
    nodes.clear();
    const uint16_t a = node(), b = node();
    NetPlayer owner(a, "owner"), here(a, "here"), there(b, "there");
    const std::string name = std::string("LAST-") + c.what;
    inLobby(owner);
    // Two seats, one of them taken by the owner, which leaves one.
    owner.svc.createRoom(name, randomRoom(2));
    ASSERT_TRUE(pump({&owner}, [&] { return owner.rec.has("joined"); }));
    inLobby(here);
    inLobby(there);
    for (auto* p : {&here, &there}) {
      if (c.random) p->svc.joinRandomRoom({{"ZEPO", 2}}, 2);
      else p->svc.joinRoom(name);
    }
    const std::string failed = c.random ? "randomFailed" : "joinFailed";
    auto settled = [&](NetPlayer& p) { return p.rec.has("joined") || p.rec.has(failed); };
    ASSERT_TRUE(pump({&owner, &here, &there}, [&] { return settled(here) && settled(there); }));
    EXPECT_EQ(here.rec.count("joined") + there.rec.count("joined"), 1);
    EXPECT_EQ(here.rec.count(failed) + there.rec.count(failed), 1);
    // The owner's view confirms it: member 2 arrived and no third was let in.
    ASSERT_TRUE(pump({&owner}, [&] { return owner.rec.has("memberJoined 2"); }));
    EXPECT_FALSE(owner.rec.has("memberJoined 3"));
    // The client from node b may lose the seat after being sent on; that must not look like a lost
    // connection.
    EXPECT_FALSE(there.rec.has("lost")) << there.rec.lastCause;
  }
}

TEST_F(Cluster, AKilledNodesRoomsLeaveTheDirectoryInTimeAndItsClientsAreTold) {
  const uint16_t b = node();
  // A separate process, because a server inside the test could not be killed without taking the
  // test along.
  Child doomed;
  ASSERT_TRUE(doomed.start({ZEPO_ROOMD_BIN, "--listen", "127.0.0.1:0", "--redis", "127.0.0.1:" + std::to_string(redis.port),
                            "--accept-version", "v-test"}));
  auto line = doomed.line(10);
  ASSERT_TRUE(line) << "zepo-roomd said nothing";
  const auto colon = line->rfind(':');
  ASSERT_NE(colon, std::string::npos) << *line;
  const auto a = static_cast<uint16_t>(std::stoi(line->substr(colon + 1)));

  NetPlayer owner(a, "owner", 0.2), guest(b, "guest", 0.2);
  inLobby(owner);
  owner.svc.createRoom("DOOMED", randomRoom(4));
  ASSERT_TRUE(pump({&owner}, [&] { return owner.rec.has("joined"); }));
  const std::string key = roomd::Directory::roomKey("v-test", "DOOMED");
  ASSERT_TRUE(redis.exists(key));

  // SIGKILL leaves the node no chance to clean up, so its directory entry has to disappear without
  // its help.
  doomed.kill(SIGKILL);
  const auto killedAt = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump({&owner}, [&] { return owner.rec.has("lost"); }, 5)) << "the client was not told";
  ASSERT_TRUE(pump({}, [&] { return !redis.exists(key); }, 6)) << "the room outlived its node";
  // Measured from the kill, while the 6 seconds above start only once the owner was told. An entry
  // that goes 5.2 seconds after the kill may pass the wait but fails here.
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  EXPECT_LT(took, 5.0);

  // Nobody is sent to the dead node any more.
  inLobby(guest);
  guest.svc.joinRoom("DOOMED");
  ASSERT_TRUE(pump({&guest}, [&] { return guest.rec.has("joinFailed"); }));
}

TEST_F(Cluster, AStoppedNodeLeavesTheDirectoryAtOnce) {
  node();
  NetPlayer owner(nodes[0]->port(), "owner");
  inLobby(owner);
  owner.svc.createRoom("BYE", randomRoom(4));
  ASSERT_TRUE(pump({&owner}, [&] { return owner.rec.has("joined"); }));
  const std::string key = roomd::Directory::roomKey("v-test", "BYE");
  ASSERT_TRUE(redis.exists(key));
  // The keys are checked right after this returns, without polling, so the node must have removed
  // its room and itself before stop comes back.
  nodes[0]->stop(0.5);
  EXPECT_FALSE(redis.exists(key));
  EXPECT_FALSE(redis.exists("zepo:node:" + nodes[0]->nodeId()));
}

TEST_F(Cluster, RoomNamesOfAnyBytesMakeSafeKeys) {
  // The length is given because of the zero byte in the middle: without it the string would end
  // after seven characters.
  const std::string odd("a b\r\n*3\x00:zepo:nodes", 20);
  const std::string key = roomd::Directory::roomKey("v-test", odd);
  // The key may hold only the letters of its prefix, colons and hex digits, so no space, line
  // break or zero byte of the name gets into it.
  EXPECT_EQ(key.find_first_not_of("zepo:rom0123456789abcdef"), std::string::npos) << key;
  const uint16_t a = node(), b = node();
  NetPlayer maker(a, "maker"), joiner(b, "joiner");
  inLobby(maker);
  maker.svc.createRoom(odd, privateRoom(2));
  ASSERT_TRUE(pump({&maker}, [&] { return maker.rec.has("joined"); }));
  inLobby(joiner);
  joiner.svc.joinRoom(odd);
  ASSERT_TRUE(pump({&maker, &joiner}, [&] { return joiner.rec.has("joined"); }));
  EXPECT_EQ(joiner.svc.roomName(), odd);
  // The name itself is kept unchanged in a field. It is read back with its length, so the zero
  // bytes are compared too.
  EXPECT_EQ(redis.field(key, "name"), odd);
}

TEST_F(Cluster, WithRedisGoneANodeKeepsItsRoomsAndRefusesNewNames) {
  const uint16_t a = node();
  NetPlayer maker(a, "maker"), joiner(a, "joiner"), seeker(a, "seeker"), late(a, "late");
  inLobby(maker);
  maker.svc.createRoom("HERE", randomRoom(3));
  ASSERT_TRUE(pump({&maker}, [&] { return maker.rec.has("joined"); }));
  // From here on the test asks Redis nothing more; it judges by the clients alone.
  redis.proc.kill(SIGKILL);

  // Reaching the lobby has to work without Redis; only taking a new name fails.
  inLobby(late);
  late.svc.createRoom("NEW", privateRoom(2));
  ASSERT_TRUE(pump({&late}, [&] { return late.rec.has("createFailed"); }, 5)) << "a name taken without the lobby";
  inLobby(joiner);
  joiner.svc.joinRoom("HERE");
  ASSERT_TRUE(pump({&maker, &joiner}, [&] { return joiner.rec.has("joined"); }, 5));
  inLobby(seeker);
  // The room has three seats, held by maker and joiner so far, so the seeker takes the last one.
  seeker.svc.joinRandomRoom({{"ZEPO", 3}}, 3);
  ASSERT_TRUE(pump({&maker, &seeker}, [&] { return seeker.rec.has("joined"); }, 5)) << "the node's own rooms still count";
  // The maker hears of the seeker in its own time.
  EXPECT_TRUE(pump({&maker, &seeker}, [&] { return maker.svc.members().size() == 3u; }, 5))
      << maker.svc.members().size() << " members";
}

TEST_F(Cluster, ARoomItsMasterClosedIsOfferedByNoNode) {
  const uint16_t a = node(), b = node();
  NetPlayer master(a, "master"), seeker(b, "seeker");
  inLobby(master);
  master.svc.createRoom("KVRoom0.016", randomRoom(4));
  ASSERT_TRUE(pump({&master}, [&] { return master.rec.has("joined"); }));
  master.svc.setRoomOpen(false);
  master.svc.setRoomVisible(false);
  const std::string key = roomd::Directory::roomKey("v-test", "KVRoom0.016");
  // Both changes must have reached Redis before the seeker on b asks, or that node could still
  // offer the room from the old entry.
  ASSERT_TRUE(pump({&master}, [&] { return redis.field(key, "open") == "0" && redis.field(key, "visible") == "0"; }, 3));
  inLobby(seeker);
  seeker.svc.joinRandomRoom(kZepo4, 4);
  // Also waits for "joined", so that a wrong success ends the wait at once and the next check
  // reports it.
  ASSERT_TRUE(pump({&master, &seeker}, [&] { return seeker.rec.has("randomFailed") || seeker.rec.has("joined"); }));
  EXPECT_TRUE(seeker.rec.has("randomFailed"));
  // By name it is found, and refused by its own node: the room is closed.
  seeker.svc.joinRoom("KVRoom0.016");
  ASSERT_TRUE(pump({&master, &seeker}, [&] { return seeker.rec.has("joinFailed") || seeker.rec.has("joined"); }));
  EXPECT_TRUE(seeker.rec.has("joinFailed"));
  EXPECT_EQ(master.svc.members().size(), 1u);
}

TEST_F(Cluster, ACreateTheNodeRefusesGivesTheNameBack) {
  const uint16_t a = node();
  NetPlayer p(a, "p");
  inLobby(p);
  p.svc.createRoom("TAKEN?", privateRoom(0));  // no seats: refused by the node after the claim
  ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("createFailed"); }));
  const std::string key = roomd::Directory::roomKey("v-test", "TAKEN?");
  // Polled, because the client may hear of the refusal before the name is released.
  ASSERT_TRUE(pump({&p}, [&] { return !redis.exists(key); }, 3)) << "the refused room kept its name";
  p.svc.createRoom("TAKEN?", privateRoom(2));
  // The first "createFailed" stays in the record, so only "joined" can tell how this second try
  // went.
  ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("joined"); }));
}

TEST_F(Cluster, ANodeWithoutTheRoomRedirectsAResumeToTheRoomsNode) {
  const uint16_t first = node(), second = node();
  // The first raw client makes the room and the second joins it; each constructor returns once a
  // resume token has arrived or the connection has closed.
  Raw master(first, "kv", true), held(first, "kv", false);
  ASSERT_FALSE(held.token.empty());
  held.cut();
  // Waits until the server has noticed the dead link and holds the seat; only then is there
  // something to resume.
  ASSERT_TRUE(arrives<room::MemberAway>(master.c));
  RawClient elsewhere(second);
  // Sends the token together with the number of counted events received, just as the member itself
  // would, but to the node that does not have the room.
  elsewhere.sendRequest(room::Resume{"kv", held.token, held.received, "v-test"});
  room::Redirect to;
  ASSERT_TRUE(arrives<room::Redirect>(elsewhere, &to));
  EXPECT_EQ(to.room, "kv");
  EXPECT_EQ(to.address, "127.0.0.1:" + std::to_string(first));
  // A raw client does not follow redirects, so the test makes the move itself. The same token must
  // still work: being redirected has not used it up.
  RawClient there(first);
  there.sendRequest(room::Resume{"kv", held.token, held.received, "v-test"});
  EXPECT_TRUE(arrives<room::Resumed>(there));
  // The other member hears of the return, so the held seat was taken up again and not replaced by
  // a new one.
  EXPECT_TRUE(arrives<room::MemberBack>(master.c));
}
