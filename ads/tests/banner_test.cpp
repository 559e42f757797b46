/*
 * Checks how the screen diagonal picks the banner size, and when the third network's banner comes
 * and goes. The first test builds a new device for each screen; the second takes one primary
 * banner through failures and a load while watching the fallback's list.
 */
#include <cmath>

#include "ads/tests/AdsFixture.h"

namespace zepo::testing {
namespace {

TEST_F(AdsFixture, BannerSizeFollowsTheScreenDiagonal) {
  struct Case {
    const char* what;
    int w, h;
    float dpi;
    AdSize want;
  } cases[] = {
      {"5.2 in phone", 1080, 1920, 420, AdSize::Banner},
      {"13.8 in tablet", 1080, 1920, 160, AdSize::FullBanner},
      {"exactly 6.5 in", 250, 600, 100, AdSize::Banner},  // 2.5 x 6 in
      {"0 dpi: infinite", 1080, 1920, 0, AdSize::FullBanner},
  };
  for (const auto& c : cases) {
    // A separate device for each case, because the networks and screen must be in place before the
    // first step, when the banner is made.
    engine::Device dev;
    auto p = std::make_shared<FakePrimary>();
    dev.context<AdNetworks>() = {p, std::make_shared<FakeVideo>(), std::make_shared<FakeFallback>()};
    dev.context<engine::DisplayInfo>() = {c.w, c.h, c.dpi, 1};
    dev.create("AdsManager").addComponent<AdsManager>();
    engine::HeadlessDriver(dev).step();
    ASSERT_EQ(p->banners.size(), 1u) << c.what;
    EXPECT_EQ(p->banners[0]->size, c.want) << c.what;
    EXPECT_EQ(p->banners[0]->unit, "banner") << c.what;
    EXPECT_EQ(p->banners[0]->loads, 1) << c.what;
    EXPECT_EQ(p->banners[0]->shows, 1) << c.what;
    EXPECT_TRUE(dev.log().contains("Getting device inches: ")) << c.what;
  }
  // 250/100 = 2.5 and 600/100 = 6, and the root of 6.25 + 36 is exactly 6.5. This size still gets
  // the small banner, so the limit itself counts as a phone.
  EXPECT_DOUBLE_EQ(AdsManager::diagonalInches(250, 600, 100), 6.5);
  EXPECT_NEAR(AdsManager::diagonalInches(1080, 1920, 420), 5.245, 0.001);
  EXPECT_NEAR(AdsManager::diagonalInches(1080, 1920, 160), 13.77, 0.01);
  EXPECT_TRUE(std::isinf(AdsManager::diagonalInches(1080, 1920, 0)));
}

TEST_F(AdsFixture, BannerLoadDecidesTheThirdNetworksBanner) {
  start();
  auto& banner = *primary->banners.at(0);
  EXPECT_TRUE(d.log().contains("Getting device inches: 5.245"));
  EXPECT_TRUE(fallback->banners.empty()) << "the third banner comes only on demand";
  banner.failed("no fill");
  ASSERT_EQ(fallback->banners.size(), 1u);
  EXPECT_EQ(fallback->banners[0]->loads, 1);
  banner.failed("no fill");
  EXPECT_EQ(fallback->banners.size(), 1u) << "an existing third banner is left alone";
  banner.loaded();
  EXPECT_TRUE(fallback->banners[0]->destroyed);
  EXPECT_EQ(service().bannerAd, nullptr);
  // The load destroyed the third banner and cleared bannerAd, so this failure makes a second one.
  banner.failed("no fill");
  EXPECT_EQ(fallback->banners.size(), 2u);
  EXPECT_EQ(primary->banners.size(), 1u) << "the primary banner is made once";

  ads->HideBanner();
  EXPECT_EQ(banner.hides, 1);
  ads->ShowBanner();
  // ShowBanner adds a hide of its own, hence two; the shows are the start-up one and this one.
  EXPECT_EQ(banner.hides, 2);
  EXPECT_EQ(banner.shows, 2);
}

}  // namespace
}  // namespace zepo::testing
