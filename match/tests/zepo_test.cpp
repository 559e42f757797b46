/*
 * Checks the call a player owes when about to go down to one card: when the button is offered, and
 * what follows from calling, missing the call, drawing instead or running out of time. Most tests
 * deal seat 0 r1 and g2 on an r5, so that r1 is the only card that fits and laying it leaves one.
 * They then read the button, the seat's mIsZEPOdisplayed flag and the logged offer, call and catch
 * events. The last tests cover the bubbles that show a call: their place in the window and how
 * long they stay.
 */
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
  // On an r5 the offer needs a hand of exactly two with at least one card that fits. One or two
  // fitting cards both do, two green cards do not, and with three cards a play would still leave
  // two.
  for (const Case& c : {Case{{"r1", "g2"}, true}, Case{{"r1", "r2"}, true}, Case{{"g1", "g2"}, false},
                        Case{{"r1", "g2", "b3"}, false}}) {
    arrange({c.hand, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
    log.events.clear();
    beginTurn(0);
    // The offer comes 0.1 s after the turn begins, so nothing can be checked earlier.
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
  // Long enough for a catch to show: a missed call is caught within 1 s of the card.
  drv.advance(1.0);
  EXPECT_EQ(log.count("catch"), 0);
  EXPECT_EQ(seat(0).mCards.size(), 1u);
}

TEST_F(TableFixture, MissedCallIsCaughtAndTheNextTurnComesOneSecondLater) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  drv.advance(0.1);
  // A catch needs an offer that was really shown, so the test stops here without one.
  ASSERT_TRUE(seat(0).mIsZEPOdisplayed);
  tapCard("r1");
  ASSERT_TRUE(drv.runUntil([&] { return log.count("catch 0") == 1; }, 1.0));
  const double caught = now();
  EXPECT_TRUE(gs->mZepoChallenged[0]->activeSelf());
  ASSERT_TRUE(drv.runUntil([&] { return log.count("turn 1") == 1; }, 2.0));
  EXPECT_NEAR(now() - caught, 1.0, 1e-6);
  // Gives the penalty cards time to reach the hand after the turn has passed on.
  drv.advance(0.5);
  EXPECT_EQ(seat(0).mCards.size(), 3u) << "one left + two penalty cards";
  EXPECT_FALSE(seat(0).mIsZEPOdisplayed);
}

TEST_F(TableFixture, DrawingWithTwoCardsWithdrawsTheOffer) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"}, {"y9"});
  beginTurn(0);
  drv.advance(0.1);
  // The y9 makes three cards, so laying r1 afterwards leaves two and no call is owed.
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
  // Runs well past the moment the offer was due, with a single card left in the hand.
  drv.advance(1.5);
  EXPECT_EQ(log.count("offer 0"), 0);
  EXPECT_EQ(log.count("catch"), 0) << "not caught for a button never shown";
}

// The timer plays for the player but does not call: the player is caught,
// and only then is told the two cards came from the missed call.
TEST_F(TableFixture, TimeOutWithTheOfferShownIsCaughtAndSaysWhy) {
  open(4);
  // Both passes end in a catch and two penalty cards. Only the pass where the timer laid the card
  // may show the explanation.
  for (bool timedOut : {true, false}) {
    SCOPED_TRACE(timedOut ? "timer ran out" : "card tapped");
    arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
    log.events.clear();
    // Hidden by hand, so that a banner left from the pass before cannot satisfy the check.
    gs->mTimeOutCatchInfo->setLocalScale({0, 0, 0});
    beginTurn(0);
    drv.advance(0.1);
    ASSERT_TRUE(seat(0).mIsZEPOdisplayed);
    // With the 0.1 s above this makes 15.1 s, just past the 15 s deadline.
    if (timedOut) drv.advance(15.0);
    else tapCard("r1");
    ASSERT_TRUE(drv.runUntil([&] { return log.count("catch 0") == 1; }, 1.0));
    // Time for the banner to grow past half its size.
    drv.advance(0.4);
    EXPECT_EQ(gs->mTimeOutCatchInfo->localScale().x > 0.5f, timedOut);
    drv.advance(1.0);
    EXPECT_EQ(seat(0).mCards.size(), 3u) << "one left + two penalty cards";
    drv.advance(3.0);
    EXPECT_FLOAT_EQ(gs->mTimeOutCatchInfo->localScale().x, 0);
  }
}

TEST_F(TableFixture, ComputerCallsWhenPlayingFromTwoCards) {
  open(4);
  // Only r1 fits, so seat 1 goes from two cards to one and must log its call along with the play.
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
    // 0.1 s until the offer, then 0.3 s for the banner to grow. The second round gets the same
    // offer but no banner.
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
  // The r2 fits the r5, so the time-out lays it and g1 alone remains. In the other case rS is
  // taken first; being an action card it is not laid, so y9 is taken too and the hand grows to 1 +
  // 2 = 3.
  for (const Case& c : {Case{{"r2"}, 1u}, Case{{"y9", "rS"}, 3u}}) {
    arrange({{"g1"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"}, c.drawTop);
    log.events.clear();
    beginTurn(0);
    // Still before the last 0.45 s, in which taps are refused, so the deck accepts this one.
    drv.advance(14.1);
    tapDeck();
    ASSERT_EQ(seat(0).mCards.size(), 2u);
    ASSERT_TRUE(drv.runUntil([&] { return log.count("timeout 0") == 1; }, 1.0));
    // Carries the clock past 15.1 s, when the scheduled offer would have appeared.
    drv.advance(2.0);
    EXPECT_EQ(seat(0).mCards.size(), c.handAfter) << c.drawTop.back();
    EXPECT_EQ(log.count("offer 0"), 0) << c.drawTop.back();
    EXPECT_FALSE(gs->mPlayerZepoBtn->activeSelf()) << c.drawTop.back();
    EXPECT_EQ(log.count("catch"), 0) << c.drawTop.back();
  }
}

}  // namespace

namespace {

// Canvas corners of an object's box.
std::pair<engine::Vec2, engine::Vec2> canvasBox(const engine::GameObject& o) {
  // Two opposite corners are enough for a box turned by quarter turns. Turning can swap which one
  // is lower or further left, hence the min and max below.
  const engine::Vec2 h = o.size() * 0.5f;
  const engine::Vec2 a = engine::worldToCanvas(o.toWorld({-h.x, -h.y}));
  const engine::Vec2 b = engine::worldToCanvas(o.toWorld({h.x, h.y}));
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

TEST_F(TableFixture, EveryCallBubbleLiesWhollyInsideTheWindow) {
  // Each number of seats is opened anew, as the bubbles' places may differ between tables.
  for (int seats : {2, 3, 4}) {
    SCOPED_TRACE(seats);
    open(seats);
    for (int s = 0; s < seats; ++s) {
      auto [lo, hi] = canvasBox(*gs->mZEPOBtns[static_cast<size_t>(s)]);
      // Canvas coordinates have their origin in the middle, so the edges lie half a width and half
      // a height away.
      EXPECT_GE(lo.x, -engine::kCanvasWidth / 2) << "seat " << s;
      EXPECT_LE(hi.x, engine::kCanvasWidth / 2) << "seat " << s;
      EXPECT_GE(lo.y, -engine::kCanvasHeight / 2) << "seat " << s;
      EXPECT_LE(hi.y, engine::kCanvasHeight / 2) << "seat " << s;
    }
  }
}

TEST_F(TableFixture, ABubbleShowsOnlyWhileItsPlayerIsAtOneCard) {
  open(4);
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"}, {"y9", "y8"});
  auto* bubble = gs->mZEPOBtns[0].get();
  beginTurn(0);
  drv.advance(0.1);
  tapZepo();
  EXPECT_TRUE(bubble->activeSelf()) << "the call shows";
  tapCard("r1");
  drv.advance(1.0);
  ASSERT_EQ(seat(0).mCards.size(), 1u);
  EXPECT_TRUE(bubble->activeSelf()) << "one card left: the call stands";
  // Hands the turn straight back to seat 0, which holds only g2 and now takes a card.
  beginTurn(0);
  tapDeck();
  drv.advance(1.0);
  EXPECT_GT(seat(0).mCards.size(), 1u);
  EXPECT_FALSE(bubble->activeSelf()) << "cards taken again end it";

  // A call withdrawn by a draw, and a call carried into the next game.
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"}, {"y9", "y8"});
  beginTurn(0);
  drv.advance(0.1);
  tapZepo();
  tapDeck();
  drv.advance(1.0);
  EXPECT_FALSE(bubble->activeSelf()) << "three cards after the call";
  arrange({{"r1", "g2"}, {"b1", "b2"}, {"y3", "y5"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  drv.advance(0.1);
  tapZepo();
  tapCard("r1");
  drv.advance(1.0);
  // The bubble must be showing here, or its absence after the reset would prove nothing.
  ASSERT_TRUE(bubble->activeSelf());
  gs->mIsGameOver = true;
  gs->resetForNewGame();
  EXPECT_FALSE(bubble->activeSelf()) << "nothing carries into the next game";
}

}  // namespace
