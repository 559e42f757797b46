/*
 * Implements the primary, video and fallback networks on shared machinery: HouseLibrary delivers a
 * unit with its picture, and HouseOverlay puts it on screen. A full-screen ad keeps the delivered
 * HouseLoad, whose ok flag doubles as its readiness; show() passes it to the overlay and clears
 * the flag once accepted, so each load serves one show. The overlay's callbacks are translated
 * into the events or result codes of the network in question. They hold weak pointers, so an ad
 * dropped by its owner raises no more events. Each role reads its own catalogue setting.
 */
#include "ads/house/HouseNetworks.h"

#include "ads/AdsSettings.h"
#include "ads/house/HouseOverlay.h"
#include "net/MainQueue.h"

namespace zepo {

namespace {

// A rewarded unit that gives no length plays this long.
constexpr double kDefaultRewardedSeconds = 15;

// Read anew at each load, so a changed setting counts from the next load on. An empty one makes
// the library answer with an error, which reaches an ad object as a failed load.
std::string catalogueOf(engine::Device& d, const char* key) { return d.settings().get(key); }

// Loads `unit` of the role's catalogue for the ad object `self`; the
// answer is dropped when the object is gone by then.
template <class T>
void loadFor(engine::Device& d, const char* catalogueKey, const std::string& unit, const std::shared_ptr<T>& self,
             void (T::*onLoaded)(HouseLoad)) {
  std::weak_ptr<T> weak = self;
  houseLibrary(d).load(d, catalogueOf(d, catalogueKey), unit, [weak, onLoaded](HouseLoad r) {
    // The locked pointer keeps the object alive while its handlers run, even if one of them drops
    // the owner's last reference.
    if (auto s = weak.lock()) ((*s).*onLoaded)(std::move(r));
  });
}

// Raises an event of `self` on the main loop, keeping it alive meanwhile.
template <class T, class Fn>
void later(engine::Device& d, const std::shared_ptr<T>& self, Fn fn) {
  // The strong pointer is deliberate here: the event still arrives when the owner lets go of the
  // ad right after the call.
  net::mainQueue(d).post([self, fn] { fn(*self); });
}

// A banner shown through the overlay while loaded and not hidden.
class BannerSlot {
 public:
  explicit BannerSlot(engine::Device& d) : mDevice(d) {}
  // Dropping the owning banner object therefore also takes the banner off the screen.
  ~BannerSlot() { remove(); }
  void place(const HouseLoad& ad, AdSizePoints size, bool visible) {
    // A second load replaces the first banner. Without this the old handle would be overwritten
    // and its banner could no longer be removed.
    remove();
    auto& overlay = HouseOverlay::of(mDevice);
    mOverlay = std::static_pointer_cast<HouseOverlay>(overlay.shared_from_this());
    mHandle = overlay.addBanner(ad.sprite, ad.unit.click, size);
    overlay.setBannerVisible(mHandle, visible);
  }
  // Does nothing before the first place(), so the owner must remember the wish itself and pass it
  // to place().
  void setVisible(bool on) {
    if (auto* o = mOverlay.get()) o->setBannerVisible(mHandle, on);
  }
  void remove() {
    if (auto* o = mOverlay.get()) o->removeBanner(mHandle);
    // The reset makes a repeated remove() do nothing; place(), destroy() and the destructor can
    // all call it on the same slot.
    mOverlay.reset();
  }

 private:
  engine::Device& mDevice;
  engine::Ref<HouseOverlay> mOverlay;
  int mHandle = 0;
};

// show() and hide() may come before the picture does. mShown keeps the latest wish and loaded()
// applies it: show() followed by hide() during the download places the banner invisibly.
class HouseBanner : public PrimaryBannerView, public std::enable_shared_from_this<HouseBanner> {
 public:
  HouseBanner(engine::Device& d, std::string unit, AdSize size)
      : mDevice(d), mUnit(std::move(unit)), mSize(size), mSlot(d) {}
  void loadAd(const AdRequest&) override {
    loadFor(mDevice, adsconfig::kPrimaryCatalogue, mUnit, shared_from_this(), &HouseBanner::loaded);
  }
  void show() override {
    mShown = true;
    mSlot.setVisible(true);
  }
  void hide() override {
    mShown = false;
    mSlot.setVisible(false);
  }

 private:
  void loaded(HouseLoad r) {
    auto keep = shared_from_this();
    // A failed reload leaves a banner that is already placed where it is.
    if (!r.ok) return onAdFailedToLoad.raise(r.error);
    // A SmartBanner becomes {0, 50} here, where width 0 stands for the full screen width.
    mSlot.place(r, pointsOf(mSize), mShown);
    onAdLoaded.raise();
  }
  engine::Device& mDevice;
  std::string mUnit;
  AdSize mSize;
  BannerSlot mSlot;
  bool mShown = false;
};

class HouseInterstitial : public PrimaryInterstitial, public std::enable_shared_from_this<HouseInterstitial> {
 public:
  HouseInterstitial(engine::Device& d, std::string unit) : mDevice(d), mUnit(std::move(unit)) {}
  void loadAd(const AdRequest&) override {
    loadFor(mDevice, adsconfig::kPrimaryCatalogue, mUnit, shared_from_this(), &HouseInterstitial::loaded);
  }
  bool isLoaded() const override { return mAd.ok; }
  void show() override {
    // An unready ad is skipped without any event, so callers have to ask isLoaded() first.
    if (!mAd.ok) return;
    std::weak_ptr<HouseInterstitial> weak = shared_from_this();
    FullscreenEvents ev;
    ev.closed = [weak](bool) {
      if (auto s = weak.lock()) s->onAdClosed.raise();
    };
    // The length goes through unchanged, so 0 stays a still ad. If the overlay refuses, ok remains
    // set and the same ad can be shown later.
    if (!HouseOverlay::of(mDevice).showFullscreen({mAd.sprite, mAd.unit.click, mAd.unit.seconds, false}, ev)) {
      mDevice.log().debug("ads: another ad is showing");
      return;
    }
    mAd.ok = false;  // shown once
  }

 private:
  void loaded(HouseLoad r) {
    auto keep = shared_from_this();
    // Stored before the event is raised, so a handler already sees isLoaded() true. A failed
    // answer also overwrites an ad that was ready.
    mAd = std::move(r);
    if (mAd.ok)
      onAdLoaded.raise();
    else
      onAdFailedToLoad.raise(mAd.error);
  }
  engine::Device& mDevice;
  std::string mUnit;
  HouseLoad mAd;
};

class HouseRewardedVideo : public PrimaryRewardedVideo, public std::enable_shared_from_this<HouseRewardedVideo> {
 public:
  explicit HouseRewardedVideo(engine::Device& d) : mDevice(d) {}
  void loadAd(const AdRequest&, const std::string& unitId) override {
    // The old ad is given up at once, so isLoaded() is false until the new answer; the
    // interstitial above keeps its old ad until then.
    mAd = {};
    loadFor(mDevice, adsconfig::kPrimaryCatalogue, unitId, shared_from_this(), &HouseRewardedVideo::loaded);
  }
  bool isLoaded() const override { return mAd.ok; }
  void show() override {
    if (!mAd.ok) return;
    std::weak_ptr<HouseRewardedVideo> weak = shared_from_this();
    // Copied now because a loadAd() during the show clears mAd, and the reward must be that of the
    // video being watched.
    const int amount = mAd.unit.reward;
    FullscreenEvents ev;
    ev.watchedToEnd = [weak, amount] {
      if (auto s = weak.lock()) s->onAdRewarded.raise(amount);
    };
    // The flag is ignored: the reward comes from watchedToEnd alone, and closing only reports the
    // end.
    ev.closed = [weak](bool) {
      if (auto s = weak.lock()) s->onAdClosed.raise();
    };
    // A unit of 0 seconds plays for 15, one of 20 seconds for 20, so a rewarded ad always has an
    // end to reach.
    const double secs = mAd.unit.seconds > 0 ? mAd.unit.seconds : kDefaultRewardedSeconds;
    if (!HouseOverlay::of(mDevice).showFullscreen({mAd.sprite, mAd.unit.click, secs, true}, ev)) {
      mDevice.log().debug("ads: another ad is showing");
      return;
    }
    mAd.ok = false;
  }

 private:
  void loaded(HouseLoad r) {
    auto keep = shared_from_this();
    mAd = std::move(r);
    if (mAd.ok)
      onAdLoaded.raise();
    else
      onAdFailedToLoad.raise(mAd.error);
  }
  engine::Device& mDevice;
  HouseLoad mAd;
};

class HouseFallbackBanner : public FallbackBannerAd, public std::enable_shared_from_this<HouseFallbackBanner> {
 public:
  HouseFallbackBanner(engine::Device& d, std::string placement, int w, int h)
      : mDevice(d), mPlacement(std::move(placement)), mSize{w, h}, mSlot(d) {}
  void load() override {
    loadFor(mDevice, adsconfig::kFallbackCatalogue, mPlacement, shared_from_this(), &HouseFallbackBanner::loaded);
  }
  void destroy() override {
    // Stops a download still under way: its answer finds the flag set, places nothing and raises
    // nothing. The flag is never cleared, so a new banner needs a new object.
    mDestroyed = true;
    mSlot.remove();
  }

 private:
  void loaded(HouseLoad r) {
    if (mDestroyed) return;
    auto keep = shared_from_this();
    if (!r.ok) return onLoadFailed.raise(r.error);
    // This interface has no show or hide, so the banner is visible as soon as it is loaded.
    mSlot.place(r, mSize, true);
    onLoadSucceeded.raise();
  }
  engine::Device& mDevice;
  std::string mPlacement;
  AdSizePoints mSize;
  BannerSlot mSlot;
  bool mDestroyed = false;
};

// Serves as both interstitial and rewarded video; mRewarded decides on the default length, the
// reward event and what the overlay is told.
class HouseFallbackAd : public FallbackFullscreenAd, public std::enable_shared_from_this<HouseFallbackAd> {
 public:
  HouseFallbackAd(engine::Device& d, std::string placement, bool rewarded)
      : mDevice(d), mPlacement(std::move(placement)), mRewarded(rewarded) {}
  void load() override {
    loadFor(mDevice, adsconfig::kFallbackCatalogue, mPlacement, shared_from_this(), &HouseFallbackAd::loaded);
  }
  bool isReady() const override { return mAd.ok; }
  void show() override {
    auto self = shared_from_this();
    // Unlike the primary ads, this one reports a show that cannot happen. The event is posted so
    // that handlers never run inside show().
    if (!mAd.ok) return later(mDevice, self, [](HouseFallbackAd& a) { a.onDisplayFailed.raise("not ready"); });
    std::weak_ptr<HouseFallbackAd> weak = self;
    FullscreenEvents ev;
    ev.shown = [weak] {
      if (auto s = weak.lock()) s->onDisplayed.raise();
    };
    ev.clicked = [weak] {
      if (auto s = weak.lock()) {
        s->onInteraction.raise();
        s->onUserLeftApplication.raise();
      }
    };
    // Left unset for an interstitial, which therefore cannot report a completed reward.
    if (mRewarded)
      ev.watchedToEnd = [weak] {
        if (auto s = weak.lock()) s->onRewardActionCompleted.raise();
      };
    ev.closed = [weak](bool) {
      if (auto s = weak.lock()) s->onDismissed.raise();
    };
    // Only a rewarded ad gets the default length; an interstitial of 0 seconds stays a still ad.
    const double secs = mRewarded && mAd.unit.seconds <= 0 ? kDefaultRewardedSeconds : mAd.unit.seconds;
    if (!HouseOverlay::of(mDevice).showFullscreen({mAd.sprite, mAd.unit.click, secs, mRewarded}, ev))
      return later(mDevice, self, [](HouseFallbackAd& a) { a.onDisplayFailed.raise("another ad is showing"); });
    mAd.ok = false;
    later(mDevice, self, [](HouseFallbackAd& a) { a.onWillDisplay.raise(); });
  }

 private:
  void loaded(HouseLoad r) {
    auto keep = shared_from_this();
    mAd = std::move(r);
    if (!mAd.ok) return onLoadFailed.raise(mAd.error);
    // A good load raises two events, always in this order; a failed one raises onLoadFailed alone.
    onReceived.raise();
    onLoadSucceeded.raise();
  }
  engine::Device& mDevice;
  std::string mPlacement;
  bool mRewarded;
  HouseLoad mAd;
};

}  // namespace

HousePrimaryNetwork::HousePrimaryNetwork(engine::Device& d) : mDevice(d) {}

// Only notes the missing catalogue in the log. Loads are still accepted and fail one by one with
// their own error.
void HousePrimaryNetwork::initialize(const std::string&) {
  if (catalogueOf(mDevice, adsconfig::kPrimaryCatalogue).empty())
    mDevice.log().debug("ads: no primary catalogue set, so no primary ads");
}

// The position is ignored, as AdPosition offers nothing but Bottom.
std::shared_ptr<PrimaryBannerView> HousePrimaryNetwork::createBanner(const std::string& unitId, AdSize size,
                                                                     AdPosition) {
  return std::make_shared<HouseBanner>(mDevice, unitId, size);
}

std::shared_ptr<PrimaryInterstitial> HousePrimaryNetwork::createInterstitial(const std::string& unitId) {
  return std::make_shared<HouseInterstitial>(mDevice, unitId);
}

PrimaryRewardedVideo* HousePrimaryNetwork::rewardedVideo() {
  // Made on the first call and shared from then on, so handlers from all callers gather on one
  // object. The network owns it, and the returned pointer is good only while the network lives.
  if (!mRewarded) mRewarded = std::make_shared<HouseRewardedVideo>(mDevice);
  return mRewarded.get();
}

void HouseVideoNetwork::initialize(const std::string&) {
  // Repeated calls start no second round of loads.
  if (mStarted) return;
  mStarted = true;
  preload("video");
  preload("rewardedVideo");
}

// The placement name is also the unit id looked up in the video catalogue. The loading flag allows
// one load per placement at a time. The network must be owned by a shared_ptr, or
// shared_from_this() throws.
void HouseVideoNetwork::preload(const std::string& placement) {
  Placement& p = mPlacements[placement];
  if (p.loading) return;
  p.loading = true;
  std::weak_ptr<HouseVideoNetwork> weak = shared_from_this();
  houseLibrary(mDevice).load(mDevice, catalogueOf(mDevice, adsconfig::kVideoCatalogue), placement,
                             [weak, placement](HouseLoad r) {
                               auto s = weak.lock();
                               if (!s) return;
                               Placement& p = s->mPlacements[placement];
                               p.loading = false;
                               // A failed load is stored too, with ok false, so isReady() answers
                               // no.
                               p.ad = std::move(r);
                             });
}

bool HouseVideoNetwork::isReady(const std::string& placement) {
  // Uses find() so that asking about an unknown placement does not create an entry for it.
  auto it = mPlacements.find(placement);
  return it != mPlacements.end() && it->second.ad.ok;
}

void HouseVideoNetwork::show(const std::string& placement, std::function<void(ShowResult)> done) {
  // One answer for both an unready placement and a busy overlay, posted so that done never runs
  // inside show(). A caller without a callback is told nothing.
  auto fail = [this, done] {
    if (done) net::mainQueue(mDevice).post([done] { done(ShowResult::Failed); });
  };
  if (!isReady(placement)) return fail();
  Placement& p = mPlacements[placement];
  const bool rewarded = placement == "rewardedVideo";
  const double secs = rewarded && p.ad.unit.seconds <= 0 ? kDefaultRewardedSeconds : p.ad.unit.seconds;
  std::weak_ptr<HouseVideoNetwork> weak = shared_from_this();
  FullscreenEvents ev;
  ev.closed = [weak, placement, done](bool watched) {
    if (auto s = weak.lock()) s->preload(placement);  // this network reloads by itself
    // The result is delivered even when the network itself is gone. A video closed early gives
    // Skipped, one watched to the end Finished.
    if (done) done(watched ? ShowResult::Finished : ShowResult::Skipped);
  };
  if (!HouseOverlay::of(mDevice).showFullscreen({p.ad.sprite, p.ad.unit.click, secs, rewarded}, ev)) return fail();
  // Keeps the placement unready until the reload begun at closing has succeeded.
  p.ad.ok = false;
}

void HouseFallbackNetwork::initialize(const std::string&) {
  if (catalogueOf(mDevice, adsconfig::kFallbackCatalogue).empty())
    mDevice.log().debug("ads: no fallback catalogue set, so no fallback ads");
}

// The size is taken as given, while the position code in the last parameter is ignored.
std::shared_ptr<FallbackBannerAd> HouseFallbackNetwork::createBanner(const std::string& placementId, int width,
                                                                     int height, int) {
  return std::make_shared<HouseFallbackBanner>(mDevice, placementId, width, height);
}

std::shared_ptr<FallbackFullscreenAd> HouseFallbackNetwork::createInterstitial(const std::string& placementId) {
  return std::make_shared<HouseFallbackAd>(mDevice, placementId, false);
}

std::shared_ptr<FallbackFullscreenAd> HouseFallbackNetwork::createRewardedVideo(const std::string& placementId) {
  return std::make_shared<HouseFallbackAd>(mDevice, placementId, true);
}

}  // namespace zepo
