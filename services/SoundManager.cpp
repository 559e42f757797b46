#include "services/SoundManager.h"

#include <string>

#include "data/PreferenceManager.h"
#include "engine/ui/Button.h"
#include "services/SoundClips.h"

namespace zepo {

namespace {
struct TapHook {
  bool hooked = false;
};

// Every button's tap plays effect slot 0 through the device's manager, if
// it has one then. Hooked once per device, so it outlives any one manager.
void hookButtonTaps(engine::Device& d) {
  auto& h = d.context<TapHook>();
  if (h.hooked) return;
  h.hooked = true;
  engine::buttonTapped(d).subscribe([&d] {
    if (auto* m = SoundManager::myInstance(d)) m->playSfx(sound::kTap);
  });
}
}  // namespace

void SoundManager::awake() {
  if (!device().claimService(*this)) return;
  // Each effect is made when first played: making them all would hold up
  // the first frame.
  if (mSFX.empty()) mSFX.assign(sound::kSlotCount, sound::notMadeYet());
  // The music takes longest to make: it is made when first played, after
  // the first frame is on screen.
  mBuiltinMusicPending = mBGClips.empty();
  auto& d = device();
  mAudioSrc = std::make_unique<engine::AudioSource>(d);
  mAudioSrcSplSfx = std::make_unique<engine::AudioSource>(d);
  mAudioSrcSpl2Sfx = std::make_unique<engine::AudioSource>(d);
  mBgAudioSrc = std::make_unique<engine::AudioSource>(d);
  hookButtonTaps(d);
}

void SoundManager::playOn(engine::AudioSource* src, sound::Slot clip, const char* what) {
  if (!src || !prefs(device()).isSFXEnabled()) return;
  // A slot that doesn't exist is skipped with a note, not a crash.
  if (clip < 0 || static_cast<size_t>(clip) >= mSFX.size() || !mSFX[static_cast<size_t>(clip)]) {
    device().log().debug(std::string(what) + ": no clip " + std::to_string(clip));
    return;
  }
  auto& slot = mSFX[static_cast<size_t>(clip)];
  if (slot == sound::notMadeYet()) {
    if (!engine::audio(device()).backend().audible()) return;  // nobody would hear it
    slot = sound::effect(clip);
  }
  src->clip = slot;
  src->play();
}

void SoundManager::playSfx(sound::Slot clip) { playOn(mAudioSrc.get(), clip, "playSfx"); }
void SoundManager::playSfxEx(sound::Slot clip) { playOn(mAudioSrcSplSfx.get(), clip, "playSfxEx"); }
void SoundManager::playSfxEx2(sound::Slot clip) { playOn(mAudioSrcSpl2Sfx.get(), clip, "playSfxEx2"); }

void SoundManager::playBG(int whichSound) {
  if (mBuiltinMusicPending) {
    // Without an audio device the music is never made.
    if (!engine::audio(device()).backend().audible()) return;
    mBuiltinMusicPending = false;
    const auto& builtin = sound::music();
    mBGClips.insert(mBGClips.begin(), builtin.begin(), builtin.end());
  }
  if (!mBgAudioSrc || whichSound < 0 || static_cast<size_t>(whichSound) >= mBGClips.size()) return;
  const auto& clip = mBGClips[static_cast<size_t>(whichSound)];
  if (!clip) return;
  mBgAudioSrc->setVolume(prefs(device()).isBgSoundEnabled() ? kMusicVolume : 0.0f);
  mBgAudioSrc->clip = clip;
  mBgAudioSrc->loop = true;
  mBgAudioSrc->play();
}

void SoundManager::stopBGSound() {
  if (mBgAudioSrc) mBgAudioSrc->stop();
}

void SoundManager::stopSfx() {
  if (mAudioSrc) mAudioSrc->stop();
}

void SoundManager::stop() {
  if (mAudioSrc) mAudioSrc->stop();
}

void SoundManager::mute() { engine::audio(device()).setMasterVolume(0); }
void SoundManager::unMute() { engine::audio(device()).setMasterVolume(1); }

SoundManager* makeSoundManager(engine::Device& d) {
  auto& o = d.create("SoundMgr");
  o.addComponent<SoundManager>();
  return SoundManager::myInstance(d);
}

}  // namespace zepo
