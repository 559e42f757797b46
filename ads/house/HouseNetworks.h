/*
 * Declares the factories behind the three ad roles. Each is created for one device, which it holds
 * by reference and which must therefore outlive it. The primary and fallback networks hand out ad
 * objects that load and show themselves, while the video network keeps its ads inside, by
 * placement name, and is asked to show them.
 */
#pragma once
#include <map>
#include <memory>
#include <string>

#include "ads/FallbackAdNetwork.h"
#include "ads/PrimaryAdNetwork.h"
#include "ads/VideoAdNetwork.h"
#include "ads/house/HouseLibrary.h"
#include "engine/Device.h"

namespace zepo {

// The desktop's own ad networks: each role reads its ads from a house
// catalogue at the address in its setting (none: nothing is ever ready).
// Units are the catalogue's entries named by the unit or placement ids.

class HousePrimaryNetwork : public PrimaryAdNetwork {
 public:
  explicit HousePrimaryNetwork(engine::Device& d);
  void initialize(const std::string& appId) override;
  void setPauseAppOnFullScreenAd(bool on) override { mPauseOnAd = on; }
  std::shared_ptr<PrimaryBannerView> createBanner(const std::string& unitId, AdSize size, AdPosition position) override;
  std::shared_ptr<PrimaryInterstitial> createInterstitial(const std::string& unitId) override;
  // A borrowed pointer to the one object kept in mRewarded; callers must not delete it.
  PrimaryRewardedVideo* rewardedVideo() override;

 private:
  engine::Device& mDevice;
  std::shared_ptr<PrimaryRewardedVideo> mRewarded;
  bool mPauseOnAd = false;
};

// Must be owned by a shared_ptr before initialize is called, because preload takes a weak pointer
// to the network through shared_from_this.
class HouseVideoNetwork : public VideoAdNetwork, public std::enable_shared_from_this<HouseVideoNetwork> {
 public:
  explicit HouseVideoNetwork(engine::Device& d) : mDevice(d) {}
  void initialize(const std::string& gameId) override;
  bool isReady(const std::string& placement) override;
  void show(const std::string& placement, std::function<void(ShowResult)> done) override;

 private:
  // loading guards against a second request, and ad.ok says whether the placement can be shown.
  // Both are false between a failed load and the next one.
  struct Placement {
    bool loading = false;
    HouseLoad ad;
  };
  void preload(const std::string& placement);

  engine::Device& mDevice;
  std::map<std::string, Placement> mPlacements;
  bool mStarted = false;
};

class HouseFallbackNetwork : public FallbackAdNetwork {
 public:
  explicit HouseFallbackNetwork(engine::Device& d) : mDevice(d) {}
  void initialize(const std::string& accountId) override;
  void setLogLevel(const std::string& level) override { mLogLevel = level; }
  void setUserAge(int age) override { mUserAge = age; }
  std::shared_ptr<FallbackBannerAd> createBanner(const std::string& placementId, int width, int height,
                                                 int positionCode) override;
  // This and createRewardedVideo give the same kind of object, differing only in its rewarded
  // flag.
  std::shared_ptr<FallbackFullscreenAd> createInterstitial(const std::string& placementId) override;
  std::shared_ptr<FallbackFullscreenAd> createRewardedVideo(const std::string& placementId) override;

 private:
  engine::Device& mDevice;
  std::string mLogLevel;
  int mUserAge = 0;
};

}  // namespace zepo
