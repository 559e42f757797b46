// The table asks for an interstitial 1 s after game over, outside private
// rooms, and when the player quits through the quit dialog.
#include "ads/AdsManager.h"
#include "ads/tests/FakeNetworks.h"
#include "engine/Display.h"
#include "match/tests/TableFixture.h"

namespace zepo::testing {
namespace {

struct TableWithAds : TableFixture {
  std::shared_ptr<FakePrimary> primary = std::make_shared<FakePrimary>();
  std::shared_ptr<FakeFallback> fallback = std::make_shared<FakeFallback>();
  FakeInterstitial* ad = nullptr;

  void openWithAds() {
    // The networks and the display are in the device before makeAdsManager runs, and the manager
    // is there before the table opens.
    d.context<AdNetworks>() = {primary, std::make_shared<FakeVideo>(), fallback};
    d.context<engine::DisplayInfo>() = {1080, 1920, 420, 1};
    makeAdsManager(d);
    open(4);
    ad = primary->made("interstitial").at(0);
    ad->loaded();
  }
  void winWithLastCard() {
    // Seat 0 holds just r3, which matches the red r5 on the pile, so a single tap empties the hand
    // and ends the game.
    arrange({{"r3"}, {"b1", "b2", "b3"}, {"y3"}, {"b5", "b6"}}, {"r5"});
    beginTurn(0);
    tapCard("r3");
    ASSERT_TRUE(drv.runUntil([&] { return gs->mIsGameOver; }, 2.0));
  }
};

TEST_F(TableWithAds, InterstitialOneSecondAfterGameOver) {
  openWithAds();
  winWithLastCard();
  // The two waits bracket the delay: nothing at 0.95 s, one show by 1.05 s.
  drv.advance(0.95);
  EXPECT_EQ(ad->shows, 0);
  drv.advance(0.1);
  EXPECT_EQ(ad->shows, 1);
  EXPECT_TRUE(d.log().contains("Show Interstitial True"));
}

TEST_F(TableWithAds, NoInterstitialAfterAPrivateRoomGame) {
  openWithAds();
  // Set before the winning card is laid, so the flag is in force when the game ends.
  Constants::of(d).PLAY_WITH_FRIENDS = true;
  winWithLastCard();
  drv.advance(3);
  EXPECT_EQ(ad->shows, 0);
  EXPECT_FALSE(d.log().contains("Show Interstitial"));
  EXPECT_EQ(fallback->interstitials.size(), 1u) << "not even the third network was asked";
}

TEST_F(TableWithAds, QuittingAGameShowsOneBeforeTheTitle) {
  openWithAds();
  gs->onQuitGameYes();
  // No frame has run since the call, so the show has to happen inside onQuitGameYes itself, with
  // none of the game-over delay.
  EXPECT_EQ(ad->shows, 1);
  drv.step(2);
  EXPECT_EQ(d.screens().current(), "TitleScene");
  EXPECT_EQ(AdsManager::instance(d)->interstitial.get(), ad) << "the ad manager outlives the table";
}

}  // namespace
}  // namespace zepo::testing
