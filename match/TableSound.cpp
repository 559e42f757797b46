#include "match/TableSound.h"

#if __has_include("services/SoundManager.h")
#include "services/SoundManager.h"
#include "services/SoundToggle.h"
#define ZEPO_HAS_SOUND 1
#endif

namespace zepo {

#ifdef ZEPO_HAS_SOUND
namespace {
SoundManager* mgr(engine::Device& d) { return d.service<SoundManager>(); }
}  // namespace
void TableSound::playSfx(int n) {
  if (auto* m = mgr(mDevice)) m->playSfx(n);
}
void TableSound::playSfxEx(int n) {
  if (auto* m = mgr(mDevice)) m->playSfxEx(n);
}
void TableSound::playSfxEx2(int n) {
  if (auto* m = mgr(mDevice)) m->playSfxEx2(n);
}
void TableSound::playBG(int n) {
  if (auto* m = mgr(mDevice)) m->playBG(n);
}
void TableSound::stopBGSound() {
  if (auto* m = mgr(mDevice)) m->stopBGSound();
}
engine::Subscription subscribeMusicToggle(engine::Device& d, std::function<void(bool)> fn) {
  return SoundToggle::onToggleBg(d).subscribe(std::move(fn));
}
void unsubscribeMusicToggle(engine::Device& d, engine::Subscription s) { SoundToggle::onToggleBg(d).unsubscribe(s); }
#else
// No sound manager in this build: effects are silent.
void TableSound::playSfx(int) {}
void TableSound::playSfxEx(int) {}
void TableSound::playSfxEx2(int) {}
void TableSound::playBG(int) {}
void TableSound::stopBGSound() {}
engine::Subscription subscribeMusicToggle(engine::Device&, std::function<void(bool)>) { return 0; }
void unsubscribeMusicToggle(engine::Device&, engine::Subscription) {}
#endif

}  // namespace zepo
