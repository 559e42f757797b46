#pragma once
#include <string>
#include <vector>

#include "engine/Settings.h"

namespace zepo::adsconfig {

// Setting keys (zepo.conf keys and zepo option names).
inline constexpr const char* kEnabled = "ads-enabled";
inline constexpr const char* kTesting = "ads-testing";
inline constexpr const char* kPrimaryCatalogue = "ads-primary-catalogue";
inline constexpr const char* kVideoCatalogue = "ads-video-catalogue";
inline constexpr const char* kFallbackCatalogue = "ads-fallback-catalogue";
inline constexpr const char* kAppId = "ads-app-id";
inline constexpr const char* kBannerUnit = "ads-banner-unit";
inline constexpr const char* kInterstitialUnit = "ads-interstitial-unit";
inline constexpr const char* kExitInterstitialUnit = "ads-exit-interstitial-unit";
inline constexpr const char* kRewardUnit = "ads-reward-unit";
inline constexpr const char* kVideoGameId = "ads-video-game-id";
inline constexpr const char* kFallbackAccount = "ads-fallback-account";
inline constexpr const char* kFallbackTestMode = "ads-fallback-test-mode";
inline constexpr const char* kFallbackBanner = "ads-fallback-banner";
inline constexpr const char* kFallbackInterstitial = "ads-fallback-interstitial";
inline constexpr const char* kFallbackReward = "ads-fallback-reward";
inline constexpr const char* kFallbackBannerPosition = "ads-fallback-banner-position";

// The primary network's published test units.
inline constexpr const char* kTestBannerUnit = "test-banner";
inline constexpr const char* kTestInterstitialUnit = "test-interstitial";
inline constexpr const char* kTestRewardUnit = "test-rewarded";
// The third network's fixed test account and placements.
inline constexpr const char* kFallbackTestAccount = "5a3f0c7e9b1d42e68c0f7a2b4d6e8f10";
inline constexpr const char* kFallbackTestBanner = "1500000000001";
inline constexpr const char* kFallbackTestInterstitial = "1500000000002";
inline constexpr const char* kFallbackTestReward = "1500000000003";

// The keys the zepo command line takes as options of the same name.
const std::vector<std::string>& optionKeys();

// "true", "1", "yes", "on" -> true; "false", "0", "no", "off" -> false;
// anything else (or unset) -> fallback.
bool flag(const engine::Settings& s, const std::string& key, bool fallback);

}  // namespace zepo::adsconfig
