/*
 * Hands out clips by reference from function-local statics; effects() fills its list through
 * effect(), so both give out the same clips.
 */
#include "services/SoundClips.h"

namespace zepo::sound {

const engine::ClipRef& effect(int slot) {
  // Each made once per process, when first asked for: pure data.
  static engine::ClipRef made[kSlotCount];
  // The order must follow the Slot enum: index 5, kDing, is makeDing.
  static constexpr engine::ClipRef (*recipes[kSlotCount])() = {
      makeTap,  makeCardFlick, makeColourApplied, makeLoseJingle, makeWinJingle,
      makeDing, makeReverse,   makePlusTwo,       makeZepoCall,
  };
  static const engine::ClipRef none;
  if (slot < 0 || slot >= kSlotCount) return none;
  if (!made[slot]) made[slot] = recipes[slot]();
  return made[slot];
}

const engine::ClipRef& notMadeYet() {
  // Recognised by its pointer, not its content: SoundManager compares a slot with it and puts the
  // real effect there on first play.
  static const engine::ClipRef marker = std::make_shared<engine::AudioClip>(engine::AudioClip{"NotMadeYet", 44100, 1, {}});
  return marker;
}

const std::vector<engine::ClipRef>& effects() {
  static const std::vector<engine::ClipRef> clips = [] {
    std::vector<engine::ClipRef> all;
    for (int i = 0; i < kSlotCount; ++i) all.push_back(effect(i));
    return all;
  }();
  return clips;
}

const std::vector<engine::ClipRef>& music() {
  static const std::vector<engine::ClipRef> clips = {makeMusicLoop()};
  return clips;
}

}  // namespace zepo::sound
