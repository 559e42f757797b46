#pragma once
#include <memory>

#include "ads/FallbackAdNetwork.h"
#include "ads/PrimaryAdNetwork.h"
#include "ads/VideoAdNetwork.h"
#include "engine/Device.h"

namespace zepo {

// The SDKs behind the three network roles, once per device. Empty slots
// get the desktop house networks on first use; tests put fakes here first.
struct AdNetworks {
  std::shared_ptr<PrimaryAdNetwork> primary;
  std::shared_ptr<VideoAdNetwork> video;
  std::shared_ptr<FallbackAdNetwork> fallback;
};
AdNetworks& adNetworks(engine::Device& d);

}  // namespace zepo
