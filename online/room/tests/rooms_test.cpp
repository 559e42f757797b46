/*
 * These GoogleTest cases drive a Rooms object directly: a request for a client id goes in through
 * handle, and the resulting events land in an Outbox, each addressed to one client. The fixture
 * keeps one Rooms and one Outbox per test, and its helpers build on each other, from sending a
 * single request up to connecting, creating and joining. Checks then pick out one client's events
 * by type or by order, or ask the Rooms object about its state. A client has to connect before it
 * can do anything else, so the helpers keep to that order.
 */
#include <gtest/gtest.h>

#include "online/room/Rooms.h"
#include "online/room/tests/EventsOf.h"

namespace zepo::room {
namespace {

// Names the kind of each event for one client, for order checks.
std::vector<std::string> kinds(const Outbox& out, ClientId to) {
  // Indexed by the event variant's index(), so the names must stand in the same order as its
  // alternatives. The lookup is unchecked: kinds() is meant for events among these thirteen.
  static const char* names[] = {"Connected", "ConnectRefused", "JoinedLobby", "JoinedRoom", "JoinFailed",
                                "MemberJoined", "MemberLeft", "MemberPropertiesChanged", "RoomFlagsChanged",
                                "MessageReceived", "LeftRoom", "Disconnected", "Error"};
  std::vector<std::string> r;
  for (auto& d : out)
    if (d.to == to) r.push_back(names[d.event.index()]);
  return r;
}

// Options for a room that random matching can find. The seat count serves both as the maximum and
// as the value of "ZEPO", and the key is also listed in lobbyKeys, since a property that is
// carried but not listed does not match.
RoomOptions randomRoom(int seats) {
  RoomOptions o;
  o.maxPlayers = seats;
  o.properties = {{"ZEPO", seats}};
  o.lobbyKeys = {"ZEPO"};
  return o;
}

struct RoomsTest : ::testing::Test {
  Rooms rooms;
  Outbox out;

  // Clears the shared outbox first, so checks after a call see the events of that one request
  // only. The returned reference is to that same outbox, and the next run wipes it; copy out what
  // must outlive it.
  Outbox& run(ClientId c, Request r) {
    out.clear();
    rooms.handle(c, std::move(r), out);
    return out;
  }
  // The default version is the one the tests later pass to rooms.room(). A failed ASSERT here
  // leaves this helper only, not the calling test.
  void connect(ClientId c, const std::string& version = "v2.3") {
    run(c, Connect{version, "n" + std::to_string(c)});
    ASSERT_EQ(kinds(out, c), (std::vector<std::string>{"Connected", "JoinedLobby"}));
  }
  // Connects `c` and makes it create `name`; it becomes member 1.
  void create(ClientId c, const std::string& name, RoomOptions o = randomRoom(4)) {
    // Connecting asserts a fresh Connected event, so `c` must not be connected already. On return,
    // out holds the events of the creation, not of the connect.
    connect(c);
    run(c, CreateRoom{name, std::move(o)});
    auto j = eventsOf<JoinedRoom>(out, c);
    ASSERT_EQ(j.size(), 1u);
    ASSERT_EQ(j[0].localNumber, 1);
    ASSERT_EQ(j[0].masterNumber, 1);
  }
  // Gives the member number, or 0 when the join failed; 0 is free for that because numbering
  // starts at 1. It connects only when needed, so a client that left a room can come back through
  // it. The join's events stay in out for further checks.
  int joinByName(ClientId c, const std::string& name) {
    if (!rooms.isConnected(c)) connect(c);
    run(c, JoinRoom{name});
    auto j = eventsOf<JoinedRoom>(out, c);
    return j.empty() ? 0 : j[0].localNumber;
  }
  // `member` matters for Target::Member; the other targets are sent with 0.
  void send(ClientId c, std::string name, Target t = Target::All, int member = 0, Args args = {}) {
    run(c, SendMessage{std::move(name), std::move(args), t, member});
  }
  static std::vector<std::string> messageNames(const Outbox& o, ClientId to) {
    std::vector<std::string> r;
    for (auto& m : eventsOf<MessageReceived>(o, to)) r.push_back(m.payload->name);
    return r;
  }
};

TEST_F(RoomsTest, VersionsAreSeparateLobbies) {
  create(1, "room");
  connect(2, "v5.98");
  run(2, JoinRoom{"room"});
  // Both ways in miss the room: by name, and by a property and seat count that would match it
  // within one version.
  EXPECT_EQ(eventsOf<JoinFailed>(out, 2).size(), 1u);
  run(2, JoinRandom{{{"ZEPO", 4}}, 4});
  EXPECT_EQ(eventsOf<JoinFailed>(out, 2).size(), 1u);
  // The same name is free in the other lobby.
  run(2, CreateRoom{"room", randomRoom(4)});
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 2).size(), 1u);
  // roomCount() adds up the rooms of both versions.
  EXPECT_EQ(rooms.roomCount(), 2u);
}

// A plain TEST rather than the fixture, because Rooms needs its own limits here.
TEST(RoomsGate, AcceptedVersionsBadStringsAndNicknamesAreRefusedWithAReason) {
  Rooms rooms(Limits{.acceptedVersions = {"v2.3"}});
  // A version not on the list, an empty one and one of 33 characters.
  for (std::string v : {std::string("v5.98"), std::string(), std::string(33, 'v')}) {
    auto out = rooms.handle(7, Connect{v, "x"});
    auto r = eventsOf<ConnectRefused>(out, 7);
    ASSERT_EQ(r.size(), 1u) << v;
    EXPECT_FALSE(r[0].reason.empty());
    EXPECT_FALSE(rooms.isConnected(7));
  }
  for (std::string nick : {std::string(), std::string(65, 'n')}) {
    auto r = eventsOf<ConnectRefused>(rooms.handle(7, Connect{"v2.3", nick}), 7);
    ASSERT_EQ(r.size(), 1u) << "nickname of " << nick.size() << " bytes";
    // The version is an accepted one, so the refusal has to come from the nickname, and its reason
    // must say so.
    EXPECT_NE(r[0].reason.find("nickname"), std::string::npos) << r[0].reason;
    EXPECT_FALSE(rooms.isConnected(7));
  }
  EXPECT_EQ(eventsOf<Connected>(rooms.handle(7, Connect{"v2.3", "x"}), 7).size(), 1u);
  // Connecting twice gives Error, not ConnectRefused. Client 7 could be reused up to here because
  // a refused connect leaves it unconnected.
  EXPECT_EQ(eventsOf<Error>(rooms.handle(7, Connect{"v2.3", "x"}), 7).size(), 1u);
}

TEST_F(RoomsTest, RequestsBeforeConnectingAreRefused) {
  // Even a join is answered with Error here; JoinFailed is for clients that are connected.
  for (Request r : {Request{JoinRoom{"a"}}, Request{LeaveRoom{}}, Request{SendMessage{"m", {}, Target::All, 0}}}) {
    run(9, r);
    EXPECT_EQ(kinds(out, 9), std::vector<std::string>{"Error"});
  }
  EXPECT_FALSE(rooms.isConnected(9));
}

TEST_F(RoomsTest, NumbersRiseAndAreNeverReused) {
  create(1, "r", randomRoom(3));
  EXPECT_EQ(joinByName(2, "r"), 2);
  EXPECT_EQ(joinByName(3, "r"), 3);
  run(2, LeaveRoom{});
  EXPECT_EQ(joinByName(4, "r"), 4);
  run(3, LeaveRoom{});
  run(2, JoinRoom{"r"});
  // Client 2 was number 2 before. Numbers 1 to 4 have been given out, so it returns as 5, though 2
  // and 3 are vacant.
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 2).at(0).localNumber, 5);
  EXPECT_EQ(rooms.room("v2.3", "r")->members, (std::vector<int32_t>{1, 4, 5}));
}

TEST_F(RoomsTest, JoinerSeesEveryoneAndOthersSeeTheJoiner) {
  create(1, "r");
  joinByName(2, "r");
  run(3, Connect{"v2.3", "carol"});
  // Set while still in the lobby; the properties have to travel with the client into the room and
  // show in MemberJoined.
  run(3, SetMemberProperties{{{"isRealPlayer", true}}});
  run(3, JoinRoom{"r"});
  auto j = eventsOf<JoinedRoom>(out, 3).at(0);
  ASSERT_EQ(j.members.size(), 3u);
  // The list includes the joiner itself, in last place.
  EXPECT_EQ(j.members[2].nickname, "carol");
  EXPECT_EQ(j.masterNumber, 1);
  for (ClientId c : {1, 2}) {
    auto m = eventsOf<MemberJoined>(out, c);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].member.number, 3);
    EXPECT_EQ(m[0].member.properties.at("isRealPlayer"), PropValue(true));
  }
}

TEST_F(RoomsTest, MasterPassesToLowestRemainingBeforeTheDepartureIsTold) {
  create(1, "r");
  joinByName(2, "r");
  joinByName(3, "r");
  joinByName(4, "r");
  run(3, LeaveRoom{});  // not the master: nothing passes
  EXPECT_EQ(eventsOf<MemberLeft>(out, 2).at(0).masterNumber, 1);
  run(1, LeaveRoom{});
  EXPECT_EQ(kinds(out, 1), std::vector<std::string>{"LeftRoom"});
  // Client 3 has already gone. Client ids equal member numbers in this room because the clients
  // joined in order.
  for (ClientId c : {2, 4}) {
    auto left = eventsOf<MemberLeft>(out, c);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].number, 1);
    // The departure already names the new master, 2, so nobody is left with a master who is gone.
    EXPECT_EQ(left[0].masterNumber, 2);
  }
  EXPECT_EQ(rooms.room("v2.3", "r")->master, 2);
  // The new master holds the master's rights.
  run(2, SetRoomFlags{false, std::nullopt});
  EXPECT_EQ(eventsOf<RoomFlagsChanged>(out, 4).size(), 1u);
}

TEST_F(RoomsTest, FlagsAreTheMastersAlone) {
  create(1, "r");
  joinByName(2, "r");
  run(2, SetRoomFlags{false, false});
  EXPECT_EQ(kinds(out, 2), std::vector<std::string>{"Error"});
  EXPECT_TRUE(rooms.room("v2.3", "r")->open);
  run(1, SetRoomFlags{false, false});
  // The master hears of its own change too.
  for (ClientId c : {1, 2}) EXPECT_EQ(eventsOf<RoomFlagsChanged>(out, c).size(), 1u);
  EXPECT_FALSE(rooms.room("v2.3", "r")->open);
  EXPECT_FALSE(rooms.room("v2.3", "r")->visible);
}

TEST_F(RoomsTest, JoinRandomTakesOnlyOpenVisibleNotFullMatchingRoomsOldestFirst) {
  create(1, "two-a", randomRoom(2));
  create(2, "four", randomRoom(4));
  create(3, "two-b", randomRoom(2));
  // Starts as a matching two-seat room, then loses both the property and its listing.
  auto priv = randomRoom(2);
  priv.properties.clear();
  priv.lobbyKeys.clear();
  create(4, "private", priv);
  auto unlisted = randomRoom(2);
  unlisted.lobbyKeys.clear();  // carries the property but does not list it
  create(5, "unlisted", unlisted);

  struct Case {
    const char* what;
    Properties expected;
    int max;
    const char* room;  // "" : fails
  };
  // The third case shows that both conditions must hold: "two-a" matches the property 2, but its
  // maximum is 2 and not 4, so nothing is found.
  const Case cases[] = {
      {"oldest two-seat room", {{"ZEPO", 2}}, 2, "two-a"},
      {"four-seat seeker", {{"ZEPO", 4}}, 4, "four"},
      {"property of two but maximum four", {{"ZEPO", 2}}, 4, ""},
      {"three-seat seeker", {{"ZEPO", 3}}, 3, ""},
  };
  ClientId id = 10;
  for (auto& c : cases) {
    connect(id);
    run(id, JoinRandom{c.expected, c.max});
    auto j = eventsOf<JoinedRoom>(out, id);
    // Made a string first, because comparing the pointer with "" would not compare the text.
    if (std::string(c.room).empty()) {
      EXPECT_TRUE(j.empty()) << c.what;
      EXPECT_EQ(eventsOf<JoinFailed>(out, id).size(), 1u) << c.what;
    } else {
      ASSERT_EQ(j.size(), 1u) << c.what;
      EXPECT_EQ(j[0].name, c.room) << c.what;
      // Frees the seat again; the steps after the loop count on "two-a" and "two-b" having one
      // member each.
      run(id, LeaveRoom{});
    }
    ++id;
  }
  // Closed, invisible and full rooms are passed over.
  run(1, SetRoomFlags{false, std::nullopt});
  connect(20);
  run(20, JoinRandom{{{"ZEPO", 2}}, 2});
  // "two-a" is older but closed, so the seeker gets "two-b" and takes its second and last seat.
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 20).at(0).name, "two-b");  // now full
  run(3, SetRoomFlags{true, false});
  // Reopens "two-a" but hides it, so being invisible is now the one thing that keeps it from
  // matching.
  run(1, SetRoomFlags{true, false});
  connect(21);
  run(21, JoinRandom{{{"ZEPO", 2}}, 2});
  EXPECT_EQ(eventsOf<JoinFailed>(out, 21).size(), 1u);
}

TEST_F(RoomsTest, ARandomJoinThatFindsNoneMakesItsRoomAndTheNextSeekerFindsIt) {
  // The third field of JoinRandom is the room to create when no match is found, so one request
  // either joins or creates.
  const auto seekOrMake = [&](ClientId c, const std::string& name, int seats) {
    connect(c);
    run(c, JoinRandom{{{"ZEPO", seats}}, seats, CreateRoom{name, randomRoom(seats)}});
  };
  seekOrMake(1, "a", 2);
  auto made = eventsOf<JoinedRoom>(out, 1);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made[0].name, "a");
  EXPECT_EQ(made[0].masterNumber, 1);
  EXPECT_EQ(made[0].localNumber, 1);
  // The next seeker, whatever name it would have made, enters the first room.
  seekOrMake(2, "b", 2);
  auto joined = eventsOf<JoinedRoom>(out, 2);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].name, "a");
  EXPECT_EQ(joined[0].localNumber, 2);
  EXPECT_EQ(eventsOf<MemberJoined>(out, 1).size(), 1u);
  // The fallback is dropped once a match is found: no room "b" comes into being.
  EXPECT_FALSE(rooms.room("v2.3", "b"));
  // Full now: a third makes its own; a four-seat seeker never enters a two-seat room.
  seekOrMake(3, "c", 2);
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 3).at(0).name, "c");
  seekOrMake(4, "d", 4);
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 4).at(0).name, "d");
  // A name in use with nothing to join fails as a create would.
  run(3, SetRoomFlags{false, std::nullopt});
  // "c" is closed, so the search passes it over, and the fallback then collides with its name. The
  // failure is therefore of kind Create.
  seekOrMake(5, "c", 2);
  auto failed = eventsOf<JoinFailed>(out, 5);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].kind, JoinKind::Create);
  // The rooms are "a", "c" and "d"; the failed attempt added none.
  EXPECT_EQ(rooms.roomCount(), 3u);
}

TEST_F(RoomsTest, JoinByNameFailsForMissingFullOrClosedRooms) {
  create(1, "full", randomRoom(2));
  joinByName(2, "full");
  create(3, "closed");
  // nullopt leaves a flag as it is: this room is closed but still visible.
  run(3, SetRoomFlags{false, std::nullopt});
  create(4, "hidden");
  run(4, SetRoomFlags{std::nullopt, false});
  for (const char* name : {"missing", "full", "closed"}) {
    EXPECT_EQ(joinByName(10, name), 0) << name;
    EXPECT_EQ(eventsOf<JoinFailed>(out, 10).at(0).kind, JoinKind::ByName);
  }
  EXPECT_EQ(joinByName(10, "hidden"), 2);  // invisible rooms are still found by name
}

TEST_F(RoomsTest, NamesAreUniqueAmongLiveRoomsAndFreedWhenTheLastMemberLeaves) {
  create(1, "r");
  connect(2);
  run(2, CreateRoom{"r", randomRoom(4)});
  auto f = eventsOf<JoinFailed>(out, 2);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].kind, JoinKind::Create);
  run(1, LeaveRoom{});
  // The room ends with its last member, and that is what frees the name for client 2.
  EXPECT_EQ(rooms.roomCount(), 0u);
  EXPECT_FALSE(rooms.room("v2.3", "r"));
  run(2, CreateRoom{"r", randomRoom(4)});
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 2).size(), 1u);
}

TEST_F(RoomsTest, TargetsReachTheRightMembersStampedWithTheSender) {
  create(1, "r");
  joinByName(2, "r");
  joinByName(3, "r");
  struct Case {
    Target target;
    int member;
    std::vector<ClientId> reached;
  };
  // Client 2 is the sender and ids equal member numbers. All includes the sender, both Others
  // targets leave it out, and Master reaches client 1.
  const Case cases[] = {
      {Target::All, 0, {1, 2, 3}}, {Target::Others, 0, {1, 3}}, {Target::Master, 0, {1}},
      {Target::Member, 3, {3}},    {Target::OthersBuffered, 0, {1, 3}},
  };
  for (auto& c : cases) {
    // A member record naming someone else changes nothing about who sent it.
    send(2, "m", c.target, c.member, {MemberRecord{1, "liar", {}}, 7});
    std::vector<ClientId> reached;
    for (ClientId id : {1, 2, 3})
      for (auto& m : eventsOf<MessageReceived>(out, id)) {
        reached.push_back(id);
        EXPECT_EQ(m.sender, 2);
        EXPECT_EQ(m.payload->args.size(), 2u);
      }
    EXPECT_EQ(reached, c.reached) << static_cast<int>(c.target);
  }
  // There is no member 9, so the sender gets an Error and nothing is delivered.
  send(2, "m", Target::Member, 9);
  EXPECT_EQ(kinds(out, 2), std::vector<std::string>{"Error"});
}

TEST_F(RoomsTest, OneSendersMessagesKeepTheirOrder) {
  create(1, "r");
  joinByName(2, "r");
  joinByName(3, "r");
  Outbox all;
  for (int i = 0; i < 50; ++i) {
    // Calls handle directly because run() would clear the outbox each time, while here all 50
    // rounds must pile up. Even i come from client 1 and odd i from client 2, 25 each, mixing two
    // targets that both reach client 3.
    rooms.handle(1 + i % 2, SendMessage{"m", {i}, i % 3 == 0 ? Target::All : Target::Others, 0}, all);
  }
  std::vector<int> from1, from2;
  for (auto& m : eventsOf<MessageReceived>(all, 3))
    (m.sender == 1 ? from1 : from2).push_back(std::get<int32_t>(m.payload->args[0]));
  ASSERT_EQ(from1.size(), 25u);
  ASSERT_EQ(from2.size(), 25u);
  // The argument is the loop counter, so a sorted list means the order of sending was kept.
  EXPECT_TRUE(std::is_sorted(from1.begin(), from1.end()));
  EXPECT_TRUE(std::is_sorted(from2.begin(), from2.end()));
}

TEST_F(RoomsTest, BufferedMessagesReplayToJoinersAndGoWithTheirSender) {
  for (bool cleanup : {true, false}) {
    const std::string name = cleanup ? "clean" : "keep";
    auto o = randomRoom(4);
    o.cleanupBuffered = cleanup;
    create(1, name, o);
    joinByName(2, name);
    send(1, "fromMaster", Target::OthersBuffered);
    send(2, "fromTwo", Target::OthersBuffered);
    send(2, "notKept", Target::Others);
    joinByName(3, name);
    // The replay comes after JoinedRoom, and "notKept" is absent because plain Others is not
    // buffered.
    EXPECT_EQ(kinds(out, 3), (std::vector<std::string>{"JoinedRoom", "MessageReceived", "MessageReceived"}));
    EXPECT_EQ(messageNames(out, 3), (std::vector<std::string>{"fromMaster", "fromTwo"}));
    // Client 2 leaves the room but stays connected, so in the second pass joinByName skips its
    // connect.
    run(2, LeaveRoom{});
    joinByName(4, name);
    const std::vector<std::string> expected =
        cleanup ? std::vector<std::string>{"fromMaster"} : std::vector<std::string>{"fromMaster", "fromTwo"};
    EXPECT_EQ(messageNames(out, 4), expected) << name;
    // Empties the room and disconnects client 1, whose connect in the next pass would otherwise
    // fail.
    for (ClientId c : {1, 3, 4}) run(c, Disconnect{});
  }
}

TEST_F(RoomsTest, MemberPropertiesAreSeenByAll) {
  create(1, "r");
  joinByName(2, "r");
  run(2, SetMemberProperties{{{"isRealPlayer", true}, {"seat", 3}}});
  run(2, SetMemberProperties{{{"seat", 1}}});
  for (ClientId c : {1, 2}) {
    auto ch = eventsOf<MemberPropertiesChanged>(out, c);
    // One event, as the first change was cleared by the second run. It carries the merged result:
    // "isRealPlayer" from the first request, and "seat" overwritten from 3 to 1.
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0].number, 2);
    EXPECT_EQ(ch[0].properties, (Properties{{"isRealPlayer", true}, {"seat", 1}}));
  }
  joinByName(3, "r");
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 3).at(0).members.at(1).properties.at("seat"), PropValue(1));
}

TEST_F(RoomsTest, DisconnectAndDropBothFreeTheSeat) {
  create(1, "r");
  joinByName(2, "r");
  joinByName(3, "r");
  run(2, Disconnect{});
  EXPECT_EQ(kinds(out, 2), (std::vector<std::string>{"LeftRoom", "Disconnected"}));
  EXPECT_EQ(eventsOf<MemberLeft>(out, 1).at(0).number, 2);
  // drop() is called without run(), so the outbox is cleared by hand.
  out.clear();
  rooms.drop(1, out);
  // Unlike Disconnect, a drop sends the departing client nothing, while the others still hear of
  // it.
  EXPECT_TRUE(kinds(out, 1).empty());
  EXPECT_EQ(eventsOf<MemberLeft>(out, 3).at(0).masterNumber, 3);
  EXPECT_FALSE(rooms.isConnected(1));
  EXPECT_FALSE(rooms.isConnected(2));
  EXPECT_EQ(rooms.clientCount(), 1u);
}

TEST_F(RoomsTest, SeatHoldIsKeptWithinItsCap) {
  connect(1);
  EXPECT_EQ(rooms.seatHoldSeconds(1), 60);
  run(1, SetSeatHold{30});
  EXPECT_EQ(rooms.seatHoldSeconds(1), 30);
  run(1, SetSeatHold{1e9});
  // A value that is too large is cut to the cap without an error; a negative one is refused.
  EXPECT_EQ(rooms.seatHoldSeconds(1), rooms.limits().maxSeatHoldSeconds);
  run(1, SetSeatHold{-1});
  EXPECT_EQ(kinds(out, 1), std::vector<std::string>{"Error"});
}

TEST_F(RoomsTest, OversizedInputIsRefusedAndChangesNothing) {
  create(1, "r");
  Properties many;
  // 17 entries, too many for a room as well as for a member.
  for (int i = 0; i < 17; ++i) many["k" + std::to_string(i)] = i;
  // This helper and the next set a single field each, so a refusal can be traced to that field.
  auto seats = [](int n) {
    RoomOptions o;
    o.maxPlayers = n;
    return o;
  };
  auto withProps = [](Properties p) {
    RoomOptions o;
    o.properties = std::move(p);
    return o;
  };
  struct Case {
    const char* what;
    Request request;
  };
  const Case refused[] = {
      {"room name over 64 bytes", CreateRoom{std::string(65, 'a'), {}}},
      {"empty room name", CreateRoom{"", {}}},
      {"no seats", CreateRoom{"x", seats(0)}},
      {"too many seats", CreateRoom{"x", seats(17)}},
      {"too many room properties", CreateRoom{"x", withProps(many)}},
      {"long property value", CreateRoom{"x", withProps({{"k", std::string(257, 'v')}})}},
      {"long key", CreateRoom{"x", withProps({{std::string(33, 'k'), 1}})}},
  };
  connect(2);
  for (auto& c : refused) {
    run(2, c.request);
    // Bad create requests end in JoinFailed, whereas the bad requests made inside the room further
    // down end in Error.
    EXPECT_EQ(eventsOf<JoinFailed>(out, 2).size(), 1u) << c.what;
  }
  EXPECT_EQ(rooms.roomCount(), 1u);

  // Client 2 must be in a room with client 1 from here on, so that anything wrongly passed on
  // would show in client 1's events.
  joinByName(2, "r");
  const Case errors[] = {
      {"too many member properties", SetMemberProperties{many}},
      {"empty message name", SendMessage{"", {}, Target::All, 0}},
      {"too many arguments", SendMessage{"m", Args(33, Arg{1}), Target::All, 0}},
      {"long array", SendMessage{"m", {std::vector<int32_t>(257, 1)}, Target::All, 0}},
      {"long text", SendMessage{"m", {std::string(1025, 't')}, Target::All, 0}},
      {"message over its byte cap", SendMessage{"m", Args(20, Arg{std::string(1000, 't')}), Target::All, 0}},
  };
  for (auto& c : errors) {
    run(2, c.request);
    EXPECT_EQ(kinds(out, 2), std::vector<std::string>{"Error"}) << c.what;
    // The last case has 20 texts of 1000 characters: each text and the argument count are below
    // the sizes refused above, but the total of 20,000 is too much.
    EXPECT_TRUE(kinds(out, 1).empty()) << c.what;
  }
  // Buffered messages are capped per room.
  for (size_t i = 0; i < rooms.limits().maxBufferedPerRoom; ++i) send(2, "b", Target::OthersBuffered);
  // The loop filled the buffer exactly to its cap, so this is the first message over it.
  send(2, "b", Target::OthersBuffered);
  EXPECT_EQ(kinds(out, 2), std::vector<std::string>{"Error"});
  // The refused message is not counted, and no older one was pushed out to make room.
  EXPECT_EQ(rooms.room("v2.3", "r")->buffered, rooms.limits().maxBufferedPerRoom);
}

}  // namespace
}  // namespace zepo::room
