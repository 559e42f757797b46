#pragma once
#include <memory>
#include <vector>

#include "engine/Audio.h"
#include "engine/Component.h"
#include "engine/Device.h"
#include "services/SoundClips.h"

namespace zepo {

// Music and sound effects for every screen. One per device: the first
// instance claims the service and survives screen loads; a later one
// destroys its own object at once. Screens find it as the object "SoundMgr".
//
// The switches are read from the preferences at the moment of playing, so
// a change applies to the next effect at once. Every tap a button takes
// (engine::buttonTapped) plays the tap effect, slot 0.
class SoundManager : public engine::Component {
 public:
  static constexpr float kMusicVolume = 0.3f;

  // The registered instance, or null.
  static SoundManager* myInstance(engine::Device& d) { return d.service<SoundManager>(); }

  // Effect clips by slot (see services/SoundClips.h); filled on awake,
  // when left empty, with the built-in clips (each made when first played).
  std::vector<engine::ClipRef> mSFX;
  // Music clips; slot 0 is the one the game plays. Left empty, the built-in
  // music goes in when music is first played.
  std::vector<engine::ClipRef> mBGClips;

  std::unique_ptr<engine::AudioSource> mAudioSrc;         // playSfx
  std::unique_ptr<engine::AudioSource> mAudioSrcSplSfx;   // playSfxEx
  std::unique_ptr<engine::AudioSource> mAudioSrcSpl2Sfx;  // playSfxEx2
  std::unique_ptr<engine::AudioSource> mBgAudioSrc;       // music

  void playSfx(sound::Slot clip);
  void playSfxEx(sound::Slot clip);
  void playSfxEx2(sound::Slot clip);
  void playBG(int whichSound);
  void stopBGSound();
  void stopSfx();
  void stop();
  void mute();
  void unMute();

 protected:
  void awake() override;

 private:
  void playOn(engine::AudioSource* src, sound::Slot clip, const char* what);
  bool mBuiltinMusicPending = false;
};

// Makes the "SoundMgr" object with its manager (kept across screen loads)
// and returns the device's manager: this one, or the one that was there.
SoundManager* makeSoundManager(engine::Device& d);

// Sound calls for code that must not care whether a sound manager exists:
// without one, every call is silent.
class Sfx {
 public:
  explicit Sfx(SoundManager* m) : mMgr(m) {}
  void playSfx(sound::Slot clip) const {
    if (mMgr) mMgr->playSfx(clip);
  }
  void playSfxEx(sound::Slot clip) const {
    if (mMgr) mMgr->playSfxEx(clip);
  }
  void playSfxEx2(sound::Slot clip) const {
    if (mMgr) mMgr->playSfxEx2(clip);
  }
  void playBG(int which) const {
    if (mMgr) mMgr->playBG(which);
  }
  void stopBGSound() const {
    if (mMgr) mMgr->stopBGSound();
  }
  explicit operator bool() const { return mMgr != nullptr; }

 private:
  SoundManager* mMgr;
};
inline Sfx sfx(engine::Device& d) { return Sfx(SoundManager::myInstance(d)); }

}  // namespace zepo
