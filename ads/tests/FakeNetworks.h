/*
 * Fakes the browser launcher and the three ad networks, recording what the ads code asks of them.
 * Requests arrive through the overridden methods, which bump counters, store arguments or change a
 * ready flag. The test then calls methods such as loaded, failed, close or finish to raise the
 * matching event, or run the stored callback, back into the ads code. The network fakes hold a
 * shared pointer to each banner and full-screen ad they make, in creation order, so a test can
 * still inspect one after the ads code has let go of it.
 */
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ads/AdNetworks.h"
#include "redirect/AppLauncher.h"

namespace zepo::testing {

// The browser: every address it was asked to open.
struct RecordingLauncher : AppLauncher {
  std::vector<std::string> opened;
  bool isInstalled(const std::string&) override { return false; }
  bool launch(const std::string&) override { return false; }
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// Fakes of the three SDKs. Nothing happens by itself: a test says when a
// load ends, a video rewards or an ad closes. Each fire keeps its object
// alive while its handlers run (they may drop the last reference).

struct FakeBanner : PrimaryBannerView, std::enable_shared_from_this<FakeBanner> {
  std::string unit;
  AdSize size;
  int loads = 0, shows = 0, hides = 0;
  FakeBanner(std::string u, AdSize s) : unit(std::move(u)), size(s) {}
  void loadAd(const AdRequest&) override { ++loads; }
  void show() override { ++shows; }
  void hide() override { ++hides; }
  void loaded() {
    // shared_from_this works only on an object owned by a shared_ptr, so create the fake with
    // make_shared, as createBanner does; one on the stack would throw here.
    auto k = shared_from_this();
    onAdLoaded.raise();
  }
  void failed(const std::string& m) {
    auto k = shared_from_this();
    onAdFailedToLoad.raise(m);
  }
};

struct FakeInterstitial : PrimaryInterstitial, std::enable_shared_from_this<FakeInterstitial> {
  std::string unit;
  bool ready = false;
  int loads = 0, shows = 0;
  explicit FakeInterstitial(std::string u) : unit(std::move(u)) {}
  void loadAd(const AdRequest&) override { ++loads; }
  bool isLoaded() const override { return ready; }
  void show() override {
    ++shows;
    // Showing uses the ad up: isLoaded() is false until the test calls loaded() again, so a second
    // show attempt has to look elsewhere.
    ready = false;
  }
  void loaded() {
    auto k = shared_from_this();
    ready = true;
    onAdLoaded.raise();
  }
  void close() {
    auto k = shared_from_this();
    onAdClosed.raise();
  }
};

// One object serves every load and show, and it is a plain member of FakePrimary. It therefore has
// no shared_from_this guard and must not outlive, or be used after, its network.
struct FakeRewarded : PrimaryRewardedVideo {
  bool ready = false;
  int shows = 0;
  std::vector<std::string> loadUnits;
  void loadAd(const AdRequest&, const std::string& u) override { loadUnits.push_back(u); }
  bool isLoaded() const override { return ready; }
  void show() override {
    ++shows;
    ready = false;
  }
  void loaded() {
    ready = true;
    onAdLoaded.raise();
  }
  void failed(const std::string& m) { onAdFailedToLoad.raise(m); }
  void reward(int amount) { onAdRewarded.raise(amount); }
  void close() { onAdClosed.raise(); }
};

struct FakePrimary : PrimaryAdNetwork {
  std::string appId;
  bool pauseOnAd = false;
  // Set to false to make rewardedVideo() return null, as for a network that offers no rewarded
  // video.
  bool hasRewardedObject = true;
  std::vector<std::shared_ptr<FakeBanner>> banners;
  std::vector<std::shared_ptr<FakeInterstitial>> interstitials;
  FakeRewarded rewarded;
  void initialize(const std::string& id) override { appId = id; }
  void setPauseAppOnFullScreenAd(bool on) override { pauseOnAd = on; }
  std::shared_ptr<PrimaryBannerView> createBanner(const std::string& unit, AdSize s, AdPosition) override {
    banners.push_back(std::make_shared<FakeBanner>(unit, s));
    return banners.back();
  }
  std::shared_ptr<PrimaryInterstitial> createInterstitial(const std::string& unit) override {
    interstitials.push_back(std::make_shared<FakeInterstitial>(unit));
    return interstitials.back();
  }
  PrimaryRewardedVideo* rewardedVideo() override { return hasRewardedObject ? &rewarded : nullptr; }
  // The interstitials made for `unit`, oldest first.
  std::vector<FakeInterstitial*> made(const std::string& unit) const {
    std::vector<FakeInterstitial*> out;
    for (auto& i : interstitials)
      if (i->unit == unit) out.push_back(i.get());
    return out;
  }
};

struct FakeVideo : VideoAdNetwork {
  std::string gameId;
  // Looking up an unknown placement inserts it as false, so nothing is ready until a test sets it.
  std::map<std::string, bool> ready;
  std::vector<std::string> shows;
  // Holds one callback: a second show() before finish() replaces the first, which is then never
  // told a result.
  std::function<void(ShowResult)> pending;
  void initialize(const std::string& id) override { gameId = id; }
  bool isReady(const std::string& p) override { return ready[p]; }
  void show(const std::string& p, std::function<void(ShowResult)> done) override {
    shows.push_back(p);
    ready[p] = false;
    pending = std::move(done);
  }
  void finish(ShowResult r) {
    // The callback is taken out and the slot cleared before the call, so a handler that starts
    // another show can store its own callback without losing it. A second finish() with no new
    // show does nothing.
    auto done = std::move(pending);
    pending = nullptr;
    if (done) done(r);
  }
};

struct FakeFallbackAd : FallbackFullscreenAd, std::enable_shared_from_this<FakeFallbackAd> {
  std::string placement;
  bool ready = false;
  int loads = 0, shows = 0;
  explicit FakeFallbackAd(std::string p) : placement(std::move(p)) {}
  void load() override { ++loads; }
  bool isReady() const override { return ready; }
  void show() override {
    ++shows;
    ready = false;
  }
  void loaded() {
    auto k = shared_from_this();
    ready = true;
    onLoadSucceeded.raise();
  }
  void completeReward() {
    auto k = shared_from_this();
    onRewardActionCompleted.raise();
  }
  void displayFailed() {
    auto k = shared_from_this();
    onDisplayFailed.raise("failed");
  }
};

// destroy() only sets a flag; the object stays in FakeFallback's list, so a test can check the
// flag afterwards.
struct FakeFallbackBanner : FallbackBannerAd {
  std::string placement;
  int loads = 0;
  bool destroyed = false;
  void load() override { ++loads; }
  void destroy() override { destroyed = true; }
};

struct FakeFallback : FallbackAdNetwork {
  std::string accountId, logLevel;
  int userAge = 0;
  std::vector<std::shared_ptr<FakeFallbackBanner>> banners;
  // Kept apart by kind, although both hold the same fake type, so a test can tell which create
  // call was made.
  std::vector<std::shared_ptr<FakeFallbackAd>> interstitials, rewardeds;
  void initialize(const std::string& id) override { accountId = id; }
  void setLogLevel(const std::string& l) override { logLevel = l; }
  void setUserAge(int a) override { userAge = a; }
  std::shared_ptr<FallbackBannerAd> createBanner(const std::string& p, int, int, int) override {
    banners.push_back(std::make_shared<FakeFallbackBanner>());
    banners.back()->placement = p;
    return banners.back();
  }
  std::shared_ptr<FallbackFullscreenAd> createInterstitial(const std::string& p) override {
    interstitials.push_back(std::make_shared<FakeFallbackAd>(p));
    return interstitials.back();
  }
  std::shared_ptr<FallbackFullscreenAd> createRewardedVideo(const std::string& p) override {
    rewardeds.push_back(std::make_shared<FakeFallbackAd>(p));
    return rewardeds.back();
  }
};

}  // namespace zepo::testing
