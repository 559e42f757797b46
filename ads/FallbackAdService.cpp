/*
 * Runs the third network for AdsManager and AdHelper. StartService has to come first: it obtains
 * the network, without which the request methods return silently, and preloads an interstitial and
 * a rewarded video. The banner is created only when ShowbannerAd asks for it. Showing a
 * full-screen ad that isn't ready requests a new one for next time. Rewarded results go to a
 * callback kept per device, outside the component.
 */
#include "ads/FallbackAdService.h"

#include "ads/AdsSettings.h"

namespace zepo {

void FallbackAdService::awake() {
  const auto& s = device().settings();
  using namespace adsconfig;
  accountID = s.get(kFallbackAccount, "house-account");
  testMode = flag(s, kFallbackTestMode, false);
  // Passes the current value as the default, so an unset key leaves the position at 8.
  bannerPosition = static_cast<int>(s.getInt(kFallbackBannerPosition, bannerPosition));
  androidBannerID = s.get(kFallbackBanner, "banner");
  androidInterstitialID = s.get(kFallbackInterstitial, "interstitial");
  androidRewardID = s.get(kFallbackReward, "rewarded");
}

void FallbackAdService::StartService() {
  initializeFallbackAds();
  RequestInterstitial();
  RequestRewardedVideo();
}

void FallbackAdService::initializeFallbackAds() {
  mNetwork = adNetworks(device()).fallback;
  // Test mode replaces the configured account, just as placement() replaces the configured ids.
  if (testMode) accountID = adsconfig::kFallbackTestAccount;
  mNetwork->initialize(accountID);
  mNetwork->setLogLevel("Debug");
  mNetwork->setUserAge(25);
}

void FallbackAdService::logEvents(FallbackFullscreenAd& ad, const std::string& kind) {
  auto& log = device().log();
  ad.onLoadSucceeded.subscribe([&log, kind] { log.debug("Fallback " + kind + " loaded"); });
  ad.onLoadFailed.subscribe(
      [&log, kind](const std::string& e) { log.debug("Fallback " + kind + " load failed: " + e); });
  ad.onDisplayed.subscribe([&log, kind] { log.debug("Fallback " + kind + " displayed"); });
  ad.onDismissed.subscribe([&log, kind] { log.debug("Fallback " + kind + " dismissed"); });
}

void FallbackAdService::RequestBanner() {
  const std::string id = placement(androidBannerID, adsconfig::kFallbackTestBanner);
  // An empty id turns the banner off. In test mode the id is the fixed test one, so an empty
  // configured id doesn't.
  if (id.empty() || !mNetwork) return;
  bannerAd = mNetwork->createBanner(id, kBannerWidth, kBannerHeight, bannerPosition);
  auto& log = device().log();
  bannerAd->onLoadSucceeded.subscribe([&log] { log.debug("Fallback banner loaded"); });
  bannerAd->onLoadFailed.subscribe([&log](const std::string& e) { log.debug("Fallback banner load failed: " + e); });
  bannerAd->load();
}

void FallbackAdService::RequestInterstitial() {
  const std::string id = placement(androidInterstitialID, adsconfig::kFallbackTestInterstitial);
  if (id.empty() || !mNetwork) return;
  interstitialAd = mNetwork->createInterstitial(id);
  logEvents(*interstitialAd, "interstitial");
  interstitialAd->load();
}

void FallbackAdService::RequestRewardedVideo() {
  const std::string id = placement(androidRewardID, adsconfig::kFallbackTestReward);
  if (id.empty() || !mNetwork) return;
  rewardedVideoAd = mNetwork->createRewardedVideo(id);
  logEvents(*rewardedVideoAd, "rewarded video");
  engine::Device* d = &device();
  // The video is loaded before anyone asks to show it, so the callback is looked up when the event
  // arrives. It is called through a copy, since it may start another show and overwrite the stored
  // one while running.
  rewardedVideoAd->onRewardActionCompleted.subscribe([d] {
    if (auto cb = rewardAdCallback(*d)) cb(true, AdsManager::kRewardAmount);
  });
  rewardedVideoAd->onDisplayFailed.subscribe([d](const std::string&) {
    if (auto cb = rewardAdCallback(*d)) cb(false, 0);
  });
  rewardedVideoAd->load();
}

void FallbackAdService::ShowbannerAd() {
  // Repeated calls keep the existing banner, even one whose load failed.
  if (!bannerAd) RequestBanner();
}

void FallbackAdService::HideBannerAd() {
  if (!bannerAd) return;
  bannerAd->destroy();
  // Dropping the pointer lets the next ShowbannerAd create a new banner.
  bannerAd.reset();
}

void FallbackAdService::ShowInterstitial() {
  if (IsInterstitialAdReady()) {
    interstitialAd->show();
    return;
  }
  device().log().debug("Fallback interstitial is not ready yet");
  // Nothing is shown this time; the new request serves a later call.
  RequestInterstitial();
}

void FallbackAdService::ShowRewardBasedVideo(RewardAdCallback callback) {
  rewardAdCallback(device()) = callback;
  if (IsRewadAdReady()) {
    rewardedVideoAd->show();
    return;
  }
  device().log().debug("Fallback rewarded video is not ready yet");
  RequestRewardedVideo();
  // The caller gets (false, 0) within this call, while the video just requested is still to load.
  if (callback) callback(false, 0);
}

}  // namespace zepo
