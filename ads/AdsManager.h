#pragma once
#include <functional>
#include <memory>
#include <string>

#include "ads/AdNetworks.h"
#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Event.h"

namespace zepo {

class FallbackAdService;

// The outcome of a rewarded video: completed, and the amount (1000 when
// completed, else 0).
using RewardAdCallback = std::function<void(bool completed, int amount)>;
// Whether a rewarded video can be shown now.
using RewardAdLoaded = engine::Event<bool>;

// What the ad manager keeps once per app run (its statics).
struct AdsManagerStatics {
  RewardAdCallback rewardAdCallback;
  RewardAdLoaded OnRewardAdLoadedEvent;
};

// The one component the game talks to about ads: it starts the three
// networks, keeps the banner at the bottom for the whole run, preloads the
// full-screen ads and shows the first network that has one ready.
class AdsManager : public engine::Component {
 public:
  // The live instance, or null (no ad manager: ads are skipped).
  static AdsManager* instance(engine::Device& d) { return d.service<AdsManager>(); }
  static RewardAdCallback& rewardAdCallback(engine::Device& d) {
    return d.context<AdsManagerStatics>().rewardAdCallback;
  }
  static RewardAdLoaded& OnRewardAdLoadedEvent(engine::Device& d) {
    return d.context<AdsManagerStatics>().OnRewardAdLoadedEvent;
  }

  // Settings, read from the device's settings when the component wakes;
  // a test may change them before the first frame.
  bool adsEnabled = true;
  bool testingAds = false;
  std::string androidAppID;
  std::string androidBannerID, androidInterstitialID, androidExitInterstitialID, androidRewardID;
  std::string androidVideoNetworkID;
  // Counterparts for another platform; this build reads the ones above.
  std::string iosAppID, iosBannerID, iosInterstitialID, iosRewardID, iosVideoNetworkID;

  // The third network's service; one is added to this object when unset.
  engine::Ref<FallbackAdService> fallbackAdService;

  std::shared_ptr<PrimaryInterstitial> interstitial;
  std::shared_ptr<PrimaryInterstitial> exitInterstitialAndroid;
  std::shared_ptr<PrimaryBannerView> bannerView;
  PrimaryRewardedVideo* rewardBasedVideo = nullptr;
  bool rewardBasedEventHandlersSet = false;

  AdsManager() { wantUpdates(); }

  void ShowInterstitial(bool forceVideoNetworkAd);
  void ShowAndroidExitInterstitial();
  void ShowRewardVideo(RewardAdCallback callback);
  bool rewardVideoReady() const;
  void ShowBanner();
  void HideBanner();

  // The screen's diagonal in inches, from the display the backend reports.
  static double DeviceDiagonalSizeInInches(engine::Device& d);
  // The same from pixels and dots per inch (0 dpi: infinite).
  static double diagonalInches(double widthPixels, double heightPixels, double dpi);
  // The banner for a diagonal: the full banner above 6.5 inches.
  static AdSize bannerSizeFor(double inches) { return inches > 6.5 ? AdSize::FullBanner : AdSize::Banner; }

  // The periodic reward check (also run by the component on its own).
  void CheckForRewardAd();

  // The first reward check comes this long after start, then every period.
  static constexpr double kFirstRewardCheck = 5, kRewardCheckPeriod = 10;
  static constexpr int kRewardAmount = 1000;

  // The reward check runs on frame time and needs no frames of its own.
  bool needsFrames() const override { return false; }

 protected:
  void awake() override;
  void start() override;
  void update(float dt) override;

 private:
  void Init();
  void RequestBanner();
  void RequestInterstitial();
  void RequestExitInterstitial();
  void RequestRewardBasedVideo();
  void showCascade(const std::shared_ptr<PrimaryInterstitial>& primary, const std::string& nullLine);
  void ShowVideoNetworkReward();
  void HandleVideoNetworkRewardResult(ShowResult result);
  void answerReward(bool completed, int amount);
  engine::Ref<AdsManager> selfRef() { return std::static_pointer_cast<AdsManager>(shared_from_this()); }

  AdNetworks mNetworks;
  bool mClaimed = false;
  double mNextRewardCheck = -1;
};

// Makes the app's ad manager once (the first screen calls it).
AdsManager* makeAdsManager(engine::Device& d);

}  // namespace zepo
