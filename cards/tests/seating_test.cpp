/*
 * Checks the seating order that each room member sees. Members are numbered from 1, and seating
 * starts with the local member and goes up through the numbers, wrapping at the end. Without a
 * connection the first record takes seat 0.
 */
#include <gtest/gtest.h>

#include "cards/Seating.h"

using namespace zepo;

namespace {

// Builds members 1 to n. localNumber is one of those numbers, not an index.
std::vector<RoomMemberPtr> room(int n, int localNumber) {
  std::vector<RoomMemberPtr> out;
  for (int i = 1; i <= n; ++i) {
    auto m = std::make_shared<RoomMember>();
    m->number = i;
    m->isLocal = i == localNumber;
    m->customProperties["isRealPlayer"] = true;
    out.push_back(m);
  }
  return out;
}

std::vector<int> numbers(const PlayerList& ps) {
  std::vector<int> out;
  for (auto& p : ps) out.push_back(p->mID);
  return out;
}

TEST(Seating, EveryMemberSeesItselfAtSeatZero) {
  struct Case {
    int n, local;
    std::vector<int> seats;
  };
  const Case cases[] = {
      {2, 1, {1, 2}},       {2, 2, {2, 1}},       {3, 1, {1, 2, 3}},    {3, 2, {2, 3, 1}},
      {3, 3, {3, 1, 2}},    {4, 1, {1, 2, 3, 4}}, {4, 2, {2, 3, 4, 1}}, {4, 3, {3, 4, 1, 2}},
      {4, 4, {4, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    engine::DebugLog log;
    const PlayerList seated = seatPlayers(room(c.n, c.local), true, log);
    EXPECT_EQ(numbers(seated), c.seats) << c.n << " members seen from " << c.local;
    for (size_t s = 0; s < seated.size(); ++s) EXPECT_EQ(seated[s]->mSeatID, static_cast<int>(s));
    EXPECT_TRUE(log.contains("updateJoinedPlayers: " + std::to_string(c.n)));
  }
}

TEST(Seating, SameHandsInFrontOfSamePlayersEverywhere) {
  // Seat s of member m holds member ((m - 1 + s) mod n) + 1: clockwise order agrees.
  for (int local = 1; local <= 4; ++local) {
    engine::DebugLog log;
    const PlayerList seated = seatPlayers(room(4, local), true, log);
    // For local member 3 and seat 2, (3 - 1 + 2) % 4 + 1 = 1: the numbers wrap from 4 back to 1.
    for (int s = 0; s < 4; ++s) EXPECT_EQ(seated[s]->mID, (local - 1 + s) % 4 + 1);
  }
}

TEST(Seating, LocalGameUsesFirstRecordWhenNotConnected) {
  std::vector<RoomMemberPtr> fakes;
  for (int i = 1; i <= 3; ++i) fakes.push_back(RoomMember::computerSeat(i));
  fakes[2]->isLocal = true;  // ignored without a connection
  engine::DebugLog log;
  const PlayerList seated = seatPlayers(fakes, false, log);
  EXPECT_EQ(numbers(seated), (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(seated[1]->isRealNWPlayer());
  EXPECT_EQ(seated[1]->mMember->nickname, "xyz");
}

TEST(Seating, GapsInMemberNumbersNeverSeatTwice) {
  auto members = room(3, 1);
  // The numbers are now 1, 2 and 5, with a null entry added below. Only 1 and 2 get seats, and the
  // number nobody holds is logged instead of wrapping round to a member already seated.
  members[2]->number = 5;  // a member left and another joined
  members.push_back(nullptr);
  engine::DebugLog log;
  const PlayerList seated = seatPlayers(members, true, log);
  EXPECT_EQ(numbers(seated), (std::vector<int>{1, 2}));
  EXPECT_TRUE(log.contains("no member"));
  // An empty room has no local member to start from and gives an empty list.
  EXPECT_TRUE(seatPlayers({}, true, log).empty());
}

}  // namespace
