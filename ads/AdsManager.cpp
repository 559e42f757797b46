/*
 * Chooses which of three networks shows an ad and reports how rewarded videos end. start() takes
 * the networks, initializes them, then requests the banner, both interstitials and the rewarded
 * video; later shows try the primary network first, the video network next and the fallback
 * service last. A rewarded show stores its callback per device, and answerReward hands out the
 * result and empties that slot, so one request isn't answered twice from it. update() regularly
 * tells listeners whether a rewarded video is ready.
 */
#include "ads/AdsManager.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "ads/AdsSettings.h"
#include "ads/FallbackAdService.h"
#include "engine/Display.h"
#include "engine/ExtensionUtils.h"

namespace zepo {

namespace {
const char* truth(bool b) { return b ? "True" : "False"; }
constexpr const char* kVideoPlacement = "video";
constexpr const char* kRewardedPlacement = "rewardedVideo";

// Keeps four significant digits, so 6.88408 prints as 6.884. Infinity is spelled out because
// snprintf would write "inf".
std::string inchesText(double v) {
  if (std::isinf(v)) return "Infinity";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}
}  // namespace

void AdsManager::awake() {
  mClaimed = device().claimService(*this);
  // A component that fails the claim stays idle: start() and update() return at once.
  if (!mClaimed) return;
  const auto& s = device().settings();
  using namespace adsconfig;
  adsEnabled = flag(s, kEnabled, true);
  testingAds = flag(s, kTesting, false);
  androidAppID = s.get(kAppId, "house-app");
  androidBannerID = s.get(kBannerUnit, "banner");
  androidInterstitialID = s.get(kInterstitialUnit, "interstitial");
  androidExitInterstitialID = s.get(kExitInterstitialUnit, "exit-interstitial");
  androidRewardID = s.get(kRewardUnit, "rewarded");
  androidVideoNetworkID = s.get(kVideoGameId, "house-game");
}

void AdsManager::start() {
  if (!mClaimed) return;
  // Copies the three pointers, so replacing a slot in adNetworks() later has no effect on this
  // manager.
  mNetworks = adNetworks(device());
  if (!fallbackAdService)
    fallbackAdService = (gameObject().addComponent<FallbackAdService>(), gameObject().getRef<FallbackAdService>());
  Init();
  RequestBanner();
  RequestInterstitial();
  RequestExitInterstitial();
  RequestRewardBasedVideo();
  if (auto* f = fallbackAdService.get()) f->StartService();
}

void AdsManager::update(float) {
  // The due time is negative until Init sets it. The 1e-9 lets a check that is due right now pass
  // despite rounding.
  if (!mClaimed || mNextRewardCheck < 0 || device().time() + 1e-9 < mNextRewardCheck) return;
  // Steps from the due time, not the current time, so late frames don't shift the schedule:
  // started at 2 s, the checks fall due at 7, 17 and 27 s.
  mNextRewardCheck += kRewardCheckPeriod;
  CheckForRewardAd();
}

void AdsManager::Init() {
  device().log().debug("Init " + androidAppID);
  mNetworks.primary->initialize(androidAppID);
  mNetworks.primary->setPauseAppOnFullScreenAd(true);
  mNetworks.video->initialize(androidVideoNetworkID);
  mNextRewardCheck = device().time() + kFirstRewardCheck;
}

void AdsManager::RequestBanner() {
  if (!adsEnabled || bannerView) return;
  const std::string unit = testingAds ? adsconfig::kTestBannerUnit : androidBannerID;
  // A 1920 by 1080 screen at 320 dpi measures 6 by 3.375 inches, about 6.88 diagonally, and gets
  // the full banner; at 400 dpi it is about 5.51 and gets the ordinary one. A dpi of 0 gives
  // infinity, hence the full banner.
  const AdSize size = bannerSizeFor(DeviceDiagonalSizeInInches(device()));
  bannerView = mNetworks.primary->createBanner(unit, size, AdPosition::Bottom);
  auto self = selfRef();
  // The two banners take turns: a load here removes the fallback banner, a failure brings it up.
  bannerView->onAdLoaded.subscribe([self] {
    if (auto* m = self.get())
      if (auto* f = m->fallbackAdService.get()) f->HideBannerAd();
  });
  bannerView->onAdFailedToLoad.subscribe([self](const std::string&) {
    if (auto* m = self.get())
      if (auto* f = m->fallbackAdService.get()) f->ShowbannerAd();
  });
  bannerView->loadAd(AdRequest{});
  bannerView->show();
}

void AdsManager::RequestInterstitial() {
  if (!adsEnabled) return;
  const std::string unit = testingAds ? adsconfig::kTestInterstitialUnit : androidInterstitialID;
  device().log().debug("RequestInterstitial " + unit);
  interstitial = mNetworks.primary->createInterstitial(unit);
  interstitial->loadAd(AdRequest{});
  auto self = selfRef();
  // Subscribing after loadAd misses nothing, because the SDK raises its events later, from the
  // main loop. A close requests a fresh ad for the next show.
  interstitial->onAdClosed.subscribe([self] {
    if (auto* m = self.get()) m->RequestInterstitial();
  });
}

void AdsManager::RequestExitInterstitial() {
  if (!adsEnabled) return;
  // The exit unit is the configured one, in test mode too.
  exitInterstitialAndroid = mNetworks.primary->createInterstitial(androidExitInterstitialID);
  exitInterstitialAndroid->loadAd(AdRequest{});
}

void AdsManager::RequestRewardBasedVideo() {
  if (!adsEnabled) return;
  const std::string unit = testingAds ? adsconfig::kTestRewardUnit : androidRewardID;
  rewardBasedVideo = mNetworks.primary->rewardedVideo();
  if (!rewardBasedVideo) return;
  rewardBasedVideo->loadAd(AdRequest{}, unit);
  // A close leads back here for another load, but the SDK's shared object keeps its handlers, so
  // they are added once.
  if (rewardBasedEventHandlersSet) return;
  rewardBasedEventHandlersSet = true;
  auto self = selfRef();
  auto& log = device().log();
  auto& loaded = OnRewardAdLoadedEvent(device());
  rewardBasedVideo->onAdLoaded.subscribe([&log, &loaded] {
    log.debug("HandleRewardBasedVideoLoaded");
    loaded.raise(true);
  });
  rewardBasedVideo->onAdFailedToLoad.subscribe([&log, &loaded](const std::string& message) {
    log.debug("HandleRewardBasedVideoFailedToLoad " + message);
    loaded.raise(false);
  });
  // Reward and close both answer after 0.5 s, and the first answer takes the callback. With a
  // reward at 30 s and a close at 31 s, the caller gets (true, 1000) at 30.5 s and the (false, 0)
  // at 31.5 s finds nobody waiting. A close without a reward delivers the (false, 0).
  rewardBasedVideo->onAdRewarded.subscribe([self, &log](int) {
    log.debug("HandleRewardBasedVideoRewarded ");
    if (auto* m = self.get())
      engine::ExtensionUtils::InvokeDelayed(
          *m, [m] { m->answerReward(true, kRewardAmount); }, 0.5);
  });
  rewardBasedVideo->onAdClosed.subscribe([self, &log] {
    log.debug("HandleRewardBasedAdClosed ");
    if (auto* m = self.get())
      engine::ExtensionUtils::InvokeDelayed(
          *m,
          [m] {
            m->answerReward(false, 0);
            m->RequestRewardBasedVideo();
          },
          0.5);
  });
}

void AdsManager::answerReward(bool completed, int amount) {
  auto& waiting = rewardAdCallback(device());
  if (!waiting) return;
  // Cleared before the call: the callback may ask for the next video.
  auto cb = std::move(waiting);
  // A moved-from std::function is in an unspecified state, so it is emptied explicitly; the null
  // test above relies on that.
  waiting = nullptr;
  cb(completed, amount);
}

void AdsManager::ShowInterstitial(bool forceVideoNetworkAd) {
  if (!adsEnabled) return;
  // A forced video-network ad has no substitute: if it isn't ready, nothing is shown.
  if (forceVideoNetworkAd) {
    if (mNetworks.video->isReady(kVideoPlacement)) mNetworks.video->show(kVideoPlacement);
    return;
  }
  showCascade(interstitial, "interstitial object is null");
}

void AdsManager::ShowAndroidExitInterstitial() {
  if (!adsEnabled) return;
  showCascade(exitInterstitialAndroid, " exitInterstitialAndroid is null ");
}

// Asks at most one network to show. A null primary counts as not loaded, and nullLine is logged in
// place of its state.
void AdsManager::showCascade(const std::shared_ptr<PrimaryInterstitial>& primary, const std::string& nullLine) {
  auto& log = device().log();
  const bool videoReady = mNetworks.video->isReady(kVideoPlacement);
  log.debug("Show Interstitial " + (primary ? std::string(truth(primary->isLoaded())) : nullLine));
  log.debug(std::string("Video network video ready ") + truth(videoReady));
  if (primary && primary->isLoaded()) {
    primary->show();
  } else if (videoReady) {
    mNetworks.video->show(kVideoPlacement);
  } else if (auto* f = fallbackAdService.get()) {
    f->ShowInterstitial();
  }
}

void AdsManager::ShowRewardVideo(RewardAdCallback callback) {
  if (!adsEnabled) return;
  // Stored before anything is shown, so the handlers can find it. This is a copy because the
  // fallback branch still passes the parameter on.
  rewardAdCallback(device()) = callback;
  auto& log = device().log();
  if (rewardBasedVideo)
    log.debug(std::string("Show ShowRewardVideo Ad ") + truth(rewardBasedVideo->isLoaded()));
  else
    log.debug("rewardBasedVideo is not initialized yet");
  auto* fallback = fallbackAdService.get();
  if (rewardBasedVideo && rewardBasedVideo->isLoaded()) {
    rewardBasedVideo->show();
  } else if (mNetworks.video->isReady(kRewardedPlacement)) {
    ShowVideoNetworkReward();
  } else if (fallback && fallback->IsRewadAdReady()) {
    // The fallback service answers from its own stored callback, not through answerReward.
    fallback->ShowRewardBasedVideo(std::move(callback));
  } else {
    // The callback stays stored: whichever video finishes or closes next answers it.
    OnRewardAdLoadedEvent(device()).raise(false);
    RequestRewardBasedVideo();
  }
}

void AdsManager::ShowVideoNetworkReward() {
  auto self = selfRef();
  mNetworks.video->show(kRewardedPlacement, [self](ShowResult r) {
    if (auto* m = self.get()) m->HandleVideoNetworkRewardResult(r);
  });
}

void AdsManager::HandleVideoNetworkRewardResult(ShowResult result) {
  auto& log = device().log();
  switch (result) {
    case ShowResult::Failed:
      log.debug("The ad failed to be shown.");
      answerReward(false, 0);
      return;
    case ShowResult::Skipped:
      log.debug("The ad was skipped before reaching the end.");
      answerReward(false, 0);
      return;
    case ShowResult::Finished:
      log.debug("The ad was successfully shown.");
      answerReward(true, kRewardAmount);
      return;
  }
  // Reached only by a value outside the three cases; the waiting callback is dropped without being
  // called.
  rewardAdCallback(device()) = nullptr;
}

bool AdsManager::rewardVideoReady() const {
  if (!rewardBasedVideo) return false;
  return rewardBasedVideo->isLoaded() || (mNetworks.video && mNetworks.video->isReady(kRewardedPlacement));
}

void AdsManager::CheckForRewardAd() {
  if (!rewardBasedVideo) return;
  auto& ev = OnRewardAdLoadedEvent(device());
  const bool available = rewardVideoReady();
  if (ev.listenerCount() > 0) ev.raise(available);
}

void AdsManager::ShowBanner() {
  if (!adsEnabled || !bannerView) return;
  bannerView->hide();
  bannerView->show();
}

void AdsManager::HideBanner() {
  if (adsEnabled && bannerView) bannerView->hide();
}

double AdsManager::diagonalInches(double widthPixels, double heightPixels, double dpi) {
  if (dpi <= 0) return std::numeric_limits<double>::infinity();
  const double w = widthPixels / dpi, h = heightPixels / dpi;
  return std::sqrt(w * w + h * h);
}

double AdsManager::DeviceDiagonalSizeInInches(engine::Device& d) {
  const auto& screen = d.context<engine::DisplayInfo>();
  const double inches = diagonalInches(screen.widthPixels, screen.heightPixels, screen.dpi);
  d.log().debug("Getting device inches: " + inchesText(inches));
  return inches;
}

AdsManager* makeAdsManager(engine::Device& d) {
  // Repeated calls return the manager that already exists, so several callers share one.
  if (auto* m = AdsManager::instance(d)) return m;
  d.create("AdsManager").addComponent<AdsManager>();
  return AdsManager::instance(d);
}

}  // namespace zepo
