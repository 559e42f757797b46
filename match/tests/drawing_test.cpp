#include "match/tests/TableFixture.h"
#include "services/Timer.h"

using namespace zepo;
using zepo::testing::TableFixture;

namespace {

TEST_F(TableFixture, DrawWithoutAPlayableCardEndsTheTurn) {
  open(4);
  arrange({{"g1", "g2", "y4"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"}, {"b9"});
  beginTurn(0);
  EXPECT_FALSE(gs->mTakeFromDeck->activeSelf());
  drv.step();
  EXPECT_TRUE(gs->mTakeFromDeck->activeSelf()) << "the take hint comes on the next frame";
  tapDeck();
  EXPECT_FALSE(gs->mTakeFromDeck->activeSelf());
  const double tap = now();
  EXPECT_TRUE(hasCard(0, "b9"));
  EXPECT_TRUE(card("b9")->isFaceUp());
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 1; }, 2.0));
  EXPECT_NEAR(now() - tap, 0.8, 1.0 / 60 + 1e-6) << "the turn ends 0.8 s after the tap";
  EXPECT_TRUE(d.log().contains("drop card null"));
}

TEST_F(TableFixture, DrawWithAPlayableCardLetsAnyPlayableCardBeLaid) {
  open(4);
  // The drawn red 9 is playable, and so was nothing before; then any playable card may go.
  arrange({{"g1", "g5", "y4"}, {"b1", "b2"}, {"y3", "y6"}, {"b6", "b7"}}, {"r5"}, {"r9"});
  beginTurn(0);
  tapDeck();
  for (Card* c : seat(0).mCards) EXPECT_FALSE(c->mIsTappable) << "no card is tappable while the take decides";
  drv.advance(0.8);
  EXPECT_TRUE(d.log().contains("drop card not null"));
  EXPECT_TRUE(card("g5")->mIsTappable) << "green 5 matches by rank";
  EXPECT_TRUE(card("r9")->mIsTappable);
  EXPECT_FALSE(card("g1")->mIsTappable);
  tapDeck();
  EXPECT_EQ(log.count("draw 0"), 1) << "one draw per turn";
  tapCard("g5");
  drv.advance(0.4);
  EXPECT_EQ(log.count("play 0 g5"), 1);
  EXPECT_EQ(gs->mCurPlayerIndex, 1);
}

TEST_F(TableFixture, CardLaidDuringTheTakeWaitIsImpossibleAndTurnPassesOnce) {
  open(4);
  // The hand had a playable card; the deck is tapped anyway.
  arrange({{"r1", "g5", "y4"}, {"b1", "b2"}, {"y3", "y6"}, {"b6", "b7"}}, {"r5"}, {"b9"});
  beginTurn(0);
  tapDeck();
  tapCard("r1");  // inside the 0.8 s wait
  drv.advance(0.9);
  EXPECT_EQ(log.count("play 0"), 0);
  EXPECT_TRUE(card("r1")->mIsTappable) << "after the decision the playable cards come back";
  tapCard("r1");
  ASSERT_TRUE(drv.runUntil([&] { return log.count("turn 1") >= 1; }, 2.0));
  drv.advance(0.1);
  EXPECT_EQ(log.count("turn 1"), 1) << "handed on exactly once";
}

TEST_F(TableFixture, TimeOutDuringTheTakeWaitLeavesTheTurnToTheTake) {
  open(4);
  arrange({{"r1", "g5", "y4"}, {"b1", "b2"}, {"y3", "y6"}, {"b6", "b7"}}, {"r5"}, {"b9"});
  beginTurn(0);
  drv.advance(14.5);
  // The deck can still be tapped for a moment before the warning.
  gs->enableDeck(true);
  gs->mIsTimeOut = false;
  tapDeck();
  drv.advance(1.0);
  EXPECT_EQ(log.count("timeout 0"), 1);
  EXPECT_EQ(log.count("draw 0"), 1) << "no second card from the automatic move";
  EXPECT_EQ(log.count("play 0"), 0);
  EXPECT_EQ(gs->mCurPlayerIndex, 1);
  EXPECT_EQ(log.count("turn 1"), 1);
}

TEST_F(TableFixture, RefillStartsAtTenCardsLeft) {
  open(4);
  struct Case {
    size_t pile;
    size_t discard;
    int moved;  // -1: no refill
  };
  for (Case c : {Case{11, 5, -1}, Case{10, 5, 3}, Case{10, 3, 1}, Case{10, 2, 0}}) {
    arrange({{"g1", "g2", "y4"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
    // Move cards from the draw pile onto the discard pile until the sizes fit.
    while (gs->mDroppedCards.size() < c.discard) {
      gs->mDroppedCards.insert(gs->mDroppedCards.begin(), gs->mCards.front());
      gs->mCards.erase(gs->mCards.begin());
    }
    // Park the surplus in seat 3's hand, keeping the pile's top card.
    while (gs->mCards.size() > c.pile) {
      seat(3).mCards.push_back(gs->mCards.front());
      gs->mCards.erase(gs->mCards.begin());
    }
    Card* top = gs->mCards.back();
    Card* oldest = gs->mDroppedCards.front();
    log.events.clear();
    beginTurn(0);
    tapDeck();
    drv.advance(0.2);
    EXPECT_TRUE(hasCard(0, zepo::testing::EventLog::name(*top))) << "the drawn card is still the old top";
    if (c.moved < 0) {
      EXPECT_EQ(log.count("refill"), 0) << c.pile;
      continue;
    }
    EXPECT_EQ(log.count("refill " + std::to_string(c.moved)), 1) << c.pile << "/" << c.discard;
    EXPECT_EQ(gs->mDroppedCards.size(), std::min<size_t>(c.discard, 2));
    if (c.moved > 0) {
      // Under the rest, in played order: the oldest is drawn first of them.
      EXPECT_EQ(gs->mCards[static_cast<size_t>(c.moved - 1)], oldest);
      EXPECT_FALSE(oldest->isFaceUp());
      EXPECT_EQ(oldest->gameObject().parent(), gs->mCardRoot.get());
    }
  }
}

// A table under house rules digests them too, so members that agreed on
// other rules show as parted; a plain table's digest is as it always was.
TEST_F(TableFixture, TheDigestNamesTheHouseRulesOnlyWhenThereAreAny) {
  open(4);
  const std::string plain = gs->tableDigest();
  EXPECT_EQ(plain.find("rules"), std::string::npos);
  Constants::of(d).HOUSE_RULES = 9;
  EXPECT_EQ(gs->tableDigest(), plain + ";rules=9");
}

// Online a refill moves the count its message named, a card a frame, and
// reaches the members at different frames: the digest counts what it still
// owes as moved, so it reads the same at every frame of it. A count larger
// than the pile can give owes only what the pile holds above its top two.
TEST_F(TableFixture, TheDigestReadsARefillUnderWayAsDone) {
  open(4);
  for (int count : {3, 9}) {
    arrange({{"g1", "g2", "y4"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5", "r1", "r2", "r3", "r4", "r6"});
    ASSERT_EQ(gs->mDroppedCards.size(), 6u);
    gs->mRefillOwed = count;  // as the room's refill message sets it
    const std::string before = gs->tableDigest();
    gs->runOnTable(gs->onDeckEmpty(count));
    std::vector<std::string> during;
    while (log.count("refill") == 0) {
      during.push_back(gs->tableDigest());
      drv.step();
    }
    EXPECT_EQ(gs->mDroppedCards.size(), count == 3 ? 3u : 2u);
    EXPECT_EQ(gs->mRefillOwed, 0);
    EXPECT_EQ(gs->tableDigest(), before) << count;
    EXPECT_GT(during.size(), 1u);
    for (const std::string& d : during) EXPECT_EQ(d, before) << count;
    log.events.clear();
  }
}

TEST_F(TableFixture, DrawFromAnEmptyPileTakesNothingAndTheTurnGoesOn) {
  open(2);
  arrange({{"g1", "g2"}, {"b1", "b2"}}, {"y9", "r5"});
  // Every other card into seat 1's hand: the pile is empty, the discard holds 2.
  for (Card* c : gs->mCards) seat(1).mCards.push_back(c);
  gs->mCards.clear();
  beginTurn(0);
  const size_t before = seat(0).mCards.size();
  tapDeck();
  EXPECT_EQ(seat(0).mCards.size(), before);
  EXPECT_TRUE(d.log().contains("the draw pile is empty"));
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 1; }, 2.0)) << "the turn is handed on";
}

}  // namespace
