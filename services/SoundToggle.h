#pragma once
#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "services/SoundManager.h"

namespace zepo {

// The music and effects switches. Each tap sounds the tap (through the
// sound manager, which is silent while effects are off), flips its stored
// preference and redraws both switches; the music switch also raises
// onToggleBg with the new setting, for the screens that start or stop the
// music.
class SoundToggle : public engine::Component {
 public:
  static constexpr const char* kSoundOn = "Sound";
  static constexpr const char* kSoundOff = "Sound_Off";
  static constexpr const char* kSfxOn = "Sfx";
  static constexpr const char* kSfxOff = "Sfx_Off";

  // Raised with the music switch's new stored value.
  static engine::Event<bool>& onToggleBg(engine::Device& d);

  engine::Ref<engine::Image> mSfxToggle;
  engine::Ref<engine::Image> mBgToggle;

  void toggleSfx();
  void toggleBG();
  void updateSoundState();

  SoundManager* soundManager() const { return mSoundMgr.get(); }

 protected:
  // Finds "SoundMgr", binds the buttons on the switch images' objects (so a
  // screen must not bind them to the toggles again) and draws the stored
  // state.
  void start() override;
  void onDestroy() override;

 private:
  engine::Ref<SoundManager> mSoundMgr;
  engine::Ref<engine::Button> mSfxButton, mBgButton;
  engine::Subscription mSfxSub = 0, mBgSub = 0;
};

}  // namespace zepo
