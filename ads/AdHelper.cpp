/*
 * Claims this component's service slot on waking, then in start() takes the primary network from
 * the shared AdNetworks and schedules one banner and one interstitial request. A banner that fails
 * to load, or an interstitial asked for before it is ready, is handed to the FallbackAdService.
 * Rewarded videos run only when asked for, through handlers set once on the network's shared video
 * object. Closings, readiness and rewards go out as device-wide events, so listeners need no
 * pointer to this component.
 */
#include "ads/AdHelper.h"

#include "ads/FallbackAdService.h"

namespace zepo {

namespace {
// Its delayed calls, by name.
constexpr engine::Method kRequestBanner{"RequestBanner"};
constexpr engine::Method kRequestInterstitial{"RequestInterstitial"};
}  // namespace


void AdHelper::awake() {
  mClaimed = device().claimService(*this);
  // Without the claim nothing is bound here and start() returns early, so the component makes no
  // requests by itself.
  if (!mClaimed) return;
  bindMethod(kRequestBanner, [this] { RequestBanner(); });
  bindMethod(kRequestInterstitial, [this] { RequestInterstitial(); });
}

void AdHelper::start() {
  if (!mClaimed) return;
  mPrimary = adNetworks(device()).primary;
  // A service assigned beforehand is kept. The reference must be set before the delayed
  // RequestBanner runs, because that call copies it into its failure handler.
  if (!mFallbackAdService) {
    gameObject().addComponent<FallbackAdService>();
    mFallbackAdService = gameObject().getRef<FallbackAdService>();
  }
  invoke(kRequestBanner, 5);
  invoke(kRequestInterstitial, 5);
  mFallbackAdService->StartService();
}

void AdHelper::RequestBanner() {
  device().log().debug(PRIMARY_ANDROID_BANNER_ID);
  bannerView = mPrimary->createBanner(PRIMARY_ANDROID_BANNER_ID, AdSize::SmartBanner, AdPosition::Bottom);
  // The failure arrives in a later turn of the main loop, so the handler holds its own reference
  // and checks it before use.
  auto fallback = mFallbackAdService;
  bannerView->onAdFailedToLoad.subscribe([fallback](const std::string&) {
    if (auto* f = fallback.get()) f->ShowbannerAd();
  });
  bannerView->loadAd(AdRequest{});
}

void AdHelper::RequestInterstitial() {
  interstitial = mPrimary->createInterstitial(PRIMARY_ANDROID_INTER_ID);
  auto& log = device().log();
  engine::Device* d = &device();
  engine::Ref<AdHelper> self = std::static_pointer_cast<AdHelper>(shared_from_this());
  interstitial->onAdLoaded.subscribe([&log] { log.debug("HandleInterstitialLoaded event received"); });
  interstitial->onAdFailedToLoad.subscribe(
      [&log](const std::string& m) { log.debug("HandleInterstitialFailedToLoad event received with message: " + m); });
  interstitial->onAdClosed.subscribe([&log, d, self] {
    log.debug("HandleInterstitialClosed event received");
    // The next load starts before listeners hear of the closing. A listener that calls
    // ShowInterstitial at once finds the new ad still unloaded and gets the fallback's instead.
    if (auto* h = self.get()) h->RequestInterstitial();
    onInterstialAdClosed(*d).raise();
  });
  interstitial->loadAd(AdRequest{});
}

void AdHelper::ShowInterstitial() {
  // The pointer is null until the first delayed request has run; that case and a load still under
  // way both end at the fallback.
  if (interstitial && interstitial->isLoaded()) {
    interstitial->show();
    return;
  }
  device().log().debug("Interstitial is not ready yet.");
  if (auto* f = mFallbackAdService.get()) f->ShowInterstitial();
}

void AdHelper::RequestRewardVideoAds() {
  // This public method can be called before start() has filled mPrimary.
  if (!mPrimary) mPrimary = adNetworks(device()).primary;
  rewardBasedVideo = mPrimary->rewardedVideo();
  if (!rewardBasedVideo) return;
  // The network returns the same video object each time, so subscribing again would double every
  // reaction: after two requests, one closing would start two loads.
  if (!mRewardHandlersSet) {
    mRewardHandlersSet = true;
    auto& log = device().log();
    engine::Device* d = &device();
    engine::Ref<AdHelper> self = std::static_pointer_cast<AdHelper>(shared_from_this());
    rewardBasedVideo->onAdClosed.subscribe([&log, self] {
      log.debug("reward ad closed");
      if (auto* h = self.get()) h->rewardBasedVideo->loadAd(AdRequest{}, PRIMARY_ANDROID_REWARD_ID);
    });
    rewardBasedVideo->onAdLoaded.subscribe([&log, d, self] {
      log.debug("reward ad loaded");
      if (auto* h = self.get()) h->mRewardReady = true;
      onRewardAdsReady(*d).raise();
    });
    rewardBasedVideo->onAdRewarded.subscribe([&log, d, self](int amount) {
      log.debug("on rewarded: " + std::to_string(amount));
      auto* h = self.get();
      // One show pays once: a second reward event is logged but raises nothing until ShowRewardAds
      // clears the flag.
      if (!h || h->mRewardedThisShow) return;
      h->mRewardedThisShow = true;
      onRewardChips(*d).raise();
    });
    rewardBasedVideo->onAdFailedToLoad.subscribe([self](const std::string&) {
      if (auto* h = self.get())
        if (auto* f = h->mFallbackAdService.get()) f->ShowRewardBasedVideo();
    });
  }
  rewardBasedVideo->loadAd(AdRequest{}, PRIMARY_ANDROID_REWARD_ID);
}

void AdHelper::ShowRewardAds() {
  if (!rewardBasedVideo) return;
  mRewardedThisShow = false;
  rewardBasedVideo->show();
}

}  // namespace zepo
