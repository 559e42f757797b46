#pragma once
#include <functional>
#include <memory>

#include "engine/Device.h"
#include "online/RoomService.h"

namespace zepo {

// Which room service a table on this device uses. The app plugs the network
// client, tests plug a hub; with nothing set every table is offline.
struct RoomServiceFactory {
  std::function<std::unique_ptr<RoomService>(engine::Device&)> make;

  std::unique_ptr<RoomService> create(engine::Device& d) const {
    if (make)
      if (auto s = make(d)) return s;
    return std::make_unique<OfflineRoomService>();
  }
  static RoomServiceFactory& of(engine::Device& d) { return d.context<RoomServiceFactory>(); }
};

}  // namespace zepo
