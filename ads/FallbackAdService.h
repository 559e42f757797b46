#pragma once
#include <memory>
#include <string>

#include "ads/AdNetworks.h"
#include "ads/AdsManager.h"
#include "engine/Component.h"

namespace zepo {

struct FallbackAdServiceStatics {
  RewardAdCallback rewardAdCallback;
};

// Drives the third ad network: used only when the others have nothing.
// Its interstitial and rewarded video are loaded at start and again after
// a show that found them not ready; nothing reloads after a show.
class FallbackAdService : public engine::Component {
 public:
  // The callback of the last rewarded video shown through this service;
  // it is not cleared after use.
  static RewardAdCallback& rewardAdCallback(engine::Device& d) {
    return d.context<FallbackAdServiceStatics>().rewardAdCallback;
  }

  std::string accountID;
  bool testMode = false;
  int bannerPosition = 8;                                               // the network's code for bottom centre
  std::string androidBannerID, androidInterstitialID, androidRewardID;  // empty: that kind is off
  std::string iosBannerID, iosInterstitialID, iosRewardID;

  std::shared_ptr<FallbackBannerAd> bannerAd;
  std::shared_ptr<FallbackFullscreenAd> interstitialAd;
  std::shared_ptr<FallbackFullscreenAd> rewardedVideoAd;

  void StartService();
  void ShowbannerAd();
  void HideBannerAd();
  void ShowInterstitial();
  bool IsInterstitialAdReady() const { return interstitialAd && interstitialAd->isReady(); }
  bool IsRewadAdReady() const { return rewardedVideoAd && rewardedVideoAd->isReady(); }
  void ShowRewardBasedVideo(RewardAdCallback callback);
  void ShowRewardBasedVideo() { ShowRewardBasedVideo(nullptr); }

  static constexpr int kBannerWidth = 320, kBannerHeight = 50;

 protected:
  void awake() override;

 private:
  void initializeFallbackAds();
  void RequestBanner();
  void RequestInterstitial();
  void RequestRewardedVideo();
  void logEvents(FallbackFullscreenAd& ad, const std::string& kind);
  std::string placement(const std::string& configured, const char* test) const { return testMode ? test : configured; }

  std::shared_ptr<FallbackAdNetwork> mNetwork;
};

}  // namespace zepo
