#pragma once
#include <functional>

#include "engine/Device.h"
#include "services/SoundClips.h"

namespace zepo {

// The table's sound calls. They reach the sound manager when there is one;
// without it, effects are silent.
class TableSound {
 public:
  explicit TableSound(engine::Device& d) : mDevice(d) {}
  void playSfx(sound::Slot n);
  void playSfxEx(sound::Slot n);
  void playSfxEx2(sound::Slot n);
  void playBG(int n);
  void stopBGSound();

 private:
  engine::Device& mDevice;
};

// The music switch's event, reached without knowing who raises it.
engine::Subscription subscribeMusicToggle(engine::Device& d, std::function<void(bool)> fn);
void unsubscribeMusicToggle(engine::Device& d, engine::Subscription s);

}  // namespace zepo
