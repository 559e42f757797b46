#pragma once
#include <functional>

#include "engine/Device.h"

namespace zepo {

// The table's sound calls. They reach the sound manager when there is one;
// without it, effects are silent.
class TableSound {
 public:
  explicit TableSound(engine::Device& d) : mDevice(d) {}
  void playSfx(int n);
  void playSfxEx(int n);
  void playSfxEx2(int n);
  void playBG(int n);
  void stopBGSound();

 private:
  engine::Device& mDevice;
};

// The music switch's event, reached without knowing who raises it.
engine::Subscription subscribeMusicToggle(engine::Device& d, std::function<void(bool)> fn);
void unsubscribeMusicToggle(engine::Device& d, engine::Subscription s);

}  // namespace zepo
