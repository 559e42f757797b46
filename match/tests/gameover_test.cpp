/*
 * Plays a four-seat table to its end and works its quit dialog, with time moved on by the driver,
 * so each delay is checked at a chosen moment. Both tests end on the title screen, one through the
 * result screen's continue button and one through the dialog's yes.
 */
#include "match/tests/TableFixture.h"
#include "results/ResultScreen.h"

using namespace zepo;
using zepo::testing::TableFixture;

namespace {

TEST_F(TableFixture, GameOverRanksShowsResultAndReturnsToTitle) {
  open(4);
  arrange({{"r3"}, {"b1", "b2", "b3"}, {"y3"}, {"b5", "b6"}}, {"r5"});
  // Seat 2 grows from one card to five, so the hands in seat order are 0, 3, 5 and 2 cards. The
  // ranking must bring mPlayers into the order 0, 2, 3, 5.
  seat(2).mCards.push_back(card("y4"));
  seat(2).mCards.push_back(card("y6"));
  seat(2).mCards.push_back(card("y7"));
  seat(2).mCards.push_back(card("y8"));
  beginTurn(0);
  tapCard("r3");
  ASSERT_TRUE(drv.runUntil([&] { return gs->mIsGameOver; }, 2.0));
  std::vector<int> sizes;
  for (auto& p : gs->mPlayers) sizes.push_back(static_cast<int>(p->mCards.size()));
  EXPECT_EQ(sizes, (std::vector<int>{0, 2, 3, 5}));
  EXPECT_TRUE(gs->mResultScreen->activeSelf());
  EXPECT_TRUE(d.log().contains("arr 1"));
  drv.advance(0.9);
  EXPECT_FALSE(d.log().contains("showInterstitialAds"));
  drv.advance(0.1);
  EXPECT_TRUE(d.log().contains("showInterstitialAds")) << "1 s after game over, outside private rooms";
  for (auto& g : gs->mProfileGlows) EXPECT_FALSE(g->activeSelf());
  auto* rs = gs->mResultScreen->getComponent<ResultScreen>();
  ASSERT_NE(rs, nullptr);
  drv.advance(3.0);
  drv.tap(*rs->mContinueBtn);
  drv.step(2);
  EXPECT_EQ(d.screens().current(), "TitleScene");
}

TEST_F(TableFixture, BackKeyTogglesTheQuitDialog) {
  open(4);
  drv.pressBack();
  drv.step();
  EXPECT_TRUE(gs->mQuitDlg->activeSelf());
  EXPECT_TRUE(gs->mIsShowingQuitDlg);
  drv.advance(0.3);
  EXPECT_FLOAT_EQ(gs->mQuitDlg->find("dlg")->localScale().x, 1);
  drv.pressBack();
  drv.step();
  // The flag is checked one frame after the key, the dialog object only 0.3 s later, which leaves
  // time for the closing to finish.
  EXPECT_FALSE(gs->mIsShowingQuitDlg);
  drv.advance(0.3);
  EXPECT_FALSE(gs->mQuitDlg->activeSelf());
  // Yes leaves for the title screen.
  drv.pressBack();
  drv.step();
  drv.advance(0.3);
  drv.tap(*gs->mQuitDlg->find("dlg/yes"));
  drv.step(2);
  EXPECT_EQ(d.screens().current(), "TitleScene");
}

}  // namespace
