/*
 * Places the three fakes and a phone-sized screen in the device's context before a test body runs,
 * so the manager finds them on its first frame.
 */
#include "ads/tests/AdsFixture.h"

namespace zepo::testing {

AdsFixture::AdsFixture() {
  auto& n = d.context<AdNetworks>();
  n.primary = primary;
  n.video = video;
  n.fallback = fallback;
  d.context<engine::DisplayInfo>() = {1080, 1920, 420, 1};
}

AdsManager& AdsFixture::start(const std::function<void(AdsManager&)>& configure) {
  auto& o = d.create("AdsManager");
  auto& m = o.addComponent<AdsManager>();
  if (configure) configure(m);
  drv.step();
  ads = AdsManager::instance(d);
  // Fails if another component already holds the device's instance slot.
  EXPECT_EQ(ads, &m);
  return m;
}

std::vector<std::string> AdsFixture::lines(const std::string& prefix) const {
  std::vector<std::string> out;
  for (auto& l : const_cast<engine::Device&>(d).log().lines())
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace zepo::testing
