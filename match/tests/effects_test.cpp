/*
 * Plays fixed hands at a four-seat table and checks what the special cards do: penalties, the
 * colour choice, the end of the game and taps during a flight. Each test opens the table, arranges
 * hands and pile, begins a seat's turn and then taps or lets a computer seat move. Game time
 * passes only as the driver steps, so delays can be compared almost exactly. Results are read from
 * the scene behind gs and from the event log, whose entries carry times.
 */
#include "match/tests/TableFixture.h"
#include "assets/SpriteNames.h"
#include "engine/ui/Image.h"

using namespace zepo;
using zepo::testing::TableFixture;

namespace {

TEST_F(TableFixture, PlusFourByTheLocalPlayerWaitsForTheColourThenDealsFour) {
  open(4);
  arrange({{"P4", "g9", "y2"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  tapCard("P4");
  drv.advance(0.3);
  EXPECT_TRUE(gs->mColorPickerDlg->activeSelf()) << "the picker opens on landing";
  EXPECT_TRUE(gs->mPlusCardIndicators[1]->activeSelf()) << "the +4 badge at the next seat";
  drv.advance(20);
  EXPECT_EQ(seat(1).mCards.size(), 2u) << "no cards before a colour is chosen, and no time limit";
  EXPECT_EQ(gs->mCurPlayerIndex, 0);
  // The name is taken before the colour is chosen: cards are dealt from the back of mCards, so
  // afterwards back() would be a different card.
  const std::string firstCard = "draw 1 " + zepo::testing::EventLog::name(*gs->mCards.back());
  tapColor(COLOR_GREEN);
  EXPECT_EQ(gs->DROPPED_CARD_COLOR, COLOR_GREEN);
  EXPECT_EQ(card("P4")->COLOR, COLOR_BLACK) << "the card keeps its colour";
  const double first = log.timeOf(firstCard);
  ASSERT_GT(first, 0) << "the first penalty card moves as the colour is chosen";
  // Stops as soon as seat 2's turn is logged, so now() below is the moment that turn began.
  ASSERT_TRUE(drv.runUntil([&] { return log.count("turn 2") == 1; }, 5.0));
  EXPECT_EQ(seat(1).mCards.size(), 6u);
  EXPECT_NEAR(now() - first, 2.8, 1e-6) << "4 x 0.5 s + 0.8 s after the first card";
  EXPECT_EQ(log.count("turn 1"), 0) << "the victim is skipped";
}

TEST_F(TableFixture, PlusTwoShowsTheClipAndSkipsTheVictim) {
  open(4);
  arrange({{"r+", "g9", "y2"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  tapCard("r+");
  drv.advance(0.3);
  EXPECT_TRUE(gs->mWildCardAnim->activeSelf());
  // The +4 test expects this same badge object, so being active is not enough: the sprite tells
  // which penalty it shows.
  EXPECT_EQ(gs->mPlusCardIndicators[1]->getComponent<engine::Image>()->sprite, gs->mPlusCards[0]);
  ASSERT_TRUE(drv.runUntil([&] { return log.count("turn 2") == 1; }, 5.0));
  // Two cards held plus two drawn.
  EXPECT_EQ(seat(1).mCards.size(), 4u);
  drv.advance(1.0);
  EXPECT_FALSE(gs->mWildCardAnim->activeSelf()) << "hidden 1 s later";
}

TEST_F(TableFixture, LastCardEndings) {
  open(4);
  struct Case {
    const char* cardName;
    double gameOverAfterLanding;
  };
  // A wild, +4 or +2 as the last card ends the game 0.5 s after landing;
  // any other card through the turn's close, 1 s after it.
  for (Case c : {Case{"W", 0.5}, Case{"P4", 0.5}, Case{"r+", 0.5}, Case{"r3", 1.0}, Case{"rS", 1.8}}) {
    // A hand of one card, so the tap empties it. The r cards match the r5 on the pile.
    arrange({{c.cardName}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
    beginTurn(0);
    tapCard(c.cardName);
    const std::string land = std::string("land 0 ") + c.cardName;
    ASSERT_TRUE(drv.runUntil([&] { return log.count(land) == 1; }, 1.0)) << c.cardName;
    const double landed = log.timeOf(land);
    ASSERT_TRUE(drv.runUntil([&] { return gs->mIsGameOver; }, 3.0)) << c.cardName;
    EXPECT_NEAR(now() - landed, c.gameOverAfterLanding, 1e-6) << c.cardName;
    EXPECT_FALSE(gs->mColorPickerDlg->activeSelf()) << c.cardName << ": no colour for a last card";
    EXPECT_EQ(log.count("draw"), 0) << c.cardName << ": no penalty for a last card";
    EXPECT_EQ(gs->mPlayers.front()->mSeatID, 0) << "the winner ranks first";
    d.screens().load("GameScene");  // a fresh table for the next case
    // The log outlives the reload, and the next case needs its counts to start from zero: a
    // leftover entry would upset the checks for exactly one landing and for no draws.
    log.events.clear();
    log.times.clear();
    drv.step();
    // The reload replaced the scene that gs pointed to, so it is fetched again before the wait
    // below reads it.
    gs = d.find("Table")->getComponent<GameScene>();
    ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 0; }, 5.0));
  }
}

TEST_F(TableFixture, ComputerWildChoosesAColour) {
  open(4);
  arrange({{"g1", "g2"}, {"W", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
  beginTurn(1);
  ASSERT_TRUE(drv.runUntil([&] { return log.count("color") == 1; }, 3.0));
  EXPECT_EQ(log.count("play 1 W"), 1);
  EXPECT_TRUE(gs->mWildCardAnim->activeSelf());
  EXPECT_FALSE(gs->mColorPickerDlg->activeSelf());
  ASSERT_TRUE(drv.runUntil([&] { return log.count("turn 2") == 1; }, 1.0));
  EXPECT_EQ(gs->DROPPED_CARD_RANK, 14);
}

// The chosen colour shows beside the pile by its own shape, for players
// who tell the hues apart badly; any coloured card on top takes it away.
TEST_F(TableFixture, TheColourChosenForAWildShowsBesideThePileByItsShape) {
  open(4);
  // Goes through gs at each call, so no marker pointer is kept across a new arrangement.
  const auto marker = [&] { return gs->mWildColorMarker.get(); };
  for (CARD_COLORS chosen : {COLOR_RED, COLOR_GREEN, COLOR_BLUE, COLOR_YELLOW}) {
    SCOPED_TRACE(static_cast<int>(chosen));
    arrange({{"W", "g9", "y2"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
    ASSERT_NE(marker(), nullptr);
    beginTurn(0);
    tapCard("W");
    drv.advance(0.3);
    // From the second colour on this also shows that the previous round's marker has gone, since
    // that round left it active.
    EXPECT_FALSE(marker()->activeSelf()) << "no colour before one is chosen";
    drv.advance(0.4);  // the picker grown to full size
    tapColor(chosen);
    ASSERT_TRUE(marker()->activeSelf());
    const auto* img = marker()->getComponent<engine::Image>();
    EXPECT_EQ(img->sprite, sprites::kColorShapes[chosen]);
    EXPECT_EQ(img->color, Constants::displayColor(chosen));
  }
  // A coloured card laid on the wild: the marker goes.
  arrange({{"r5", "g9"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"W"});
  // The wild is placed on the pile without being played, so no picker sets its colour; the field
  // and the display are set by hand.
  gs->DROPPED_CARD_COLOR = COLOR_RED;
  gs->updateBgColor(COLOR_RED);
  EXPECT_TRUE(marker()->activeSelf()) << "red chosen for the wild on top";
  beginTurn(0);
  tapCard("r5");
  drv.advance(0.3);
  EXPECT_FALSE(marker()->activeSelf());
}

TEST_F(TableFixture, SecondTapDuringTheFlightIsIgnored) {
  open(4);
  arrange({{"r7", "r8", "y2"}, {"b1", "b2"}, {"y3", "y4"}, {"b5", "b6"}}, {"r5"});
  beginTurn(0);
  tapCard("r7");
  // No time passes between the taps, so r7 is still on its way. r8 would also match r5, so only
  // the flight can be what stops it.
  tapCard("r8");
  drv.advance(0.5);
  EXPECT_EQ(log.count("play 0"), 1);
  EXPECT_TRUE(hasCard(0, "r8"));
}

}  // namespace
