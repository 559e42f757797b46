/*
 * Runs the AdHelper component against the fakes: its delayed first load, its turn to the third
 * network, the reload after a close and the single reward for each show. The tests add the
 * component themselves instead of calling start(), so `ads` stays null and service() must not be
 * used here.
 */
#include "ads/AdHelper.h"
#include "ads/FallbackAdService.h"
#include "ads/tests/AdsFixture.h"

namespace zepo::testing {
namespace {

TEST_F(AdsFixture, AdHelperLoadsAfterFiveSecondsAndFallsBack) {
  auto& o = d.create("AdHelper");
  auto& h = o.addComponent<AdHelper>();
  h.PRIMARY_ANDROID_BANNER_ID = "smart-unit";
  h.PRIMARY_ANDROID_INTER_ID = "helper-inter";
  int closedEvents = 0;
  AdHelper::onInterstialAdClosed(d).subscribe([&] { ++closedEvents; });
  drv.step();
  EXPECT_EQ(AdHelper::myInstance(d), &h);
  EXPECT_EQ(fallback->interstitials.size(), 1u) << "the third network starts at once";
  EXPECT_TRUE(primary->banners.empty());
  // The primary's requests wait five seconds of driver time, so the list that was empty after the
  // first frame now holds one banner.
  drv.advance(5);
  ASSERT_EQ(primary->banners.size(), 1u);
  EXPECT_EQ(primary->banners[0]->size, AdSize::SmartBanner);
  EXPECT_EQ(primary->banners[0]->unit, "smart-unit");
  EXPECT_TRUE(d.log().contains("smart-unit"));
  ASSERT_EQ(primary->made("helper-inter").size(), 1u);

  primary->banners[0]->failed("no fill");
  EXPECT_EQ(fallback->banners.size(), 1u);

  // Neither network has a loaded interstitial yet, so nothing is shown and the third network is
  // asked for another.
  h.ShowInterstitial();
  EXPECT_TRUE(d.log().contains("Interstitial is not ready yet."));
  EXPECT_EQ(fallback->interstitials.size(), 2u) << "the third network was asked";

  auto* inter = primary->made("helper-inter")[0];
  inter->loaded();
  h.ShowInterstitial();
  EXPECT_EQ(inter->shows, 1);
  inter->close();
  EXPECT_TRUE(d.log().contains("HandleInterstitialClosed event received"));
  // Closing both requests a replacement and raises the closed event, once.
  EXPECT_EQ(primary->made("helper-inter").size(), 2u);
  EXPECT_EQ(closedEvents, 1);
}

TEST_F(AdsFixture, AdHelperRewardsOncePerShow) {
  auto& h = d.create("AdHelper").addComponent<AdHelper>();
  drv.step();
  int ready = 0, chips = 0;
  AdHelper::onRewardAdsReady(d).subscribe([&] { ++ready; });
  AdHelper::onRewardChips(d).subscribe([&] { ++chips; });
  h.RequestRewardVideoAds();
  EXPECT_EQ(primary->rewarded.loadUnits, std::vector<std::string>{""});
  primary->rewarded.loaded();
  EXPECT_EQ(ready, 1);
  EXPECT_TRUE(d.log().contains("reward ad loaded"));
  h.ShowRewardAds();
  primary->rewarded.reward(5);
  primary->rewarded.reward(5);
  EXPECT_EQ(chips, 1) << "once per show";
  EXPECT_TRUE(d.log().contains("on rewarded: 5"));
  primary->rewarded.close();
  EXPECT_EQ(primary->rewarded.loadUnits.size(), 2u) << "loaded again after the close";
  // A new show re-arms the reward, so the next one counts and chips reaches 2.
  h.ShowRewardAds();
  primary->rewarded.reward(5);
  EXPECT_EQ(chips, 2);

  // A failed load shows the third network's rewarded video when it is ready.
  fallback->rewardeds.at(0)->loaded();
  // The rewarded video made at start-up is loaded by now, so the failure shows it directly,
  // without another ShowRewardAds call.
  primary->rewarded.failed("no fill");
  EXPECT_EQ(fallback->rewardeds[0]->shows, 1);
}

}  // namespace
}  // namespace zepo::testing
