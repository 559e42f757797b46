#pragma once
#include <memory>
#include <string>

#include "ads/AdNetworks.h"
#include "engine/Component.h"
#include "engine/Event.h"

namespace zepo {

class FallbackAdService;

struct AdHelperStatics {
  engine::Event<> onInterstialAdClosed;
  engine::Event<> onRewardAdsReady;
  engine::Event<> onRewardChips;
};

// The older, simpler ad component: a smart banner and an interstitial of
// the primary network, the third network behind them, and rewarded videos
// on request. Active only where a screen carries it.
class AdHelper : public engine::Component {
 public:
  static AdHelper* myInstance(engine::Device& d) { return d.service<AdHelper>(); }
  static engine::Event<>& onInterstialAdClosed(engine::Device& d) {
    return d.context<AdHelperStatics>().onInterstialAdClosed;
  }
  static engine::Event<>& onRewardAdsReady(engine::Device& d) { return d.context<AdHelperStatics>().onRewardAdsReady; }
  static engine::Event<>& onRewardChips(engine::Device& d) { return d.context<AdHelperStatics>().onRewardChips; }

  std::string PRIMARY_ANDROID_BANNER_ID, PRIMARY_ANDROID_INTER_ID, PRIMARY_IOS_BANNER_ID, PRIMARY_IOS_INTER_ID;
  static constexpr const char* PRIMARY_ANDROID_REWARD_ID = "";
  engine::Ref<FallbackAdService> mFallbackAdService;

  std::shared_ptr<PrimaryBannerView> bannerView;
  std::shared_ptr<PrimaryInterstitial> interstitial;
  PrimaryRewardedVideo* rewardBasedVideo = nullptr;
  bool mRewardReady = false;

  void RequestInterstitial();
  void ShowInterstitial();
  void RequestRewardVideoAds();
  void ShowRewardAds();
  bool isIPad() const { return false; }

 protected:
  void awake() override;
  void start() override;

 private:
  void RequestBanner();

  std::shared_ptr<PrimaryAdNetwork> mPrimary;
  bool mClaimed = false;
  bool mRewardHandlersSet = false;
  bool mRewardedThisShow = false;
};

}  // namespace zepo
