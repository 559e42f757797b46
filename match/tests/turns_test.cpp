/*
 * Plays whole turns on a simulated clock and checks whose turn comes next, when it comes and what
 * gets logged. A test opens a table, deals known hands with arrange, starts a seat with beginTurn,
 * then taps a card or lets time pass. The results are read from the event log, the seats and
 * mCurPlayerIndex. Most hands hold just one card that fits the pile, so a wrong choice shows up as
 * a wrong event.
 */
#include "match/tests/TableFixture.h"
#include "services/Timer.h"

using namespace zepo;
using zepo::testing::TableFixture;

namespace {

// The next seat after seat 0 lays a card, for the table's direction rules.
TEST_F(TableFixture, NextSeatAfterEachActionAtFourSeats) {
  open(4);
  struct Case {
    const char* why;
    const char* cardName;
    int nextSeat;
  };
  const Case cases[] = {
      {"a number card passes to the left", "r3", 1},
      {"a skip passes over seat 1", "rS", 2},
      {"a reverse turns the order: seat 3 next", "rR", 3},
  };
  for (const Case& c : cases) {
    arrange({{c.cardName, "g9", "y9"}, {"b1", "b2"}, {"b3", "b4"}, {"b5", "b6"}}, {"r1"});
    // Set for every case, so the expected seats do not depend on which card the case before laid.
    gs->mPlayDirection = GameScene::DIRECTION_CLOCKWISE;
    beginTurn(0);
    // Counted after beginTurn, so the wait below ends only on a turn that the tapped card brought
    // about.
    const int turnsBefore = log.count("turn");
    tapCard(c.cardName);
    ASSERT_TRUE(drv.runUntil([&] { return log.count("turn") > turnsBefore; }, 3.0)) << c.why;
    EXPECT_EQ(gs->mCurPlayerIndex, c.nextSeat) << c.why;
  }
}

TEST_F(TableFixture, ReverseAndSkipAtTwoSeatsGiveTheSamePlayerAgain) {
  open(2);
  for (const char* cardName : {"rR", "rS"}) {
    arrange({{cardName, "g9", "y9"}, {"b1", "b2"}}, {"r1"});
    beginTurn(0);
    const int turnsBefore = log.count("turn 0");
    tapCard(cardName);
    // 1.2 s in all, long enough for the one new turn of seat 0. The exact count below also fails
    // if a second one starts.
    drv.advance(0.3 + 0.8 + 0.1);
    EXPECT_EQ(log.count("turn 0"), turnsBefore + 1) << cardName;
    EXPECT_EQ(gs->mCurPlayerIndex, 0) << cardName;
    EXPECT_EQ(log.count("turn 1"), 0) << cardName << ": seat 1 is passed over";
  }
}

TEST_F(TableFixture, LeftSeatsArePassedOver) {
  open(4);
  seat(1).mIsActive = false;
  // The search starts at seat 1 and finds it gone, so seat 2 is next. With a skip, seat 2 is the
  // one passed over and seat 3 follows.
  EXPECT_EQ(gs->getNextPlayer(1, false)->mSeatID, 2) << "after seat 0: seat 2";
  EXPECT_EQ(gs->getNextPlayer(1, true)->mSeatID, 3) << "a skip by seat 0: seat 3";
  for (auto& p : gs->mPlayers) p->mIsActive = false;
  EXPECT_EQ(gs->getNextPlayer(1, false), nullptr) << "nobody active: no endless search";
}

TEST_F(TableFixture, NoActivePlayerEndsTheGame) {
  open(4);
  arrange({{"r3", "g9"}, {"b1", "b2"}, {"b3", "b4"}, {"b5", "b6"}}, {"r1"});
  beginTurn(0);
  // Everyone else has gone: nobody is left to pass the turn to.
  for (int s = 1; s < 4; ++s) seat(s).mIsActive = false;
  gs->modelFromTable();
  // Seat 0 still holds g9 after this card, so the game over below cannot come from an emptied
  // hand.
  tapCard("r3");
  drv.advance(0.5);
  EXPECT_TRUE(gs->mIsGameOver);
  EXPECT_TRUE(d.log().contains("no active player"));
}

TEST_F(TableFixture, ComputerTakesThenPlaysOrPasses) {
  open(4);
  // Seat 1 holds nothing playable; the top of the draw pile is a red 8.
  arrange({{"g1", "g2"}, {"b2", "b3"}, {"y3", "y4"}, {"b5", "b6"}}, {"r1"}, {"r8"});
  beginTurn(1);
  ASSERT_TRUE(drv.runUntil([&] { return log.count("draw 1") == 1; }, 2.0));
  const double drawn = now();
  ASSERT_TRUE(drv.runUntil([&] { return log.count("play 1") == 1; }, 2.0));
  EXPECT_NEAR(now() - drawn, 0.7, 1e-6) << "plays the taken card 0.7 s later";
  EXPECT_EQ(log.events[log.events.size() - 1], "play 1 r8");

  // The yellow 9 matches neither the colour nor the number of r1, so the taken card stays in the
  // hand: 2 + 1 = 3 cards.
  arrange({{"g1", "g2"}, {"b2", "b3"}, {"y3", "y4"}, {"b5", "b6"}}, {"r1"}, {"y9"});
  beginTurn(1);
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 2; }, 3.0)) << "no play: the turn passes, no skip";
  EXPECT_EQ(seat(1).mCards.size(), 3u);
  EXPECT_TRUE(d.log().contains("AI cardToDrop == null"));
}

TEST_F(TableFixture, TimeOutLaysANumberCardOrTakesOne) {
  open(4);
  // The rules choose the red skip (colour first): an action card, so a card is
  // taken even though the blue 5 could be laid.
  arrange({{"b5", "rS", "g9"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"}, {"y1"});
  beginTurn(0);
  drv.advance(15.0);
  EXPECT_EQ(log.count("timeout 0"), 1);
  EXPECT_EQ(log.count("draw 0"), 1);
  EXPECT_EQ(log.count("play 0"), 0);
  // The number tells the two outcomes apart: 22 when a card is taken, 21 further down when one is
  // laid.
  EXPECT_TRUE(d.log().contains("onPlayTimeOut: 22"));
  // Measured from the logged draw, since the 15 s advance may have run on past it.
  const double t0 = log.timeOf("draw 0 y1");
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 1; }, 2.0));
  EXPECT_NEAR(now() - t0, 0.8, 1e-6) << "the next player moves 0.8 s later";

  arrange({{"r7", "g9", "y2"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  drv.advance(15.0);
  EXPECT_EQ(log.count("play 0 r7"), 1) << "a number card chosen by the rules is laid";
  EXPECT_TRUE(d.log().contains("onPlayTimeOut: 21"));
}

// The turn's deadline is on the table's clock, which counts the time the app
// spent in the background against the running turn.
TEST_F(TableFixture, TimeInTheBackgroundCountsAgainstTheTurn) {
  open(4);
  struct Case {
    double pause, timeOutAfterResume;
  };
  // The turn lasts 15 s and 5 s are used before the pause. A pause of 3 s leaves 15 - 5 - 3 = 7 s,
  // 9.5 s leaves 0.5 s, and 20 s overruns the deadline, so the time-out comes on return.
  for (Case c : {Case{20, 0}, Case{3, 7}, Case{9.5, 0.5}}) {
    SCOPED_TRACE(c.pause);
    arrange({{"r7", "g9", "y2"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
    beginTurn(0);
    drv.advance(5);  // 10 s left
    // Searching from here keeps the time-outs of earlier cases out of the result.
    const size_t from = log.events.size();
    drv.pauseApp(c.pause);
    const double resumed = now();
    ASSERT_TRUE(drv.runUntil([&] { return log.timeOf("timeout 0", from) >= 0; }, 12));
    EXPECT_NEAR(log.timeOf("timeout 0", from) - resumed, c.timeOutAfterResume, 1.5 / 60);
  }
}

TEST_F(TableFixture, TapsInTheLastMomentsAreRefused) {
  open(4);
  arrange({{"r7", "g9", "y2"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  // 0.3 s remain. The r7 would fit the r5, so only the closing time can be what refuses it.
  drv.advance(14.7);  // inside the last 0.45 s
  EXPECT_TRUE(gs->mIsTimeOut);
  tapCard("r7");
  EXPECT_EQ(log.count("play 0"), 0);
}

}  // namespace
