// The client half shared by every transport, fed events straight: what a
// bad server sends that the client must not take.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace zepo
