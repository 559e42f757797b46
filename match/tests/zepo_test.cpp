#include "match/tests/TableFixture.h"

using namespace zepo;
using zepo::testing::TableFixture;

namespace {

TEST_F(TableFixture, OfferDependsOnHowManyCardsArePlayable) {
  open(4);
  struct Case {
    std::vector<const char*> hand;
    bool offered;
  };
  for (const Case& c : {Case{{"r1", "g2"}, true}, Case{{"r1", "r2"}, true}, Case{{"g1", "g2"}, false},
                        Case{{"r1", "g2", "b3"}, false}}) {
    arrange({c.hand, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
    log.events.clear();
    beginTurn(0);
    drv.advance(0.1);
    EXPECT_EQ(gs->mPlayerZepoBtn->activeSelf(), c.offered) << c.hand.size() << " cards, first " << c.hand[0];
    EXPECT_EQ(seat(0).mIsZEPOdisplayed, c.offered);
  }
}

TEST_F(TableFixture, CallingThenPlayingIsSafe) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  drv.advance(0.1);
  tapZepo();
  EXPECT_FALSE(seat(0).mIsZEPOdisplayed);
  EXPECT_FALSE(gs->mPlayerZepoBtn->activeSelf());
  tapCard("r1");
  drv.advance(1.0);
  EXPECT_EQ(log.count("catch"), 0);
  EXPECT_EQ(seat(0).mCards.size(), 1u);
}

TEST_F(TableFixture, MissedCallIsCaughtAndTheNextTurnComesOneSecondLater) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  drv.advance(0.1);
  ASSERT_TRUE(seat(0).mIsZEPOdisplayed);
  tapCard("r1");
  ASSERT_TRUE(drv.runUntil([&] { return log.count("catch 0") == 1; }, 1.0));
  const double caught = now();
  EXPECT_TRUE(gs->mZepoChallenged[0]->activeSelf());
  ASSERT_TRUE(drv.runUntil([&] { return log.count("turn 1") == 1; }, 2.0));
  EXPECT_NEAR(now() - caught, 1.0, 1e-6);
  drv.advance(0.5);
  EXPECT_EQ(seat(0).mCards.size(), 3u) << "one left + two penalty cards";
  EXPECT_FALSE(seat(0).mIsZEPOdisplayed);
}

TEST_F(TableFixture, DrawingWithTwoCardsWithdrawsTheOffer) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"}, {"y9"});
  beginTurn(0);
  drv.advance(0.1);
  tapDeck();
  EXPECT_FALSE(gs->mPlayerZepoBtn->activeSelf());
  EXPECT_FALSE(seat(0).mIsZEPOdisplayed);
  drv.advance(0.8);
  tapCard("r1");
  drv.advance(2.0);
  EXPECT_EQ(log.count("catch"), 0);
}

TEST_F(TableFixture, NoOfferOnceTheCardHasLeft) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  // Tapped at once, before the 0.1 s offer.
  gs->onCardSelected(&card("r1")->gameObject());
  drv.advance(1.5);
  EXPECT_EQ(log.count("offer 0"), 0);
  EXPECT_EQ(log.count("catch"), 0) << "not caught for a button never shown";
}

TEST_F(TableFixture, TimeOutWithTheOfferShownIsCaught) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  drv.advance(15.0);
  ASSERT_TRUE(drv.runUntil([&] { return log.count("catch 0") == 1; }, 1.0));
}

TEST_F(TableFixture, ComputerCallsWhenPlayingFromTwoCards) {
  open(4);
  arrange({{"g1", "g2", "g3"}, {"r1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
  beginTurn(1);
  ASSERT_TRUE(drv.runUntil([&] { return log.count("play 1") == 1; }, 2.0));
  EXPECT_EQ(log.count("call 1"), 1);
  EXPECT_TRUE(gs->mZEPOBtns[1]->activeSelf());
  drv.advance(1.5);
  EXPECT_EQ(log.count("catch"), 0);
}

TEST_F(TableFixture, HintBannerOnlyWithTheFirstOffer) {
  open(4);
  for (int round = 0; round < 2; ++round) {
    arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
    beginTurn(0);
    drv.advance(0.1 + 0.3);
    EXPECT_EQ(gs->mBlefInfo->localScale().x > 0.5f, round == 0) << round;
    drv.advance(3.5);
    EXPECT_FLOAT_EQ(gs->mBlefInfo->localScale().x, 0);
  }
}

// A take 14.1 s into the turn schedules its offer for 15.1 s, after the
// time-out's own move: that lays the card taken, or takes another.
TEST_F(TableFixture, NoOfferOnceTheTimeOutHasMoved) {
  open(4);
  struct Case {
    std::vector<const char*> drawTop;  // the last is taken first
    size_t handAfter;
  };
  for (const Case& c : {Case{{"r2"}, 1u}, Case{{"y9", "rS"}, 3u}}) {
    arrange({{"g1"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"}, c.drawTop);
    log.events.clear();
    beginTurn(0);
    drv.advance(14.1);
    tapDeck();
    ASSERT_EQ(seat(0).mCards.size(), 2u);
    ASSERT_TRUE(drv.runUntil([&] { return log.count("timeout 0") == 1; }, 1.0));
    drv.advance(2.0);
    EXPECT_EQ(seat(0).mCards.size(), c.handAfter) << c.drawTop.back();
    EXPECT_EQ(log.count("offer 0"), 0) << c.drawTop.back();
    EXPECT_FALSE(gs->mPlayerZepoBtn->activeSelf()) << c.drawTop.back();
    EXPECT_EQ(log.count("catch"), 0) << c.drawTop.back();
  }
}

}  // namespace
