/*
 * Follows full-screen ads through the three networks: what start-up requests, which network wins
 * when several have an ad, and what happens with test units, with ads disabled or with a second
 * manager. Each test calls start(), which runs the first frame, then marks chosen fakes as ready
 * and counts their shows. Log lines are evidence too, so the log is cleared where earlier steps
 * could have left matching lines.
 */
#include "ads/tests/AdsFixture.h"

namespace zepo::testing {
namespace {

TEST_F(AdsFixture, StartUpInitialisesAndPreloadsEverything) {
  start();
  // Comparing the whole list also proves that the line was logged exactly once.
  EXPECT_EQ(lines("Init "), std::vector<std::string>{"Init house-app"});
  EXPECT_EQ(primary->appId, "house-app");
  EXPECT_TRUE(primary->pauseOnAd);
  EXPECT_EQ(video->gameId, "house-game");
  EXPECT_EQ(lines("RequestInterstitial "), std::vector<std::string>{"RequestInterstitial interstitial"});
  ASSERT_EQ(primary->made("interstitial").size(), 1u);
  EXPECT_EQ(primary->made("interstitial")[0]->loads, 1);
  ASSERT_EQ(primary->made("exit-interstitial").size(), 1u);
  EXPECT_EQ(primary->rewarded.loadUnits, std::vector<std::string>{"rewarded"});
  EXPECT_EQ(fallback->accountId, "house-account");
  EXPECT_EQ(fallback->logLevel, "Debug");
  EXPECT_EQ(fallback->userAge, 25);
  ASSERT_EQ(fallback->interstitials.size(), 1u);
  ASSERT_EQ(fallback->rewardeds.size(), 1u);
  EXPECT_EQ(fallback->interstitials[0]->loads, 1);
}

TEST_F(AdsFixture, InterstitialCascadeTakesTheFirstNetworkWithAnAd) {
  start();
  auto* first = primary->made("interstitial").at(0);
  // Refers to the ad object, not to the vector's slot, so it stays valid when later requests make
  // the vector grow.
  auto& third = *fallback->interstitials.at(0);

  // Nothing anywhere: the third network is asked, shows nothing, reloads.
  d.log().clear();
  ads->ShowInterstitial(false);
  EXPECT_EQ(lines("Show Interstitial"), std::vector<std::string>{"Show Interstitial False"});
  EXPECT_TRUE(d.log().contains("Video network video ready False"));
  EXPECT_EQ(video->shows.size(), 0u);
  EXPECT_EQ(fallback->interstitials.size(), 2u) << "a new third-network interstitial is requested";

  // The third network's, once it has one.
  fallback->interstitials.back()->loaded();
  // The video network is still not ready, so the cascade reaches the third network, which now has
  // its second interstitial loaded.
  ads->ShowInterstitial(false);
  EXPECT_EQ(fallback->interstitials.back()->shows, 1);
  // The start-up interstitial was replaced by the newer request, so it is never shown.
  EXPECT_EQ(third.shows, 0);

  // The video network's "video" before the third network.
  fallback->interstitials.back()->loaded();
  video->ready["video"] = true;
  d.log().clear();
  ads->ShowInterstitial(false);
  EXPECT_TRUE(d.log().contains("Video network video ready True"));
  EXPECT_EQ(video->shows, std::vector<std::string>{"video"});
  EXPECT_EQ(fallback->interstitials.back()->shows, 1) << "not shown again";

  // The primary's before everything; closing it requests the next one.
  video->ready["video"] = true;
  // All three networks are ready now: the third network's ad was loaded above but passed over for
  // the video. Only the primary's may be shown.
  first->loaded();
  d.log().clear();
  ads->ShowInterstitial(false);
  EXPECT_EQ(lines("Show Interstitial"), std::vector<std::string>{"Show Interstitial True"});
  EXPECT_EQ(first->shows, 1);
  EXPECT_EQ(video->shows.size(), 1u);
  first->close();
  EXPECT_EQ(lines("RequestInterstitial "), std::vector<std::string>{"RequestInterstitial interstitial"});
  ASSERT_EQ(primary->made("interstitial").size(), 2u);
  // The manager must hold the new object after the close, or later calls would ask the used one.
  EXPECT_EQ(ads->interstitial.get(), primary->made("interstitial")[1]);
  EXPECT_EQ(primary->made("interstitial")[1]->loads, 1);

  // Forced: only the video network's "video".
  video->ready["video"] = false;
  // A loaded primary ad is not used when forced, so with the video not ready this call leaves it
  // unshown.
  primary->made("interstitial")[1]->loaded();
  ads->ShowInterstitial(true);
  EXPECT_EQ(primary->made("interstitial")[1]->shows, 0);
  video->ready["video"] = true;
  ads->ShowInterstitial(true);
  // One show from the unforced cascade and one from here; the forced call made while the video was
  // not ready added none.
  EXPECT_EQ(video->shows.size(), 2u);
}

TEST_F(AdsFixture, TwoGameOversReachTheThirdNetworkOnceItHasLoaded) {
  start();
  // The third network had one ready: the first game over shows it.
  fallback->interstitials.at(0)->loaded();
  // Neither the primary nor the video network has been made ready, so the call falls through to
  // the third.
  ads->ShowInterstitial(false);
  EXPECT_EQ(fallback->interstitials[0]->shows, 1);

  // Shown ones are not reloaded: the next finds it not ready, requests
  // one and shows nothing; the one after shows it once it has loaded.
  d.log().clear();
  ads->ShowInterstitial(false);
  EXPECT_EQ(fallback->interstitials.size(), 2u);
  EXPECT_TRUE(d.log().contains("Fallback interstitial is not ready yet"));
  fallback->interstitials[1]->loaded();
  ads->ShowInterstitial(false);
  EXPECT_EQ(fallback->interstitials[1]->shows, 1);
  // A successful show requests no replacement; only the next call that finds nothing ready does.
  // That is why the count stays at two.
  EXPECT_EQ(fallback->interstitials.size(), 2u);
}

TEST_F(AdsFixture, ExitInterstitialIsLoadedOnceAndFallsBackLikeTheOther) {
  start();
  auto* exit = primary->made("exit-interstitial").at(0);
  exit->loaded();
  d.log().clear();
  ads->ShowAndroidExitInterstitial();
  EXPECT_EQ(lines("Show Interstitial"), std::vector<std::string>{"Show Interstitial True"});
  EXPECT_EQ(exit->shows, 1);
  exit->close();
  EXPECT_EQ(primary->made("exit-interstitial").size(), 1u) << "not reloaded after a show";
  ads->ShowAndroidExitInterstitial();
  // The exit ad was used up by its show and the start-up fallback ad never loaded, so the cascade
  // ends by requesting a second fallback interstitial.
  EXPECT_EQ(fallback->interstitials.size(), 2u) << "then the cascade goes on to the third network";
}

TEST_F(AdsFixture, TestingAdsLeavesTheExitInterstitialOnItsConfiguredUnit) {
  // Settings must change inside this callback, because start() runs the first frame right after it
  // and the units are requested there.
  start([](AdsManager& m) {
    m.testingAds = true;
    m.androidExitInterstitialID = "exit-unit-7";
  });
  EXPECT_EQ(primary->banners.at(0)->unit, "test-banner");
  EXPECT_EQ(primary->made("test-interstitial").size(), 1u);
  // The banner, interstitial and rewarded units switch to test ones, while this one keeps the
  // configured name.
  EXPECT_EQ(primary->made("exit-unit-7").size(), 1u);
  EXPECT_EQ(primary->rewarded.loadUnits, std::vector<std::string>{"test-rewarded"});
  EXPECT_TRUE(d.log().contains("RequestInterstitial test-interstitial"));
}

TEST_F(AdsFixture, AdsDisabledRequestsAndShowsNothing) {
  RewardCalls rc;
  int told = 0;
  // Subscribed before start(), so that a report made during the first frame would be counted as
  // well.
  AdsManager::OnRewardAdLoadedEvent(d).subscribe([&](bool) { ++told; });
  start([](AdsManager& m) { m.adsEnabled = false; });
  EXPECT_TRUE(primary->banners.empty());
  EXPECT_TRUE(primary->interstitials.empty());
  EXPECT_TRUE(primary->rewarded.loadUnits.empty());
  // Still initialised, and the third network still preloads.
  EXPECT_EQ(primary->appId, "house-app");
  EXPECT_EQ(video->gameId, "house-game");
  EXPECT_EQ(fallback->interstitials.size(), 1u);
  EXPECT_EQ(fallback->rewardeds.size(), 1u);

  // Ads are made ready on the video and third networks so that the zero shows below come from the
  // disabled setting, not from a lack of ads.
  video->ready["video"] = video->ready["rewardedVideo"] = true;
  fallback->interstitials[0]->loaded();
  ads->ShowInterstitial(false);
  ads->ShowInterstitial(true);
  ads->ShowAndroidExitInterstitial();
  ads->ShowRewardVideo(rc.callback());
  ads->ShowBanner();
  EXPECT_TRUE(video->shows.empty());
  EXPECT_EQ(fallback->interstitials[0]->shows, 0);
  EXPECT_FALSE(d.log().contains("Show Interstitial"));
  EXPECT_FALSE(ads->rewardVideoReady()) << "no rewarded-video object";
  drv.advance(30);
  EXPECT_EQ(told, 0) << "the reward check runs but reports nothing";
  EXPECT_TRUE(rc.calls.empty());
}

TEST_F(AdsFixture, ALaterInstanceDestroysItself) {
  start();
  auto& second = d.create("AdsManager2");
  // A reference is taken because `second` dangles once the object is destroyed; the ObjRef tests
  // false instead.
  engine::ObjRef ref = second.ref();
  second.addComponent<AdsManager>();
  drv.step();
  EXPECT_FALSE(ref) << "destroyed";
  EXPECT_EQ(AdsManager::instance(d), ads);
  // Still one banner: the later instance requested none before it went.
  EXPECT_EQ(primary->banners.size(), 1u);
}

}  // namespace
}  // namespace zepo::testing
