#pragma once
#include <functional>

#include "engine/Component.h"
#include "engine/Device.h"

namespace engine {

struct ExtensionUtils {
  // Runs `callback` once after `delay` seconds if `instance` still exists then.
  static void InvokeDelayed(Component& instance, std::function<void()> callback, double delay) {
    auto weak = instance.weak_from_this();
    instance.device().scheduleCall(instance, "InvokeDelayed", delay, [weak, cb = std::move(callback)] {
      auto p = weak.lock();
      if (p && p->isAlive()) cb();
    });
  }
};

}  // namespace engine
