/*
 * Checks how a hand is ordered, placed and recorded. Grouping decides the order of the cards, the
 * layout turns each position in that order into a target, and the anchor slides back as the hand
 * grows. Movement takes time, so these tests advance the driver by 0.3 seconds before they read
 * positions. The last test covers the player record on its own.
 */
#include "cards/HandLayout.h"
#include "cards/HandOrder.h"
#include "cards/tests/CardFixture.h"

using namespace zepo;
using zepo::testing::DeckFixture;

namespace {

using HandFixture = zepo::testing::DeckFixture;

TEST_F(HandFixture, HandOrderExamples) {
  struct Case {
    const char* why;
    std::initializer_list<const char*> in, out;
  };
  // Colours are ordered by their lowest rank, and cards by rank within a colour. In the first case
  // the lowest ranks are blue 2, red 3, green 5, yellow 7 and black 13, so r9 moves up beside r3,
  // ahead of g5.
  const Case cases[] = {
      {"the worked example", {"r9", "g5", "b2", "r3", "P4", "y7"}, {"b2", "r3", "r9", "g5", "y7", "P4"}},
      {"equal lowest ranks keep first occurrence", {"g3", "r3"}, {"g3", "r3"}},
      {"equal lowest ranks, other way", {"r3", "g3"}, {"r3", "g3"}},
      {"black group: +4 before wild", {"W", "P4"}, {"P4", "W"}},
      {"actions after numbers in a colour", {"rS", "r+", "r2", "rR"}, {"r2", "rS", "rR", "r+"}},
      {"one card", {"y7"}, {"y7"}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(getGroupedCards(hand(c.in)), hand(c.out)) << c.why;
}

TEST_F(HandFixture, LayoutTargetsForFourAndTwoSeats) {
  const HandGaps gaps;
  const engine::Vec3 w{-4, -3, 0};
  struct Case {
    int seat, seats, i;
    engine::Vec3 expect;
  };
  // Seat 0 spaces its cards by 70.85 and the other seats by 30.35. With three or four seats, odd
  // seats run along y; with two, both run along x and y becomes 0 instead of the anchor's -3. A
  // seat number outside the table gives the zero vector.
  const Case cases[] = {
      {0, 4, 0, {-4, -3, 0}},          {0, 4, 2, {-4 + 2 * 70.85f, -3, 0}}, {2, 4, 3, {-4 + 3 * 30.35f, -3, 0}},
      {1, 4, 2, {-4, -3 + 2 * 30.35f, 0}}, {3, 3, 1, {-4, -3 + 30.35f, 0}}, {0, 2, 1, {-4 + 70.85f, 0, 0}},
      {1, 2, 4, {-4 + 4 * 30.35f, 0, 0}}, {7, 4, 1, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const engine::Vec3 t = handCardTarget(c.seat, c.seats, c.i, w, gaps);
    EXPECT_NEAR(t.x, c.expect.x, 1e-4) << c.seat << "/" << c.seats << "/" << c.i;
    EXPECT_NEAR(t.y, c.expect.y, 1e-4) << c.seat << "/" << c.seats << "/" << c.i;
  }
}

TEST_F(HandFixture, SortCardsOrdersDrawsAndMoves) {
  auto& anchor = d.create("anchor0", &canvas);
  anchor.setLocalPosition({-400, -380});
  Player p;
  p.mSeatID = 0;
  p.mCards = hand({"r9", "g5", "b2"});
  for (Card* c : p.mCards) c->gameObject().setParent(&anchor);
  layoutHand(p, anchor, 4, HandGaps{});
  EXPECT_EQ(p.mCards, hand({"b2", "g5", "r9"}));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(anchor.child(i), &p.mCards[i]->gameObject()) << "later cards on top";
  drv.advance(0.3);
  // Targets start from the anchor's world position but are set as local positions, so the two are
  // compared directly.
  const engine::Vec3 base = anchor.worldPosition();
  for (size_t i = 0; i < 3; ++i) {
    const engine::Vec3 l = p.mCards[i]->gameObject().localPosition();
    EXPECT_NEAR(l.x, base.x + 70.85f * i, 1e-3);
    EXPECT_NEAR(l.y, base.y, 1e-3);
  }
}

TEST_F(HandFixture, AnchorSlidesPastSevenCards) {
  struct Case {
    size_t cards;
    float slide;
  };
  // Each card past the seventh adds 0.05, so 12 cards give 5 * 0.05 = 0.25.
  for (Case c : {Case{1, 0}, Case{7, 0}, Case{8, 0.05f}, Case{12, 0.25f}}) EXPECT_NEAR(anchorSlide(c.cards), c.slide, 1e-6);

  auto& side = d.create("anchor1", &canvas);
  side.setLocalPosition({-800, 0});
  const engine::Vec3 init = side.worldPosition();
  slideAnchor(side, 1, 4, 12, init);
  drv.advance(0.3);
  EXPECT_NEAR(side.worldPosition().y, init.y - 0.25f, 1e-5) << "side seats slide down";
  EXPECT_NEAR(side.worldPosition().x, init.x, 1e-5);

  auto& bottom = d.create("anchor0", &canvas);
  bottom.setLocalPosition({-400, -380});
  const engine::Vec3 b0 = bottom.worldPosition();
  slideAnchor(bottom, 1, 2, 8, b0);  // two seats: always along x
  drv.advance(0.3);
  EXPECT_NEAR(bottom.worldPosition().x, b0.x - 0.05f, 1e-5);
  // The slide is measured from the initial point passed in, not from where the anchor stands.
  // Going from 8 cards to 7 therefore undoes the earlier 0.05.
  slideAnchor(bottom, 1, 2, 7, b0);
  drv.advance(0.3);
  EXPECT_NEAR(bottom.worldPosition().x, b0.x, 1e-5) << "back at the initial point";
}

TEST_F(HandFixture, PlayerRecordOperations) {
  Player p;
  EXPECT_EQ(p.mID, -1);
  EXPECT_EQ(p.mSeatID, -1);
  EXPECT_TRUE(p.mIsActive);
  EXPECT_FALSE(p.isRealNWPlayer());
  p.mMember = RoomMember::computerSeat(2);
  EXPECT_FALSE(p.isRealNWPlayer());
  p.mMember->customProperties["isRealPlayer"] = true;
  EXPECT_TRUE(p.isRealNWPlayer());
  p.mMember->customProperties["isRealPlayer"] = std::string("true");
  EXPECT_FALSE(p.isRealNWPlayer()) << "only a boolean true counts";

  p.mCards = hand({"r9", "b2", "P4"});
  Card* b2 = parse("b2");
  // The arguments are colour, rank, action number and score.
  EXPECT_EQ(p.getCard(COLOR_BLUE, 2, 0, 2), b2);
  EXPECT_EQ(p.getCard(COLOR_BLUE, 2, 0, 3), nullptr) << "all four values must match";
  EXPECT_EQ(p.getCard(COLOR_BLACK, 13, 2, 50), plusFour());
  EXPECT_EQ(p.getCard(COLOR_GREEN, 2, 0, 2), nullptr);

  engine::ObjRef r = b2->gameObject().ref();
  p.destroyCards();
  EXPECT_TRUE(p.mCards.empty());
  // The reference tests false straight after destroyCards, with no frame in between.
  EXPECT_FALSE(r);

  Player a, b, c;
  // These hands avoid r9, b2 and P4, which were destroyed above. Compare goes by hand size: 0
  // against 3 gives -1, and 5 against 3 gives 1.
  a.mCards = hand({"r1", "r2", "r3"});
  c.mCards = hand({"g1", "g2", "g3", "g4", "g5"});
  EXPECT_EQ(PlayerSort::Compare(b, a), -1);
  EXPECT_EQ(PlayerSort::Compare(c, a), 1);
  EXPECT_EQ(PlayerSort::Compare(a, a), 0);
}

}  // namespace
