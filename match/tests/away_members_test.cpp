// Links that drop and come back: the away seat's label, our own notice, the
// master playing an away member's turn, and whole games with drops on the
// hub whose tables stay alike at every turn.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "match/GameScene.h"
#include "match/sim/DropSchedule.h"
#include "match/sim/OnlineRoom.h"
#include "online/HubRoomService.h"

namespace zepo {
namespace {

using sim::HumanPolicy;
using sim::OnlineRoom;

TEST(LinkDrop, ReadsMemberSecondAndSecondsDownAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    int member;
    double at, seconds;
  } cases[] = {
      {"2@30:3", true, 2, 30, 3},
      {"1@0:0.5", true, 1, 0, 0.5},
      {"4@12.5:10", true, 4, 12.5, 10},
      {"0@30:3", false, 0, 0, 0},     // members count from 1
      {"-1@30:3", false, 0, 0, 0},
      {"2@-1:3", false, 0, 0, 0},     // before the game
      {"2@30:0", false, 0, 0, 0},     // no time down
      {"2@30:601", false, 0, 0, 0},   // past any seat hold
      {"2@30:inf", false, 0, 0, 0},
      {"2@nan:3", false, 0, 0, 0},
      {"2@30", false, 0, 0, 0},
      {"2:30@3", false, 0, 0, 0},
      {"x@30:3", false, 0, 0, 0},
      {"2@30:3s", false, 0, 0, 0},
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
  }
}

struct Away : ::testing::Test {
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(0.05);
  std::unique_ptr<OnlineRoom> room;

  OnlineRoom& open(int seats, HumanPolicy::Kind kind, uint64_t seed) {
    auto h = hub;
    room = std::make_unique<OnlineRoom>(seats, [h](engine::Device& d) -> std::unique_ptr<RoomService> {
      return h->client(d);
    }, kind, seed);
    room->seek(0.3 + 6 * hub->latency());
    EXPECT_TRUE(room->stepUntil([&] { return room->everyGameStarted(); }, 5));
    EXPECT_TRUE(room->stepUntil([&] {
      for (auto& m : room->members())
        if (m->gs() && m->gs()->mCurPlayerIndex == -1) return false;
      return true;
    }, 8));
    return *room;
  }
  GameScene& gs(size_t i) { return *(*room)[i].gs(); }
  MultiplayerManager& mm(size_t i) { return *(*room)[i].mm(); }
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
