/*
 * Hands each sound request to whatever sfx() gives for the device at that call, keeping only the
 * device reference, and passes listeners for the music switch on to SoundToggle's event.
 */
#include "match/TableSound.h"

#include "services/SoundManager.h"
#include "services/SoundToggle.h"

namespace zepo {

void TableSound::playSfx(sound::Slot n) { sfx(mDevice).playSfx(n); }
void TableSound::playSfxEx(sound::Slot n) { sfx(mDevice).playSfxEx(n); }
void TableSound::playSfxEx2(sound::Slot n) { sfx(mDevice).playSfxEx2(n); }
void TableSound::playBG(int n) { sfx(mDevice).playBG(n); }
void TableSound::stopBGSound() { sfx(mDevice).stopBGSound(); }

engine::Subscription subscribeMusicToggle(engine::Device& d, std::function<void(bool)> fn) {
  return SoundToggle::onToggleBg(d).subscribe(std::move(fn));
}

// Takes the Subscription that subscribeMusicToggle returned for the same device.
void unsubscribeMusicToggle(engine::Device& d, engine::Subscription s) { SoundToggle::onToggleBg(d).unsubscribe(s); }

}  // namespace zepo
