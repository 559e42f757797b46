/*
 * Fills the empty slots of the device's AdNetworks with house networks; a slot that is already set
 * keeps its network.
 */
#include "ads/AdNetworks.h"

#include "ads/house/HouseNetworks.h"

namespace zepo {

AdNetworks& adNetworks(engine::Device& d) {
  auto& n = d.context<AdNetworks>();
  if (!n.primary) n.primary = std::make_shared<HousePrimaryNetwork>(d);
  if (!n.video) n.video = std::make_shared<HouseVideoNetwork>(d);
  if (!n.fallback) n.fallback = std::make_shared<HouseFallbackNetwork>(d);
  return n;
}

}  // namespace zepo
