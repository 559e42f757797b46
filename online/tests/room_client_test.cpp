// The client half shared by every transport, fed events straight: what a
// bad server sends that the client must not take.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/RoomClient.h"

namespace zepo {
namespace {

struct Notes : RoomListener {
  std::vector<std::string> seen;
  void onJoinedRoom() override { seen.push_back("joined"); }
  void onConnectionLost(const std::string& c) override { seen.push_back("lost: " + c); }
  void onMemberJoined(const RoomMemberPtr& m) override { seen.push_back("memberJoined " + std::to_string(m->number)); }
  void onServiceNote(const std::string& n) override { seen.push_back("note: " + n); }
};

// Sends nowhere; the test plays the server.
struct BareClient : RoomClient {
  int closed = 0;
  void post(room::Request) override {}
  void closeTransport() override { ++closed; }
};

room::JoinedRoom joined(const std::string& name, int max, std::vector<int> numbers) {
  room::JoinedRoom j;
  j.name = name;
  j.maxPlayers = max;
  j.localNumber = numbers.back();
  j.masterNumber = numbers.front();
  for (int n : numbers) j.members.push_back({n, "m" + std::to_string(n), {}});
  return j;
}

struct ClientFixture : ::testing::Test {
  BareClient c;
  Notes notes;
  void SetUp() override {
    c.setListener(&notes);
    c.connect("v", "me");
    c.receive(room::Connected{});
    c.receive(room::JoinedLobby{});
  }
  bool saw(const std::string& prefix) const {
    for (auto& s : notes.seen)
      if (s.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST_F(ClientFixture, AJoinedRoomNeverAskedForIsSetAside) {
  c.receive(joined("KVRoom1", 4, {1, 2}));
  EXPECT_FALSE(c.inRoom());
  EXPECT_TRUE(saw("note: ignored joined room KVRoom1: not asked for"));
  // Asked for one room by name, told of another.
  c.joinRoom("07393");
  c.receive(joined("99999", 3, {1, 2}));
  EXPECT_FALSE(c.inRoom());
  c.receive(joined("07393", 3, {1, 2}));
  EXPECT_TRUE(c.inRoom());
  // And a second one while in the first.
  c.receive(joined("07393", 3, {1, 2, 3}));
  EXPECT_EQ(c.members().size(), 2u);
  EXPECT_EQ(std::count(notes.seen.begin(), notes.seen.end(), "joined"), 1);
}

struct BadRoom {
  const char* what;
  room::JoinedRoom room;
  std::vector<room::MemberRecord> joins;
  const char* fault;
};

struct BadRooms : ClientFixture, ::testing::WithParamInterface<BadRoom> {};

TEST_P(BadRooms, AreTheServersFaultAndEndTheConnection) {
  const BadRoom& b = GetParam();
  c.joinRandomRoom({}, 4);
  c.receive(b.room);
  for (auto& m : b.joins) c.receive(room::MemberJoined{m});
  EXPECT_TRUE(saw(std::string("lost: protocol fault of the server: ") + b.fault)) << b.what;
  EXPECT_FALSE(c.isConnected()) << b.what;
  EXPECT_EQ(c.closed, 1) << b.what;
  EXPECT_LE(c.members().size(), 4u) << b.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRooms,
    ::testing::Values(BadRoom{"a join past the maximum", joined("r", 3, {1, 2}), {{3, "c", {}}, {4, "d", {}}},
                              "a member joined a full room of 3"},
                      BadRoom{"a member number twice", joined("r", 4, {1, 2}), {{2, "again", {}}},
                              "member 2 joined twice"},
                      BadRoom{"a room over its own maximum", joined("r", 2, {1, 2, 3}), {}, "a room of 3 members"},
                      BadRoom{"a room twice one member", joined("r", 4, {1, 1, 2}), {}, "member 1 twice"},
                      BadRoom{"a room beyond any the game makes", joined("r", 100000, {1, 2}), {},
                              "a room of 2 members, at most 100000"}));

// A server from before join-or-create refuses the request outright: the
// client asks it only a plain random join, and the game makes the room on
// the failure as it always did.
TEST(RoomClientJoinOrCreate, AsksOnlyAServerThatSaysItCan) {
  struct Recording : RoomClient {
    std::vector<room::Request> posted;
    void post(room::Request r) override { posted.push_back(std::move(r)); }
  };
  struct Heard : RoomListener {
    int randomFailed = 0;
    void onJoinRandomFailed(const std::string&) override { ++randomFailed; }
  };
  for (bool serverCan : {false, true}) {
    SCOPED_TRACE(serverCan ? "new server" : "old server");
    Recording c;
    Heard heard;
    c.setListener(&heard);
    c.connect("v", "me");
    c.receive(room::Connected{serverCan});
    c.receive(room::JoinedLobby{});
    c.posted.clear();
    c.joinRandomOrCreateRoom({{"ZEPO", 2}}, 2, "KVRoom1", {});
    ASSERT_EQ(c.posted.size(), 1u);
    const auto* j = std::get_if<room::JoinRandom>(&c.posted[0]);
    ASSERT_TRUE(j);
    EXPECT_EQ(j->orCreate.has_value(), serverCan);
    if (serverCan) {
      // The room made under the asked name is ours, as master.
      c.receive(joined("KVRoom1", 2, {1}));
      EXPECT_TRUE(c.inRoom());
      EXPECT_TRUE(c.isMasterClient());
    } else {
      c.receive(room::JoinFailed{room::JoinKind::Random, "no open room matches"});
      EXPECT_EQ(heard.randomFailed, 1);
    }
  }
}

// A client whose transport can open again (the network's): it asks for
// resume tokens and resumes a dropped link. The test plays the server.
struct ResumingClient : RoomClient {
  int closed = 0, reopened = 0;
  std::vector<room::Request> posted;
  void post(room::Request r) override { posted.push_back(std::move(r)); }
  void closeTransport() override { ++closed; }
  bool canReopen() const override { return true; }
  bool reopenTransport() override {
    ++reopened;
    return true;
  }
};

struct Story : Notes {
  int reconnecting = 0, reconnected = 0, left = 0, failed = 0;
  void onReconnecting() override { ++reconnecting; }
  void onReconnected() override { ++reconnected; }
  void onLeftRoom() override { ++left; }
  void onFailedToConnect(const std::string& c) override {
    ++failed;
    seen.push_back("failed: " + c);
  }
};

// In room "r" as member 2 with a token; 3 events counted (connected, lobby, room).
struct Session {
  ResumingClient c;
  Story story;
  const std::string token = std::string(48, 'a');
  double now = 0;
  Session() { start(); }
  void start() {
    c.setListener(&story);
    c.connect("v", "me");
    c.receive(room::Connected{});
    c.receive(room::JoinedLobby{});
    c.joinRandomRoom({}, 4);
    c.receive(joined("r", 4, {1, 2}));
    c.receive(room::ResumeToken{token});
  }
  void step(double seconds) {
    for (double end = now + seconds; now < end;) c.tick(now += 0.25);
  }
  void dropAndResume(int64_t claimedSent) {
    c.transportLost("cut");
    ASSERT_EQ(story.reconnecting, 1);
    c.receive(room::Resumed{std::string(48, 'b'), 0, claimedSent});
  }
  bool lost() const {
    for (auto& s : story.seen)
      if (s.rfind("lost: ", 0) == 0) return true;
    return false;
  }
  size_t lostCount() const {
    return static_cast<size_t>(std::count_if(story.seen.begin(), story.seen.end(),
                                             [](const std::string& s) { return s.rfind("lost: ", 0) == 0; }));
  }
  static room::MessageReceived chat(int i) {
    return room::MessageReceived{1, std::make_shared<room::MessagePayload>(room::MessagePayload{
                                        "onReceivedChatMessge", {std::string("x"), std::to_string(i), int32_t{1}}})};
  }
};

struct InRoom : ::testing::Test, Session {};

// The server keeps 512 events for a member: a resume claims no more missed
// than that, and no fewer than the client already has.
TEST_F(InRoom, AResumeClaimingMoreMissedEventsThanTheServerKeepsIsItsFault) {
  struct Case {
    int64_t missed;
    bool fault;
  };
  for (const Case& k : {Case{0, false}, Case{512, false}, Case{513, true}, Case{100000, true},
                        Case{int64_t{1} << 53, true}, Case{-1, true}}) {
    Session t;
    t.dropAndResume(3 + k.missed);
    EXPECT_EQ(t.lost(), k.fault) << k.missed;
    EXPECT_EQ(t.c.reconnecting(), false) << k.missed;
    if (k.fault) {
      EXPECT_FALSE(t.c.isConnected()) << k.missed;
      EXPECT_EQ(t.c.reopened, 1) << k.missed << ": no second resume";
      continue;
    }
    for (int i = 0; i < k.missed; ++i) t.c.receive(chat(i));
    EXPECT_EQ(t.story.reconnected, 1) << k.missed << ": current once every missed event is in";
    EXPECT_TRUE(t.c.isConnected());
  }
}

TEST_F(InRoom, MissedEventsThatNeverComeEndTheConnectionAfterAWhile) {
  dropAndResume(3 + 40);
  for (int i = 0; i < 39; ++i) c.receive(chat(i));  // one short, for ever
  step(RoomClient::kCatchUpSeconds - 1);
  EXPECT_FALSE(lost()) << "the missed events may still be on their way";
  EXPECT_EQ(story.reconnected, 0);
  step(2);
  EXPECT_TRUE(lost());
  EXPECT_FALSE(c.isConnected());
  EXPECT_EQ(c.reopened, 1);
  step(5);
  EXPECT_EQ(lostCount(), 1u) << "said once";
}

TEST_F(InRoom, AResumeThatCompletesInTimeKeepsTheConnection) {
  dropAndResume(3 + 3);
  step(1);
  for (int i = 0; i < 3; ++i) c.receive(chat(i));
  step(RoomClient::kCatchUpSeconds * 2);
  EXPECT_FALSE(lost());
  EXPECT_EQ(story.reconnected, 1);
  EXPECT_TRUE(c.isConnected());
}

TEST_F(InRoom, AProtocolFaultInARoomIsALostConnectionTokenOrNot) {
  c.receive(room::MemberJoined{{2, "me again", {}}});
  EXPECT_TRUE(lost());
  EXPECT_EQ(c.reopened, 0) << "no resume into a server at fault";
  EXPECT_EQ(story.reconnecting, 0);
  EXPECT_EQ(c.closed, 1);
  EXPECT_FALSE(c.isConnected());
}

TEST_F(InRoom, AFaultOfTheLinkItselfIsFinalToo) {
  // What the transport reports of a server at fault (a frame it cannot
  // read, more events than the game takes in) comes as final.
  c.transportLost("protocol fault of the server: it sends more than the game can take in", true);
  EXPECT_TRUE(lost());
  EXPECT_EQ(c.reopened, 0);
  // A link that merely dropped is resumed.
  Session t;
  t.c.transportLost("missed 5 heartbeats");
  EXPECT_EQ(t.c.reopened, 1);
  EXPECT_FALSE(t.lost());
}

TEST_F(InRoom, ADisconnectedNotAskedForIsALostConnection) {
  struct Case {
    const char* what;
    std::function<void(Session&)> before;
    bool told;
  };
  const std::vector<Case> cases = {
      {"in a room", [](Session&) {}, true},
      {"while catching up after a resume", [](Session& t) { t.dropAndResume(3 + 10); }, true},
      {"after asking to disconnect", [](Session& t) { t.c.disconnect(); }, false},
  };
  for (auto& k : cases) {
    Session t;
    k.before(t);
    t.c.receive(room::Disconnected{});
    EXPECT_EQ(t.lost(), k.told) << k.what;
    EXPECT_FALSE(t.c.isConnected()) << k.what;
    EXPECT_FALSE(t.c.isActive()) << k.what;
    EXPECT_EQ(t.c.reopened, k.what == std::string("while catching up after a resume") ? 1 : 0) << k.what;
  }
  // Before the lobby: a failed connect, as a refusal would be.
  ResumingClient fresh;
  Story s;
  fresh.setListener(&s);
  fresh.connect("v", "me");
  fresh.receive(room::Disconnected{});
  EXPECT_EQ(s.failed, 1);
  EXPECT_FALSE(fresh.isActive());
}

}  // namespace
}  // namespace zepo
