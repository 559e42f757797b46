/*
 * Drives a SoundToggle through clicks and direct calls, and checks the stored preferences, the
 * switch sprites and the sounds that start. A test first puts the preferences or the sound manager
 * into the state it wants, then calls build(), whose closing step starts the toggle. A music
 * change travels as an event to the fixture's listener, which records it and starts or stops the
 * music.
 */
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "services/SoundToggle.h"
#include "services/tests/SoundFixture.h"

namespace zepo {
namespace {

// Two switch images with buttons under a toggle, as a screen builds them;
// listeners start and stop the music like the title screen does.
struct ToggleFixture : test::SoundFixture {
  SoundToggle* toggle = nullptr;
  engine::Button* sfxButton = nullptr;
  engine::Button* bgButton = nullptr;
  std::vector<bool> raised;
  engine::Subscription sub = 0;

  void build() {
    auto& panel = d.create("switches");
    toggle = &panel.addComponent<SoundToggle>();
    auto& fx = d.create("sfx", &panel);
    fx.addComponent<engine::Image>();
    sfxButton = &fx.addComponent<engine::Button>();
    auto& bg = d.create("bg", &panel);
    bg.addComponent<engine::Image>();
    bgButton = &bg.addComponent<engine::Button>();
    // Both images must be set before the step that starts the toggle, because starting already
    // draws the stored switches into them.
    toggle->mSfxToggle = fx.getRef<engine::Image>();
    toggle->mBgToggle = bg.getRef<engine::Image>();
    sub = SoundToggle::onToggleBg(d).subscribe([this](bool on) {
      raised.push_back(on);
      if (on)
        sfx(d).playBG(0);
      else
        sfx(d).stopBGSound();
    });
    drv.step();  // start
  }
  // The listener captures this fixture, so it has to be gone before `raised` is.
  ~ToggleFixture() override { SoundToggle::onToggleBg(d).unsubscribe(sub); }
  std::string bgSprite() { return toggle->mBgToggle->sprite; }
  std::string fxSprite() { return toggle->mSfxToggle->sprite; }
};

TEST_F(ToggleFixture, StartDrawsTheStoredSwitches) {
  struct Case {
    bool music, effects;
    const char *bg, *fx;
  } cases[] = {{true, true, "Sound", "Sfx"}, {false, true, "Sound_Off", "Sfx"}, {true, false, "Sound", "Sfx_Off"}};
  for (const auto& c : cases) {
    // Stored before build(), as the toggle reads them when it starts. With {false, true} the
    // sprites are "Sound_Off" and "Sfx".
    prefs(d).isBgSoundEnabled(c.music);
    prefs(d).isSFXEnabled(c.effects);
    build();
    EXPECT_EQ(bgSprite(), c.bg);
    EXPECT_EQ(fxSprite(), c.fx);
    EXPECT_EQ(toggle->soundManager(), mgr);
  }
}

TEST_F(ToggleFixture, TurningEffectsOffIsHeardTurningThemOnIsNot) {
  build();
  sfxButton->click();  // on -> off: the tap plays first
  EXPECT_FALSE(prefs(d).isSFXEnabled());
  EXPECT_EQ(startsOn(mgr->mAudioSrc), 1u);
  EXPECT_EQ(fxSprite(), "Sfx_Off");
  sfxButton->click();  // off -> on: silent
  EXPECT_TRUE(prefs(d).isSFXEnabled());
  // The count adds up over the test, so a second 1 means the second click started nothing.
  EXPECT_EQ(startsOn(mgr->mAudioSrc), 1u);
  EXPECT_EQ(fxSprite(), "Sfx");
  EXPECT_TRUE(raised.empty());  // the effects switch says nothing to the music
}

TEST_F(ToggleFixture, MusicSwitchStopsAtOnceAndRestartsFromTheBeginning) {
  build();
  mgr->playBG(0);
  drv.advance(3);
  bgButton->click();
  EXPECT_EQ(raised, std::vector<bool>{false});
  EXPECT_FALSE(prefs(d).isBgSoundEnabled());
  EXPECT_EQ(bgSprite(), "Sound_Off");
  EXPECT_EQ(playing(mgr->mBgAudioSrc), "");
  EXPECT_EQ(startsOn(mgr->mAudioSrc), 1u);  // the tap

  // Moves the clock on, so that a start time equal to now can't be mistaken for the first start.
  drv.advance(1);
  bgButton->click();
  EXPECT_EQ(raised, (std::vector<bool>{false, true}));
  EXPECT_EQ(bgSprite(), "Sound");
  auto s = rec().source(mgr->mBgAudioSrc->id());
  EXPECT_EQ(playing(mgr->mBgAudioSrc), "MusicLoop");
  EXPECT_DOUBLE_EQ(s.startedAt, d.time());  // from the beginning, now
  EXPECT_FLOAT_EQ(s.volume, 0.3f);
  // One start from playBG(0) above, one from the listener when the switch went back on.
  EXPECT_EQ(startsOn(mgr->mBgAudioSrc), 2u);
}

TEST_F(ToggleFixture, WithoutASoundManagerTheSwitchesStillWork) {
  // Discarded before build(), so the toggle finds no manager when it starts.
  d.discard(mgr->gameObject());
  drv.step();
  build();
  EXPECT_EQ(toggle->soundManager(), nullptr);
  toggle->toggleSfx();
  toggle->toggleBG();
  EXPECT_FALSE(prefs(d).isSFXEnabled());
  EXPECT_FALSE(prefs(d).isBgSoundEnabled());
  EXPECT_EQ(raised, std::vector<bool>{false});
  EXPECT_TRUE(rec().starts().empty());
}

TEST_F(ToggleFixture, DestroyedToggleLetsGoOfItsButtons) {
  build();
  // Buttons that outlive the switches' component no longer reach it.
  sfxButton->gameObject().setParent(nullptr);
  // Takes the panel and the music button with it; the effects button was detached and survives.
  d.discard(toggle->gameObject());
  drv.step();
  sfxButton->click();
  // Effects begin switched on, so a click that still reached the toggle would have stored false.
  EXPECT_TRUE(prefs(d).isSFXEnabled());
  EXPECT_TRUE(rec().starts().empty());
}

}  // namespace
}  // namespace zepo
