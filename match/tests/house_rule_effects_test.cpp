// What the table shows for the house rules: the stack on the pile, hands
// changing seats, and the 7's picker.
#include <gtest/gtest.h>

#include "engine/ui/Text.h"
#include "match/HouseRuleEffects.h"
#include "match/ResultBridge.h"
#include "match/tests/TableFixture.h"

namespace zepo::testing {
namespace {

// What the count means depends on the kind: the running total for Stacked, the other seat for
// HandsSwapped. Fields not set here keep their defaults.
table::Event event(table::EventKind k, int seat, int count) {
  table::Event e;
  e.kind = k;
  e.seat = seat;
  e.count = count;
  return e;
}

// Keeps the order in which the hand holds its cards, so comparisons also check the sorting: a hand
// dealt as r5, g1 reads g1, r5 once it has moved.
std::vector<std::string> names(const CardList& cards) {
  std::vector<std::string> out;
  for (const Card* c : cards) out.push_back(EventLog::name(*c));
  return out;
}

struct HouseRuleEffectsTest : TableFixture {
  HouseRuleEffects* fx = nullptr;
  // The effects are looked up from the open table's scene, so the pointer is fetched again on each
  // opening and must not be used before one.
  void openWith(int seats) {
    open(seats);
    fx = HouseRuleEffects::of(*gs);
    ASSERT_NE(fx, nullptr);
  }
};

TEST_F(HouseRuleEffectsTest, TheStacksRunningTotalStandsOnThePileUntilItIsTaken) {
  openWith(4);
  auto* badge = fx->mStackBadge.get();
  EXPECT_FALSE(badge->activeSelf());
  EXPECT_TRUE(fx->show(event(table::EventKind::Stacked, 1, 2)));
  drv.advance(0.4);
  EXPECT_TRUE(badge->activeSelf());
  EXPECT_EQ(fx->mStackText->text, "+2");
  EXPECT_EQ(badge->localScale().x, 1.0f);
  // No time passes before the next check, so the new total has to be written at once and not at
  // the end of an animation.
  fx->show(event(table::EventKind::Stacked, 2, 6));
  EXPECT_EQ(fx->mStackText->text, "+6");
  fx->show(event(table::EventKind::Penalised, 2, 6));
  drv.advance(0.4);
  // The badge is taken away by shrinking it to nothing, so the test looks at its scale and not at
  // its active flag.
  EXPECT_EQ(badge->localScale().x, 0.0f);
  EXPECT_FALSE(fx->show(event(table::EventKind::Drew, 2, 0))) << "not a house rule's event";
}

TEST_F(HouseRuleEffectsTest, SwappedHandsMoveFaceUpOnlyToTheLocalSeat) {
  openWith(4);
  arrange({{"r5", "g1"}, {"b7"}, {"y3", "y4", "y6"}, {"g8"}}, {"r2"});
  // Seat 0 swaps with seat 2, which the event carries in its count.
  fx->show(event(table::EventKind::HandsSwapped, 0, 2));
  drv.advance(0.5);
  EXPECT_EQ(names(seat(0).mCards), (std::vector<std::string>{"y3", "y4", "y6"}));
  EXPECT_EQ(names(seat(2).mCards), (std::vector<std::string>{"g1", "r5"}));
  for (Card* c : seat(0).mCards) {
    EXPECT_EQ(c->gameObject().parent(), gs->mCardPlaceHolders[0].get());
    EXPECT_FALSE(c->cardBack->activeSelf()) << "face up at the local seat";
  }
  for (Card* c : seat(2).mCards) {
    EXPECT_EQ(c->gameObject().parent(), gs->mCardPlaceHolders[2].get());
    EXPECT_TRUE(c->cardBack->activeSelf()) << "face down at another seat";
    EXPECT_FALSE(c->mIsTappable) << "a card that left the local hand is not laid by a tap";
  }
  // The local player's old card, now at seat 2: a tap on it lays nothing.
  gs->mCurPlayerIndex = 0;
  // It is seat 0's turn and a red 5 would fit on the red 2, so neither the turn nor the rules hold
  // the card back. Only its no longer being tappable does.
  tapCard("r5");
  EXPECT_TRUE(hasCard(2, "r5"));
  EXPECT_EQ(log.count("play"), 0);
}

TEST_F(HouseRuleEffectsTest, PassedHandsGoRoundTheActiveSeatsInTheDirectionOfPlay) {
  openWith(4);
  arrange({{"r5", "g1"}, {"b7"}, {"y3", "y4"}, {"g8", "g9"}}, {"r2"});
  seat(2).mIsActive = false;
  // With seat 2 out, the round is 0 to 1, 1 to 3 and 3 to 0: the single b7 skips the empty place
  // and lands at seat 3.
  fx->show(event(table::EventKind::HandsPassed, 0, 0));
  drv.advance(0.5);
  EXPECT_EQ(names(seat(0).mCards), (std::vector<std::string>{"g8", "g9"}));
  EXPECT_EQ(names(seat(1).mCards), (std::vector<std::string>{"g1", "r5"}));
  EXPECT_EQ(names(seat(2).mCards), (std::vector<std::string>{"y3", "y4"})) << "the seat that left keeps its own";
  EXPECT_EQ(names(seat(3).mCards), (std::vector<std::string>{"b7"}));
  fx->passHands(1);  // anticlockwise: back again
  // Checked without advancing time, so the hands change owner as soon as the call returns,
  // whatever the cards on screen are still doing.
  EXPECT_EQ(names(seat(0).mCards), (std::vector<std::string>{"g1", "r5"}));
  EXPECT_EQ(names(seat(3).mCards), (std::vector<std::string>{"g8", "g9"}));
}

TEST_F(HouseRuleEffectsTest, TheSevensPickerOffersTheSeatsStillPlayingAndGivesOneChoice) {
  openWith(4);
  arrange({{"r7", "g1"}, {"b7"}, {"y3", "y4"}, {"g8", "g9", "b2"}}, {"r2"});
  seat(1).mIsActive = false;
  seat(3).mName = "Ann";
  std::vector<int> chosen;
  fx->onTargetChosen = [&](int s) { chosen.push_back(s); };
  // Seat 1 is the one asked here, and the picker must open only when the local seat is.
  fx->show(event(table::EventKind::TargetAsked, 1, 0));
  EXPECT_FALSE(fx->mTargetPicker->activeSelf()) << "another seat's 7 is not ours to choose";
  fx->show(event(table::EventKind::TargetAsked, 0, 0));
  drv.advance(0.4);
  ASSERT_TRUE(fx->mTargetPicker->activeSelf());
  // Buttons are filled from the front with the seats that can be chosen. Seats 0 and 1 are ruled
  // out here, so button 0 stands for seat 2 and button 1 for seat 3.
  auto label = [&](size_t i) { return fx->mTargetButtons[i]->find("label")->getComponent<engine::Text>()->text; };
  EXPECT_TRUE(fx->mTargetButtons[0]->activeSelf());
  EXPECT_TRUE(fx->mTargetButtons[1]->activeSelf());
  EXPECT_FALSE(fx->mTargetButtons[2]->activeSelf()) << "two seats left to choose from";
  EXPECT_EQ(label(1), "Ann\n3 cards");
  // The test gives seat 2 no name, so only its card count is compared.
  EXPECT_NE(label(0).find("2 cards"), std::string::npos);
  drv.tap(*fx->mTargetButtons[1]);
  drv.step();
  // Button 0 would give seat 2, so without the guard the list would read 3, 2.
  fx->onTargetTapped(0);  // a second tap before it closes
  EXPECT_EQ(chosen, (std::vector<int>{3}));
  drv.advance(0.4);
  EXPECT_FALSE(fx->mTargetPicker->activeSelf());
}

}  // namespace
}  // namespace zepo::testing

namespace zepo::testing {
namespace {

// Stacking at the local table: the +2 is answered, the total stands on the
// pile, and the seat with no answer takes it all; the others are not dealt
// a penalty of their own.
TEST_F(HouseRuleEffectsTest, AStackAtTheLocalTable) {
  Constants::of(d).HOUSE_RULES = table::HouseRules{.stack = true}.bits();
  openWith(4);
  // Seats 0 and 1 hold a +2 each and seat 2 has none, so the stack must end there at 2 + 2 = 4.
  // The last list holds just those four cards.
  arrange({{"r+", "g1", "g2"}, {"g+", "b3", "b4"}, {"y7", "y8"}, {"b7", "b8"}}, {"r2"}, {"y1", "y2", "y3", "y4"});
  beginTurn(0);
  const size_t before = seat(2).mCards.size();
  tapCard("r+");
  ASSERT_TRUE(drv.runUntil([&] { return fx->mStackText->text == "+2"; }, 2.0));
  // Still its three dealt cards, g+, b3 and b4: under stacking the +2 becomes a running total
  // instead of cards for the next seat.
  EXPECT_EQ(seat(1).mCards.size(), 3u) << "no penalty dealt to the seat that may answer";
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 1; }, 3.0)) << "the next seat answers it, not skipped";
  ASSERT_TRUE(drv.runUntil([&] { return fx->mStackText->text == "+4"; }, 5.0)) << "the computer answers with its +2";
  EXPECT_FALSE(hasCard(1, "g+"));
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 3; }, 10.0));
  // Seat 2 goes from 2 cards to 6, and the turn has moved on to seat 3, so taking the stack also
  // costs it the turn.
  EXPECT_EQ(seat(2).mCards.size(), before + 4) << "no answer: it takes all four";
  EXPECT_EQ(fx->mStackBadge->localScale().x, 0.0f) << "the badge goes with the stack";
  EXPECT_EQ(seat(3).mCards.size(), 2u);
}

}  // namespace
}  // namespace zepo::testing

namespace zepo::testing {
namespace {

TEST_F(HouseRuleEffectsTest, TheResultNamesTheHouseRulesPlayed) {
  // One pass without rules and one with two of them. The bits are set before the table is opened
  // in each pass.
  for (const uint32_t bits : {0u, table::HouseRules{.stack = true, .stackMixed = true}.bits()}) {
    Constants::of(d).HOUSE_RULES = bits;
    openWith(4);
    presentResult(*gs, {&seat(0), &seat(1), &seat(2), &seat(3)});
    auto* line = gs->mResultScreen->find("RulesPlayed");
    ASSERT_NE(line, nullptr);
    // The line exists in both cases and is only hidden when no rule was on, so the lookup above
    // must succeed either way.
    EXPECT_EQ(line->activeSelf(), bits != 0) << bits;
    if (bits) {
      EXPECT_EQ(line->getComponent<engine::Text>()->text, "House rules: stacking, +2 and +4 on each other");
    }
  }
}

}  // namespace
}  // namespace zepo::testing
