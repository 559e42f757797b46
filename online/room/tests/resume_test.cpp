#include <gtest/gtest.h>

#include "online/room/Overload.h"
#include "online/room/Rooms.h"
#include "online/room/tests/EventsOf.h"

namespace zepo::room {
namespace {

// Resumable members: 1 made room "r" and 2 joined it; 3 is alone in "s".
struct Two {
  Rooms rooms;
  Outbox out;
  std::string token1, token2, token3;

  Outbox& run(ClientId c, Request r) {
    out.clear();
    rooms.handle(c, std::move(r), out);
    return out;
  }
  // EnableResume goes before the join because the token is read from the join's own events; run()
  // has already cleared those of the earlier requests. Gives an empty string when the join brought
  // no token.
  std::string enter(ClientId c, Request join) {
    run(c, Connect{"v", "n" + std::to_string(c)});
    run(c, EnableResume{});
    run(c, std::move(join));
    auto t = eventsOf<ResumeToken>(out, c);
    return t.empty() ? "" : t[0].token;
  }
  void setUp() {
    token1 = enter(1, CreateRoom{"r", {}});
    token2 = enter(2, JoinRoom{"r"});
    token3 = enter(3, CreateRoom{"s", {}});
  }
  void hold(ClientId c) {
    out.clear();
    rooms.hold(c, out);
  }
};

// Two stays apart from the gtest base so that a test can also build fresh copies of the same
// scene.
struct Held : Two, ::testing::Test {
  void SetUp() override { setUp(); }
};

TEST_F(Held, TokensAreLongRandomAndOnlyForTheResumable) {
  EXPECT_EQ(token2.size(), 48u);  // 64 bits of membership number, 128 of secret
  // The first 16 characters are the membership number, which differs anyway, so only the secrets
  // are compared.
  EXPECT_NE(token1.substr(16), token2.substr(16));
  run(4, Connect{"v", "plain"});
  run(4, JoinRoom{"r"});
  EXPECT_TRUE(eventsOf<ResumeToken>(out, 4).empty());
  out.clear();
  rooms.hold(4, out);  // not resumable: gone as today
  EXPECT_FALSE(rooms.isConnected(4));
  EXPECT_EQ(eventsOf<MemberLeft>(out, 1).size(), 1u);
}

TEST_F(Held, AHeldMemberMissesNothingAndComesBackOnANewConnection) {
  hold(2);
  EXPECT_EQ(eventsOf<MemberAway>(out, 1).size(), 1u);
  run(1, SendMessage{"m1", {}, Target::Others, 0});
  run(1, SendMessage{"m2", {}, Target::All, 0});
  EXPECT_TRUE(eventsOf<MessageReceived>(out, 2).empty());  // kept, not sent
  EXPECT_EQ(rooms.keptEvents(2), 3u);  // its JoinedRoom (not acked yet) and the two
  // The 3 counts events received, so JoinedRoom is not replayed and just the two messages follow.
  run(20, Resume{"r", token2, 3, "v"});  // Connected, JoinedLobby and JoinedRoom came through
  auto r = eventsOf<Resumed>(out, 20);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_NE(r[0].token, token2);
  auto m = eventsOf<MessageReceived>(out, 20);
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].payload->name, "m1");
  EXPECT_EQ(m[1].payload->name, "m2");
  EXPECT_EQ(eventsOf<MemberBack>(out, 1).size(), 1u);
  EXPECT_FALSE(rooms.isConnected(2));
  // Member number 2 now leads to client 20: the number outlives the connection.
  run(1, SendMessage{"m3", {}, Target::Member, 2});
  EXPECT_EQ(eventsOf<MessageReceived>(out, 20).size(), 1u);
}

TEST_F(Held, RefusedResumesCloseOnlyThatConnection) {
  std::string wrong = token2;
  wrong.back() = wrong.back() == '0' ? '1' : '0';
  struct Case {
    const char* what;
    std::function<std::string(Two&)> prepare;  // returns the token to try, room "r"
    std::string version = "v";
  };
  const std::vector<Case> cases = {
      {"a wrong secret", [&](Two&) { return wrong; }},
      // Room "r" of another version is another room, as at connect.
      {"its own token under another version", [](Two& t) { return t.token2; }, "v9"},
      {"its own token under a bad version string", [](Two& t) { return t.token2; }, ""},
      {"no token at all", [](Two&) { return std::string("zz"); }},
      {"another room's token", [](Two& t) {
         t.hold(3);
         return t.token3;
       }},
      {"a stale token", [](Two& t) {
         t.run(30, Resume{"r", t.token2, 0, "v"});
         t.hold(30);
         return t.token2;
       }},
      {"a second resume with the same token", [](Two& t) {
         t.run(30, Resume{"r", t.token2, 0, "v"});
         return t.token2;
       }},
      {"after the departure", [](Two& t) {
         t.out.clear();
         t.rooms.drop(2, t.out);
         return t.token2;
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Two t;
    t.setUp();
    t.hold(2);
    const std::string token = c.prepare(t);
    const size_t members = t.rooms.room("v", "r")->members.size();
    t.run(99, Resume{"r", token, 0, c.version});
    EXPECT_EQ(eventsOf<ConnectRefused>(t.out, 99).size(), 1u);
    EXPECT_EQ(t.out.size(), 1u);  // no one else hears of it
    EXPECT_FALSE(t.rooms.isConnected(99));
    EXPECT_EQ(t.rooms.room("v", "r")->members.size(), members);
  }
  // The held member is not disturbed by a wrong token: its own still works.
  Two t;
  t.setUp();
  t.hold(2);
  t.run(99, Resume{"r", wrong, 0, "v"});
  t.run(98, Resume{"r", t.token2, 0, "v"});
  EXPECT_EQ(eventsOf<Resumed>(t.out, 98).size(), 1u);
}

// The server has not noticed the old link die (no close came): the
// current token takes the membership over, the old connection is told to
// close, and the others hear nothing.
TEST_F(Held, ACurrentTokenTakesALiveMembershipOver) {
  run(1, SendMessage{"m1", {}, Target::Others, 0});
  run(20, Resume{"r", token2, 3, "v"});  // m1 has not come through
  ASSERT_EQ(eventsOf<Resumed>(out, 20).size(), 1u);
  EXPECT_EQ(eventsOf<Disconnected>(out, 2).size(), 1u);
  EXPECT_TRUE(eventsOf<MemberBack>(out, 1).empty());
  EXPECT_TRUE(eventsOf<MemberAway>(out, 1).empty());
  auto m = eventsOf<MessageReceived>(out, 20);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].payload->name, "m1");
  EXPECT_FALSE(rooms.isConnected(2));
  out.clear();
  rooms.hold(2, out);  // the old connection's close comes late: nothing happens
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(rooms.room("v", "r")->members.size(), 2u);
}

TEST_F(Held, PastTheCapAHeldMemberDepartsAndALiveOneCannotResumeWhatItForgot) {
  Limits small;
  small.maxKeptEvents = 4;
  Rooms tight(small);
  auto go = [&](ClientId c, Request r) {
    out.clear();
    tight.handle(c, std::move(r), out);
  };
  for (ClientId c : {1, 2}) {
    go(c, Connect{"v", "n"});
    go(c, EnableResume{});
  }
  go(1, CreateRoom{"r", {}});
  go(2, JoinRoom{"r"});
  const std::string token = eventsOf<ResumeToken>(out, 2).at(0).token;
  out.clear();
  tight.hold(2, out);
  // Six messages exceed the cap of 4 whatever was kept before, so the held member departs partway
  // through.
  for (int i = 0; i < 6; ++i) go(1, SendMessage{"m", {}, Target::Others, 0});
  EXPECT_FALSE(tight.isConnected(2));
  EXPECT_EQ(tight.room("v", "r")->members, std::vector<int32_t>{1});

  // Member 1 is live and never acks: its oldest are let go, and a resume
  // that needs them is a departure.
  go(3, Connect{"v", "n"});
  go(3, EnableResume{});
  go(3, JoinRoom{"r"});
  const std::string token3 = eventsOf<ResumeToken>(out, 3).at(0).token;
  for (int i = 0; i < 6; ++i) go(1, SendMessage{"m", {}, Target::Others, 0});
  out.clear();
  tight.hold(3, out);
  // Having received 3, it needs the six messages from the first on, but at most 4 events are still
  // kept.
  go(30, Resume{"r", token3, 3, "v"});  // it got its join, then the link went
  EXPECT_EQ(eventsOf<ConnectRefused>(out, 30).size(), 1u);
  EXPECT_EQ(eventsOf<MemberLeft>(out, 1).size(), 1u);
  EXPECT_FALSE(tight.isConnected(3));
  EXPECT_FALSE(token.empty());
}

TEST_F(Held, AcksComeOnlyWhenTheCountChanged) {
  out.clear();
  rooms.acks(out);
  EXPECT_EQ(eventsOf<Acked>(out, 2).size(), 1u);
  out.clear();
  rooms.acks(out);
  EXPECT_TRUE(eventsOf<Acked>(out, 2).empty());
  run(2, SendMessage{"m", {}, Target::Others, 0});
  out.clear();
  rooms.acks(out);
  ASSERT_EQ(eventsOf<Acked>(out, 2).size(), 1u);
  // Connect and EnableResume are not in this count.
  EXPECT_EQ(eventsOf<Acked>(out, 2)[0].received, 2);  // the join, the message
  const size_t kept = rooms.keptEvents(1);
  // A count far beyond what was sent simply releases everything kept.
  run(1, Ack{100000});
  EXPECT_LT(rooms.keptEvents(1), kept);
  EXPECT_EQ(rooms.keptEvents(1), 0u);
}

}  // namespace
}  // namespace zepo::room

namespace zepo::room {
namespace {

// A member who joins while another's link is away hears of it as those
// already there did: after its JoinedRoom, before what the room buffered.
TEST_F(Held, ALaterJoinerLearnsWhoIsAway) {
  run(1, SendMessage{"kept", {}, Target::OthersBuffered, 0});
  hold(2);
  run(4, Connect{"v", "late"});
  run(4, JoinRoom{"r"});
  std::vector<std::string> seen;
  for (auto& d : out)
    if (d.to == 4)
      seen.push_back(std::visit(Overload{[](const JoinedRoom&) { return std::string("joined"); },
                                         [](const MemberAway& a) { return "away " + std::to_string(a.number); },
                                         [](const MessageReceived& m) { return m.payload->name; },
                                         [](const auto&) { return std::string("other"); }},
                                d.event));
  EXPECT_EQ(seen, (std::vector<std::string>{"joined", "away 2", "kept"}));
  // Back again: the late joiner hears it like everyone else.
  run(20, Resume{"r", token2, 3, "v"});
  EXPECT_EQ(eventsOf<MemberBack>(out, 4).size(), 1u);
  run(5, Connect{"v", "later"});
  run(5, JoinRoom{"r"});
  EXPECT_TRUE(eventsOf<MemberAway>(out, 5).empty()) << "nobody is away now";
}

}  // namespace
}  // namespace zepo::room
