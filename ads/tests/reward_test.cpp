/*
 * Plays rewarded videos from three ad networks against the ads manager and checks what the waiting
 * callback receives, how often and when. The tests fire the networks' load, reward, close and
 * finish events by hand and move the clock with drv.advance, so a delay is checked just before and
 * just after it is due. RewardCalls collects the answers: {true, 1000} for an earned reward,
 * {false, 0} for none.
 */
#include "ads/tests/AdsFixture.h"

namespace zepo::testing {
namespace {

using Calls = std::vector<std::pair<bool, int>>;

// The reward starts the half-second wait: nothing at 0.45 s, the answer by 0.55 s. The close lands
// at 0.45 s, inside that wait, and must neither cut off the answer nor add a {false, 0} of its
// own.
TEST_F(AdsFixture, CompletedRewardedVideoAnswersOnceHalfASecondAfterTheReward) {
  start();
  primary->rewarded.loaded();
  RewardCalls rc;
  ads->ShowRewardVideo(rc.callback());
  EXPECT_TRUE(d.log().contains("Show ShowRewardVideo Ad True"));
  EXPECT_EQ(primary->rewarded.shows, 1);
  // The network's amount of 10 is not passed on; the callback gets 1000.
  primary->rewarded.reward(10);
  EXPECT_TRUE(d.log().contains("HandleRewardBasedVideoRewarded "));
  drv.advance(0.45);
  EXPECT_TRUE(rc.calls.empty());
  primary->rewarded.close();
  drv.advance(0.1);
  EXPECT_EQ(rc.calls, (Calls{{true, 1000}}));
  drv.advance(1);
  EXPECT_EQ(rc.calls, (Calls{{true, 1000}})) << "the close finds nobody waiting";
  EXPECT_TRUE(d.log().contains("HandleRewardBasedAdClosed "));
  EXPECT_EQ(primary->rewarded.loadUnits.size(), 2u) << "the next rewarded video is requested";
}

// With no reward before it, the close itself leads to the answer, between 0.4 and 0.6 s later.
TEST_F(AdsFixture, EarlyClosedRewardedVideoAnswersOnceWithNoReward) {
  start();
  primary->rewarded.loaded();
  RewardCalls rc;
  ads->ShowRewardVideo(rc.callback());
  primary->rewarded.close();
  drv.advance(0.4);
  EXPECT_TRUE(rc.calls.empty());
  drv.advance(0.2);
  EXPECT_EQ(rc.calls, (Calls{{false, 0}}));
  drv.advance(2);
  EXPECT_EQ(rc.calls.size(), 1u);
  EXPECT_EQ(primary->rewarded.loadUnits.size(), 2u);
}

TEST_F(AdsFixture, RewardVideoWithNothingReadyTellsTheListenersAndWaits) {
  std::vector<bool> told;
  // Subscribed before start(), so the exact list below also shows that starting up reports
  // nothing.
  AdsManager::OnRewardAdLoadedEvent(d).subscribe([&](bool b) { told.push_back(b); });
  start();
  RewardCalls rc;
  ads->ShowRewardVideo(rc.callback());
  EXPECT_TRUE(rc.calls.empty());
  EXPECT_EQ(told, std::vector<bool>{false});
  EXPECT_EQ(primary->rewarded.loadUnits.size(), 2u) << "a new primary rewarded video is requested";
  EXPECT_EQ(fallback->rewardeds.at(0)->shows, 0);
  // The stored callback is answered by whichever video closes next.
  primary->rewarded.loaded();
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  // Shown on the network object directly, with no new callback, so the answer below goes to the
  // one kept from the earlier request.
  primary->rewarded.show();
  primary->rewarded.close();
  drv.advance(0.6);
  EXPECT_EQ(rc.calls, (Calls{{false, 0}}));
}

// These results are answered within finish(): the calls are checked without advancing the clock.
TEST_F(AdsFixture, VideoNetworkRewardResults) {
  struct Case {
    ShowResult result;
    const char* line;
    std::pair<bool, int> want;
  } cases[] = {
      {ShowResult::Failed, "The ad failed to be shown.", {false, 0}},
      {ShowResult::Skipped, "The ad was skipped before reaching the end.", {false, 0}},
      {ShowResult::Finished, "The ad was successfully shown.", {true, 1000}},
  };
  start();
  for (const auto& c : cases) {
    video->ready["rewardedVideo"] = true;
    RewardCalls rc;
    ads->ShowRewardVideo(rc.callback());
    ASSERT_EQ(video->shows.back(), "rewardedVideo");
    video->finish(c.result);
    EXPECT_TRUE(d.log().contains(c.line)) << c.line;
    EXPECT_EQ(rc.calls, Calls{c.want}) << c.line;
    EXPECT_FALSE(AdsManager::rewardAdCallback(d)) << "cleared after it was told";
  }
  // Any other result only clears the waiting callback.
  video->ready["rewardedVideo"] = true;
  RewardCalls rc;
  ads->ShowRewardVideo(rc.callback());
  video->finish(static_cast<ShowResult>(7));
  EXPECT_TRUE(rc.calls.empty());
  EXPECT_FALSE(AdsManager::rewardAdCallback(d));
}

TEST_F(AdsFixture, ThirdNetworkRewardedVideo) {
  start();
  auto& third = *fallback->rewardeds.at(0);
  third.loaded();
  RewardCalls rc;
  ads->ShowRewardVideo(rc.callback());
  EXPECT_EQ(third.shows, 1);
  third.completeReward();
  EXPECT_EQ(rc.calls, (Calls{{true, 1000}}));
  // Not ready: the service answers at once and requests another.
  RewardCalls direct;
  // Called past the manager, which would keep the callback waiting when nothing is ready.
  service().ShowRewardBasedVideo(direct.callback());
  EXPECT_EQ(direct.calls, (Calls{{false, 0}}));
  EXPECT_EQ(fallback->rewardeds.size(), 2u);
}

TEST_F(AdsFixture, RewardCheckFirstAfterFiveSecondsThenEveryTen) {
  std::vector<std::pair<double, bool>> told;
  AdsManager::OnRewardAdLoadedEvent(d).subscribe([&](bool b) { told.emplace_back(d.time(), b); });
  start();
  drv.advance(4.9);
  EXPECT_TRUE(told.empty());
  // Now 5.1 s in, just past the first check; ten more seconds reach 15.1 s, which takes in the
  // second check but not a third.
  drv.advance(0.2);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_FALSE(told[0].second);
  video->ready["rewardedVideo"] = true;
  EXPECT_TRUE(ads->rewardVideoReady());
  drv.advance(10);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_TRUE(told[1].second);
  EXPECT_NEAR(told[1].first - told[0].first, 10, 0.02);
}

TEST_F(AdsFixture, NoRewardedObjectMeansNotReadyAndNoReport) {
  primary->hasRewardedObject = false;
  int told = 0;
  AdsManager::OnRewardAdLoadedEvent(d).subscribe([&](bool) { ++told; });
  start();
  video->ready["rewardedVideo"] = true;
  EXPECT_FALSE(ads->rewardVideoReady());
  // Sixteen seconds cover the checks due at 5 s and 15 s, so a zero count means both stayed
  // silent.
  drv.advance(16);
  EXPECT_EQ(told, 0);
  RewardCalls rc;
  ads->ShowRewardVideo(rc.callback());
  EXPECT_TRUE(d.log().contains("rewardBasedVideo is not initialized yet"));
  EXPECT_EQ(video->shows, std::vector<std::string>{"rewardedVideo"}) << "the video network still serves";
}

}  // namespace
}  // namespace zepo::testing
