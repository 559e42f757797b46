/*
 * Ties two switch images to two stored preferences. start hooks each image's button to a handler,
 * the handler flips its preference in the store, and updateSoundState then redraws from the store,
 * so no copy of the setting is kept here that could drift. A missing image, button or sound
 * manager just leaves out its own part.
 */
#include "services/SoundToggle.h"

#include "data/PreferenceManager.h"

namespace zepo {

namespace {
struct ToggleEvents {
  engine::Event<bool> onToggleBg;
};
}  // namespace

engine::Event<bool>& SoundToggle::onToggleBg(engine::Device& d) { return d.context<ToggleEvents>().onToggleBg; }

void SoundToggle::start() {
  if (auto* o = device().find("SoundMgr")) mSoundMgr = o->getRef<SoundManager>();
  auto bind = [](const engine::Ref<engine::Image>& img, engine::Ref<engine::Button>& btn, engine::Subscription& sub,
                 std::function<void()> fn) {
    if (!img) return;
    btn = img->gameObject().getRef<engine::Button>();
    if (!btn) return;
    // The switch sounds its own tap, before the switch changes.
    btn->tapSound = false;
    sub = btn->onClick.subscribe(std::move(fn));
  };
  bind(mSfxToggle, mSfxButton, mSfxSub, [this] { toggleSfx(); });
  bind(mBgToggle, mBgButton, mBgSub, [this] { toggleBG(); });
  updateSoundState();
}

void SoundToggle::onDestroy() {
  // The handlers capture this, so they have to be dropped before the component goes; a switch that
  // was never bound has no button and is passed over.
  if (mSfxButton) mSfxButton->onClick.unsubscribe(mSfxSub);
  if (mBgButton) mBgButton->onClick.unsubscribe(mBgSub);
}

void SoundToggle::toggleSfx() {
  // The tap sounds before the switch changes: turning effects off is heard,
  // turning them on is not.
  if (auto* m = mSoundMgr.get()) m->playSfx(sound::kTap);
  auto& p = prefs(device());
  p.isSFXEnabled(!p.isSFXEnabled());
  updateSoundState();
}

void SoundToggle::toggleBG() {
  if (auto* m = mSoundMgr.get()) m->playSfx(sound::kTap);
  auto& p = prefs(device());
  p.isBgSoundEnabled(!p.isBgSoundEnabled());
  updateSoundState();
  // Raised after the write, with the value read back from the store.
  onToggleBg(device()).raise(p.isBgSoundEnabled());
}

void SoundToggle::updateSoundState() {
  auto& p = prefs(device());
  if (auto* bg = mBgToggle.get()) bg->sprite = p.isBgSoundEnabled() ? kSoundOn : kSoundOff;
  if (auto* fx = mSfxToggle.get()) fx->sprite = p.isSFXEnabled() ? kSfxOn : kSfxOff;
}

}  // namespace zepo
