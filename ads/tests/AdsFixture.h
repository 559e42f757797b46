#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "ads/FallbackAdService.h"
#include "ads/tests/FakeNetworks.h"
#include "engine/Display.h"
#include "engine/HeadlessDriver.h"

namespace zepo::testing {

// A device whose three ad networks are fakes, on a 5.2-inch phone screen.
struct AdsFixture : ::testing::Test {
  engine::Device d{{.seed = 3, .name = "ads"}};
  engine::HeadlessDriver drv{d};
  std::shared_ptr<FakePrimary> primary = std::make_shared<FakePrimary>();
  std::shared_ptr<FakeVideo> video = std::make_shared<FakeVideo>();
  std::shared_ptr<FakeFallback> fallback = std::make_shared<FakeFallback>();
  AdsManager* ads = nullptr;

  AdsFixture();
  // Makes the ad manager, lets `configure` change its settings, and runs
  // the first frame (its start-up).
  AdsManager& start(const std::function<void(AdsManager&)>& configure = {});
  FallbackAdService& service() { return *ads->fallbackAdService; }
  // Debug lines that start with `prefix`, oldest first.
  std::vector<std::string> lines(const std::string& prefix) const;
};

// Outcomes a RewardAdCallback was told.
struct RewardCalls {
  std::vector<std::pair<bool, int>> calls;
  RewardAdCallback callback() {
    return [this](bool c, int a) { calls.emplace_back(c, a); };
  }
};

}  // namespace zepo::testing
