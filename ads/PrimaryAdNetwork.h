#pragma once
#include <memory>
#include <string>

#include "engine/Event.h"

namespace zepo {

// An ad request without targeting.
struct AdRequest {};

// Banner sizes in density-independent points.
enum class AdSize { Banner, FullBanner, SmartBanner };
struct AdSizePoints {
  int width = 0, height = 0;  // 0 wide: as wide as the screen
};
constexpr AdSizePoints pointsOf(AdSize s) {
  switch (s) {
    case AdSize::Banner:
      return {320, 50};
    case AdSize::FullBanner:
      return {468, 60};
    case AdSize::SmartBanner:
      return {0, 50};
  }
  return {};
}
enum class AdPosition { Bottom };

// The primary ad network's SDK: banner, interstitials and the one shared
// rewarded-video object. Events arrive on the main loop, never inside the
// call that caused them.
class PrimaryBannerView {
 public:
  virtual ~PrimaryBannerView() = default;
  virtual void loadAd(const AdRequest& request) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  engine::Event<> onAdLoaded;
  engine::Event<std::string> onAdFailedToLoad;
};

class PrimaryInterstitial {
 public:
  virtual ~PrimaryInterstitial() = default;
  virtual void loadAd(const AdRequest& request) = 0;
  virtual bool isLoaded() const = 0;
  virtual void show() = 0;
  engine::Event<> onAdLoaded;
  engine::Event<std::string> onAdFailedToLoad;
  engine::Event<> onAdClosed;
};

class PrimaryRewardedVideo {
 public:
  virtual ~PrimaryRewardedVideo() = default;
  virtual void loadAd(const AdRequest& request, const std::string& unitId) = 0;
  virtual bool isLoaded() const = 0;
  virtual void show() = 0;
  engine::Event<> onAdLoaded;
  engine::Event<std::string> onAdFailedToLoad;
  engine::Event<int> onAdRewarded;  // the amount
  engine::Event<> onAdClosed;
};

class PrimaryAdNetwork {
 public:
  virtual ~PrimaryAdNetwork() = default;
  virtual void initialize(const std::string& appId) = 0;
  // Pause the app while a full-screen ad covers it.
  virtual void setPauseAppOnFullScreenAd(bool on) = 0;
  virtual std::shared_ptr<PrimaryBannerView> createBanner(const std::string& unitId, AdSize size,
                                                          AdPosition position) = 0;
  virtual std::shared_ptr<PrimaryInterstitial> createInterstitial(const std::string& unitId) = 0;
  // The SDK's single shared object; null when the SDK has none.
  virtual PrimaryRewardedVideo* rewardedVideo() = 0;
};

}  // namespace zepo
