// Links that drop and come back: the away seat's label, our own notice, the
// master playing an away member's turn, and whole games with drops on the
// hub whose tables stay alike at every turn.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "match/GameScene.h"
#include "match/sim/DropSchedule.h"
#include "match/tests/OnlineMatch.h"
#include "online/HubRoomService.h"

namespace zepo {
namespace {

TEST(LinkDrop, ReadsMemberSecondSecondsDownAndAMoveAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    int member;
    double at, seconds;
    bool move = false;
  } cases[] = {
      {"2@30:3", true, 2, 30, 3},   {"1@0:0.5", true, 1, 0, 0.5}, {"4@12.5:10", true, 4, 12.5, 10},
      {"2@30:3:move", true, 2, 30, 3, true},                     // back from another address
      {"2@30:move", false, 0, 0, 0}, {"2@30:3:mov", false, 0, 0, 0}, {"2@30:3move", false, 0, 0, 0},
      {"0@30:3", false, 0, 0, 0},                                // members count from 1
      {"-1@30:3", false, 0, 0, 0},  {"2@-1:3", false, 0, 0, 0},  // before the game
      {"2@30:0", false, 0, 0, 0},                                // no time down
      {"2@30:601", false, 0, 0, 0},                              // past any seat hold
      {"2@30:inf", false, 0, 0, 0}, {"2@nan:3", false, 0, 0, 0},  {"2@30", false, 0, 0, 0},
      {"2:30@3", false, 0, 0, 0},   {"x@30:3", false, 0, 0, 0},   {"2@30:3s", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sim::LinkDrop d;
    std::string why;
    ASSERT_EQ(sim::parseLinkDrop(c.text, d, why), c.ok) << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    EXPECT_EQ(d.member, c.member);
    EXPECT_DOUBLE_EQ(d.at, c.at);
    EXPECT_DOUBLE_EQ(d.seconds, c.seconds);
    EXPECT_EQ(d.move, c.move);
  }
}

// Drawn drops: the same for the same seed, within their bounds, some past
// the seat hold, and one member's never overlapping (a second cut while its
// link is down would only stretch the first).
TEST(RandomLinkDrops, SameSeedSameDropsWithinBoundsAndNeverOverlappingForOneMember) {
  const auto drops = sim::randomLinkDrops(40, 4, 600, 45, 7);
  ASSERT_EQ(drops.size(), 40u);
  const auto again = sim::randomLinkDrops(40, 4, 600, 45, 7);
  const auto other = sim::randomLinkDrops(40, 4, 600, 45, 8);
  bool same = true, differs = false, pastHold = false;
  for (size_t i = 0; i < drops.size(); ++i) {
    same = same && drops[i].member == again[i].member && drops[i].at == again[i].at &&
           drops[i].seconds == again[i].seconds;
    differs = differs || drops[i].at != other[i].at;
    pastHold = pastHold || drops[i].seconds > 30;
    EXPECT_GE(drops[i].member, 1);
    EXPECT_LE(drops[i].member, 4);
    EXPECT_GE(drops[i].seconds, 1);
    EXPECT_LE(drops[i].seconds, 45);
    if (i > 0) {
      EXPECT_GE(drops[i].at, drops[i - 1].at) << "in order of their second";
    }
    for (size_t j = 0; j < i; ++j) {
      if (drops[j].member != drops[i].member) continue;
      EXPECT_GE(drops[i].at, drops[j].at + drops[j].seconds) << "member " << drops[i].member << ", drops " << j
                                                              << " and " << i;
    }
  }
  EXPECT_TRUE(same);
  EXPECT_TRUE(differs);
  EXPECT_TRUE(pastHold);
  EXPECT_TRUE(sim::randomLinkDrops(0, 4, 600, 45, 7).empty());
}

struct Away : OnlineMatch {
  // A room whose first turn has begun on every member.
  OnlineRoom& open(int seats, HumanPolicy::Kind kind, uint64_t seed) {
    OnlineMatch::open(seats, kind, seed);
    EXPECT_TRUE(firstTurnEverywhere());
    return *room;
  }
  RoomMemberPtr memberRecord(size_t at, int number) {
    for (auto& m : mm(at).room().members())
      if (m->number == number) return m;
    return nullptr;
  }
  engine::GameObject* awayLabel(size_t at, int number) {
    Player* p = gs(at).playerById(number);
    return p ? gs(at).mAwayText[static_cast<size_t>(p->mSeatID)].get() : nullptr;
  }
};

TEST_F(Away, TheSeatOfAnAwayMemberSaysReconnectingUntilItIsBackOrGone) {
  open(3, HumanPolicy::Kind::Computer, 11);
  const int third = mm(2).localNumber();
  ASSERT_NE(awayLabel(0, third), nullptr);
  EXPECT_FALSE(awayLabel(0, third)->activeSelf());
  mm(0).onMemberAway(memberRecord(0, third));
  ASSERT_TRUE(awayLabel(0, third)->activeSelf());
  auto* text = awayLabel(0, third)->getComponent<engine::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Reconnecting...");
  // It grows in as the seat's other labels do.
  room->stepUntil([] { return false; }, 0.5);
  EXPECT_FLOAT_EQ(awayLabel(0, third)->localScale().x, 1.0f);
  EXPECT_TRUE(mm(0).isAway(third));
  mm(0).onMemberBack(memberRecord(0, third));
  EXPECT_FALSE(awayLabel(0, third)->activeSelf());
  EXPECT_FALSE(mm(0).isAway(third));
  // Away, then gone: the seat says it left, and nothing else.
  mm(1).onMemberAway(memberRecord(1, third));
  ASSERT_TRUE(awayLabel(1, third)->activeSelf());
  gs(2).leaveToTitle();
  room->stepUntil([&] { return !gs(1).playerById(third)->mIsActive; }, 2);
  EXPECT_FALSE(awayLabel(1, third)->activeSelf());
  EXPECT_FALSE(mm(1).isAway(third));
  EXPECT_TRUE(gs(1).mPlayerLeftText[static_cast<size_t>(gs(1).playerById(third)->mSeatID)]->activeSelf());
}

TEST_F(Away, OurOwnDroppedLinkShowsTheNoticeOverTheTableUntilItIsBack) {
  open(2, HumanPolicy::Kind::Computer, 12);
  auto* notice = gs(1).mReconnecting.get();
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->activeSelf());
  mm(1).onReconnecting();
  EXPECT_TRUE(notice->activeSelf());
  EXPECT_TRUE(mm(1).catchingUp());
  auto* text = notice->find("text")->getComponent<engine::Text>();
  EXPECT_EQ(text->text, "Reconnecting...");
  // The banner and the spinner of the table's other notices.
  EXPECT_EQ(notice->getComponent<engine::Image>()->sprite, gs(1).mNotification->getComponent<engine::Image>()->sprite);
  EXPECT_NE(notice->find("spinner"), nullptr);
  mm(1).onReconnected();
  EXPECT_FALSE(notice->activeSelf());
  ASSERT_EQ(mm(1).resumes().size(), 1u);
  EXPECT_GE(mm(1).resumes()[0].backAt, mm(1).resumes()[0].lostAt);
}

}  // namespace
}  // namespace zepo

namespace zepo {
namespace {

// Whole games on the hub with links cut at various times: every game ends,
// nobody leaves, and every member's table matches at every turn.
struct DropCase {
  int seats;
  uint64_t seed;
  int member;          // whose link drops
  double at, seconds;  // game seconds; at < 0: see below
  HumanPolicy::Kind kind;
};
// Instead of a second: when a turn of the master, or of the member itself,
// begins on the member's table after the game's first 10 s.
constexpr double kMastersTurn = -1, kOwnTurn = -2;

void PrintTo(const DropCase& c, std::ostream* os) {
  *os << c.seats << " seats, seed " << c.seed << ", member " << c.member << " down for " << c.seconds << " s ";
  if (c.at == kMastersTurn) *os << "from a turn of the master";
  else if (c.at == kOwnTurn) *os << "from a turn of its own";
  else *os << "from game second " << c.at;
}

struct GamesWithDrops : Away, ::testing::WithParamInterface<DropCase> {};

TEST_P(GamesWithDrops, EndWithEveryTableAlikeAtEveryTurn) {
  const DropCase c = GetParam();
  OnlineRoom& r = open(c.seats, c.kind, c.seed);
  for (auto& m : r.members()) m->d.log().setCapacity(20000);
  size_t dropped = 0;
  for (auto& m : r.members())
    if (m->mm()->localNumber() == c.member) dropped = static_cast<size_t>(m->index);
  const double start = r[0].d.time();
  if (c.at >= 0) {
    ASSERT_TRUE(r.stepUntil([&] { return r[0].d.time() - start >= c.at; }, c.at + 1));
  } else {
    const int whose = c.at == kOwnTurn ? c.member : 1;  // the creator is the master
    r.stepUntil([&] { return r[0].d.time() - start >= 10; }, 11);
    int last = -1;
    ASSERT_TRUE(r.stepUntil(
        [&] {
          Player* p = gs(dropped).playerAtSeat(gs(dropped).mCurPlayerIndex);
          const int now = p ? p->mID : -1;
          const bool began = now == whose && last != whose;
          last = now;
          return began;
        },
        600));
  }
  auto* link = dynamic_cast<HubRoomService*>(&mm(dropped).room());
  ASSERT_NE(link, nullptr);
  link->cutLink(c.seconds);
  ASSERT_TRUE(r.stepUntil([&] { return mm(dropped).reconnecting(); }, 1)) << "the table hears its link is down";
  EXPECT_TRUE(gs(dropped).mReconnecting->activeSelf());
  // Six hours of play at most: a player that lets its turns run out makes games long.
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 21600)) << r[0].digests.size() << " turns";
  r.stepUntil([&] { return !mm(dropped).catchingUp(); }, 10);
  ASSERT_EQ(mm(dropped).resumes().size(), 1u);
  const auto& got = mm(dropped).resumes()[0];
  EXPECT_GE(got.currentAt, got.backAt);
  EXPECT_FALSE(gs(dropped).mReconnecting->activeSelf());
  for (size_t i = 0; i < r.members().size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(r[i].d.log().contains("member left")) << "no departure";
    EXPECT_FALSE(mm(i).isAway(c.member));
    if (i != dropped) {
      EXPECT_TRUE(r[i].d.log().contains("member " + std::to_string(c.member) + " is away"));
    }
    EXPECT_EQ(r[i].digests.size(), r[0].digests.size()) << "every member showed every turn";
  }
  EXPECT_EQ(r.digestMismatches(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drops, GamesWithDrops,
                         ::testing::Values(
                             // Before the first turn is over, during the deal's acknowledgements.
                             DropCase{4, 3, 2, 1, 3, HumanPolicy::Kind::Random},
                             // The master's own link.
                             DropCase{4, 5, 1, 20, 3, HumanPolicy::Kind::Random},
                             // Long enough for the member's own turn to run out on the master.
                             DropCase{3, 7, 3, 10, 20, HumanPolicy::Kind::Random},
                             DropCase{2, 9, 2, 15, 18, HumanPolicy::Kind::Random},
                             DropCase{4, 11, 4, 40, 5, HumanPolicy::Kind::Computer},
                             DropCase{2, 13, 1, 30, 2, HumanPolicy::Kind::Computer},
                             // Across the master's turn, and from the start of its own.
                             DropCase{4, 15, 3, kMastersTurn, 4, HumanPolicy::Kind::Computer},
                             DropCase{3, 17, 2, kMastersTurn, 16, HumanPolicy::Kind::Random},
                             DropCase{4, 19, 2, kOwnTurn, 3, HumanPolicy::Kind::Random},
                             DropCase{3, 23, 3, kOwnTurn, 16, HumanPolicy::Kind::Computer},
                             DropCase{2, 29, 2, kOwnTurn, 20, HumanPolicy::Kind::Random}));

}  // namespace
}  // namespace zepo

namespace zepo {
namespace {

// The member's link drops as its turn begins, its player lays a card while
// away, and the master plays the turn when its 15 s are out. The card
// reaches the room after that and every table refuses it alike.
TEST_F(Away, AMoveMadeWhileAwayArrivesAfterTheMasterPlayedTheTurnAndIsRefusedEverywhere) {
  OnlineRoom& r = open(3, HumanPolicy::Kind::Computer, 21);
  for (auto& m : r.members()) m->d.log().setCapacity(20000);
  const size_t x = 1;
  const int number = mm(x).localNumber();
  ASSERT_TRUE(r.stepUntil([&] { return gs(x).mCurPlayerIndex == 0 && !gs(x).misCardTap; }, 120));
  const double turnBegan = r[x].d.time();
  dynamic_cast<HubRoomService&>(mm(x).room()).cutLink(17);
  // Its player moves while the link is down; the move waits in the client.
  ASSERT_TRUE(r.stepUntil([&] { return gs(x).misCardTap || gs(x).mIsCardDropped; }, 3));
  ASSERT_TRUE(r.stepUntil([&] { return r[x].d.time() - turnBegan > 16; }, 17));
  size_t master = 0;
  for (size_t i = 0; i < r.members().size(); ++i)
    if (mm(i).room().isMasterClient()) master = i;
  EXPECT_TRUE(r[master].d.log().contains("member " + std::to_string(number) + " is away at the end of its turn"));
  EXPECT_FALSE(r[x].d.log().contains("onPlayTimeOut")) << "its own table leaves the time-out move to the master";
  ASSERT_TRUE(r.stepUntil([&] { return !mm(x).catchingUp(); }, 10));
  r.stepUntil([] { return false; }, 1);  // the late move comes back to every table
  const std::string refused = "from " + std::to_string(number) + ": the master played this turn";
  const std::string late = "from " + std::to_string(number) + ": not its turn";
  for (size_t i = 0; i < r.members().size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(r[i].d.log().contains(refused) || r[i].d.log().contains(late));
  }
  ASSERT_GE(mm(x).resumes().size(), 1u);
  EXPECT_GE(mm(x).resumes()[0].sendsQueued, 1);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 3600));
  EXPECT_EQ(r.digestMismatches(), 0);
  for (auto& m : r.members()) EXPECT_EQ(m->digests.size(), r[0].digests.size());
}

}  // namespace
}  // namespace zepo
