/*
 * Abstract interface between FallbackAdService and whatever implements the third network. The
 * service initializes the network, creates an ad for a placement, subscribes to its events and
 * then calls load(). Full-screen ads are shown later, once isReady() is true.
 */
#pragma once
#include <memory>
#include <string>

#include "engine/Event.h"

namespace zepo {

// The third ad network's SDK. Events arrive on the main loop.
class FallbackBannerAd {
 public:
  virtual ~FallbackBannerAd() = default;
  virtual void load() = 0;
  // A banner has no show() or hide(): the service loads one to bring it up and calls this before
  // letting go of it.
  virtual void destroy() = 0;
  engine::Event<> onLoadSucceeded;
  engine::Event<std::string> onLoadFailed;
  engine::Event<> onInteraction;
};

// An interstitial or a rewarded video.
class FallbackFullscreenAd {
 public:
  virtual ~FallbackFullscreenAd() = default;
  virtual void load() = 0;
  virtual bool isReady() const = 0;
  virtual void show() = 0;
  engine::Event<> onLoadSucceeded;
  engine::Event<std::string> onLoadFailed;
  engine::Event<> onWillDisplay;
  engine::Event<> onDisplayed;
  engine::Event<std::string> onDisplayFailed;
  engine::Event<> onInteraction;
  engine::Event<> onReceived;
  engine::Event<> onUserLeftApplication;
  engine::Event<> onDismissed;
  engine::Event<> onRewardActionCompleted;  // rewarded videos only
};

class FallbackAdNetwork {
 public:
  virtual ~FallbackAdNetwork() = default;
  virtual void initialize(const std::string& accountId) = 0;
  virtual void setLogLevel(const std::string& level) = 0;
  virtual void setUserAge(int age) = 0;
  // The position is a plain number in the network's own coding, passed through from the service's
  // bannerPosition.
  virtual std::shared_ptr<FallbackBannerAd> createBanner(const std::string& placementId, int width, int height,
                                                         int positionCode) = 0;
  virtual std::shared_ptr<FallbackFullscreenAd> createInterstitial(const std::string& placementId) = 0;
  virtual std::shared_ptr<FallbackFullscreenAd> createRewardedVideo(const std::string& placementId) = 0;
};

}  // namespace zepo
