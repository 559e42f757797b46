/*
 * Checks the sound manager by what reaches a recording audio output: which source started which
 * clip, at what volume, and what is still playing. SoundFixture gives each test a fresh device,
 * store and manager, and the tests move time on through the driver, not by waiting. The last tests
 * build devices of their own, to cover a missing or discarded manager and an output that reports
 * itself inaudible.
 */
#include <gtest/gtest.h>

#include <set>

#include "services/SoundClips.h"
#include "services/tests/SoundFixture.h"

namespace zepo {
namespace {

using test::SoundFixture;

TEST_F(SoundFixture, OneManagerPerDeviceSurvivingScreenLoads) {
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(d.find("SoundMgr")->getComponent<SoundManager>(), mgr);
  EXPECT_EQ(mgr->mSFX.size(), 9u);
  EXPECT_TRUE(mgr->mBGClips.empty()) << "the music is made when first played";
  mgr->playBG(0);
  EXPECT_EQ(mgr->mBGClips.size(), 1u);
  mgr->stopBGSound();
  // A second one (the next screen making its own) gives way at once.
  SoundManager* again = makeSoundManager(d);
  EXPECT_EQ(again, mgr);
  drv.step();
  int managers = 0;
  for (auto& r : d.roots())
    if (r->getComponent<SoundManager>()) ++managers;
  EXPECT_EQ(managers, 1);

  d.screens().registerScreen("Next", [](engine::Device&, engine::GameObject&) {});
  // Started before the load, so that the check after it shows the music carried over rather than
  // begun by the new screen, whose builder is empty.
  mgr->playBG(0);
  d.screens().load("Next");
  drv.step(2);
  EXPECT_EQ(SoundManager::myInstance(d), mgr);
  EXPECT_EQ(playing(mgr->mBgAudioSrc), "MusicLoop");  // music goes on across screens
}

TEST_F(SoundFixture, EachOperationUsesItsOwnSource) {
  enum Via { Sfx, Ex, Ex2 };
  struct Case {
    Via via;
    int slot;
    const char* clip;
  } cases[] = {
      {Sfx, 0, "ButtonTap"}, {Sfx, 1, "CardFlick"}, {Ex, 2, "ColourChange"},
      {Ex, 3, "LoseJingle"}, {Ex, 4, "WinJingle"},  {Ex2, 5, "Ding"},
      {Ex, 6, "Reverse"},    {Ex, 7, "PlusTwo"},    {Ex, 8, "ZepoCall"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    // Starts from the previous case are dropped, so that starts()[0] is this case's own.
    rec().clear();
    int expectSource = -1;
    switch (c.via) {
      case Sfx:
        mgr->playSfx(static_cast<sound::Slot>(c.slot));
        expectSource = mgr->mAudioSrc->id();
        break;
      case Ex:
        mgr->playSfxEx(static_cast<sound::Slot>(c.slot));
        expectSource = mgr->mAudioSrcSplSfx->id();
        break;
      case Ex2:
        mgr->playSfxEx2(static_cast<sound::Slot>(c.slot));
        expectSource = mgr->mAudioSrcSpl2Sfx->id();
        break;
    }
    ASSERT_EQ(rec().starts().size(), 1u);
    const auto& s = rec().starts()[0];
    EXPECT_EQ(s.source, expectSource);
    EXPECT_EQ(s.clip, c.clip);
    EXPECT_FALSE(s.loop);
    EXPECT_FLOAT_EQ(s.volume, 1.0f);
  }
  // The four sources are distinct.
  std::set<int> ids = {mgr->mAudioSrc->id(), mgr->mAudioSrcSplSfx->id(), mgr->mAudioSrcSpl2Sfx->id(),
                       mgr->mBgAudioSrc->id()};
  // A set keeps one copy of equal ids, so 4 means no two sources share one.
  EXPECT_EQ(ids.size(), 4u);
}

TEST_F(SoundFixture, EffectsSwitchIsReadAtEveryCall) {
  prefs(d).isSFXEnabled(false);
  mgr->playSfx(sound::kTap);
  mgr->playSfxEx(sound::kCard);
  mgr->playSfxEx2(sound::kDing);
  EXPECT_TRUE(rec().starts().empty());
  // The same manager is used on both sides of the change, so a setting remembered from an earlier
  // call would fail here.
  prefs(d).isSFXEnabled(true);
  mgr->playSfxEx(sound::kCard);
  EXPECT_EQ(rec().starts().size(), 1u);
}

TEST_F(SoundFixture, AnEffectCutsOnlyTheOneOnItsOwnSource) {
  mgr->playSfx(sound::kCard);
  // The card lasts at least 0.05 seconds, so after 0.03 it is still sounding and there is
  // something to cut.
  drv.advance(0.03);
  mgr->playSfxEx(sound::kWin);  // the win jingle on the special source
  mgr->playSfx(sound::kTap);    // cuts the card, not the jingle
  EXPECT_EQ(playing(mgr->mAudioSrc), "ButtonTap");
  EXPECT_EQ(playing(mgr->mAudioSrcSplSfx), "WinJingle");
  // A clip that ends is no longer playing; the jingle is longer.
  drv.advance(0.2);
  // At 0.2 seconds the tap, at most 0.1 long, has ended, while the win jingle lasts at least 0.8.
  EXPECT_EQ(playing(mgr->mAudioSrc), "");
  EXPECT_EQ(playing(mgr->mAudioSrcSplSfx), "WinJingle");
}

TEST_F(SoundFixture, MusicLoopsAtItsVolumeOrSilentWhenSwitchedOff) {
  mgr->playBG(0);
  auto s = rec().source(mgr->mBgAudioSrc->id());
  EXPECT_EQ(s.clip->name, "MusicLoop");
  EXPECT_TRUE(s.loop);
  EXPECT_FLOAT_EQ(s.volume, 0.3f);
  // Two full passes of the 16-second loop and 8 seconds of a third; a clip played once would have
  // ended.
  drv.advance(40);  // longer than the clip: it loops
  EXPECT_EQ(playing(mgr->mBgAudioSrc), "MusicLoop");

  prefs(d).isBgSoundEnabled(false);
  mgr->playBG(0);
  EXPECT_FLOAT_EQ(rec().source(mgr->mBgAudioSrc->id()).volume, 0.0f);
  mgr->stopBGSound();
  EXPECT_EQ(playing(mgr->mBgAudioSrc), "");
}

TEST_F(SoundFixture, MusicSlotWithoutAClipLeavesTheMusicPlaying) {
  mgr->mBGClips.push_back(nullptr);
  mgr->playBG(0);
  // Counting starts also catches MusicLoop being begun again, which the name check alone would
  // miss.
  const size_t before = rec().starts().size();
  mgr->playBG(1);
  mgr->playBG(7);
  mgr->playBG(-1);
  EXPECT_EQ(rec().starts().size(), before);
  EXPECT_EQ(playing(mgr->mBgAudioSrc), "MusicLoop");
}

TEST_F(SoundFixture, MissingEffectSlotIsSkippedWithADebugLine) {
  // The nine slots run from 0 to 8, so 9 is just past the end and -1 just before the start.
  mgr->playSfx(static_cast<sound::Slot>(9));
  mgr->playSfxEx(static_cast<sound::Slot>(-1));
  // A null entry is a slot with no clip, unlike notMadeYet(), which marks one still to be made on
  // first play.
  mgr->mSFX[2] = nullptr;
  mgr->playSfxEx(sound::kColourApplied);
  EXPECT_TRUE(rec().starts().empty());
  EXPECT_TRUE(d.log().contains("playSfx: no clip 9"));
  EXPECT_TRUE(d.log().contains("playSfxEx: no clip -1"));
  EXPECT_TRUE(d.log().contains("playSfxEx: no clip 2"));
}

TEST_F(SoundFixture, StopsAndOverallVolume) {
  mgr->playSfx(sound::kCard);
  mgr->playSfxEx(sound::kWin);
  mgr->stopSfx();
  EXPECT_EQ(playing(mgr->mAudioSrc), "");
  EXPECT_EQ(playing(mgr->mAudioSrcSplSfx), "WinJingle");
  // stopSfx emptied this source, so stop needs a new clip to end.
  mgr->playSfx(sound::kLose);
  mgr->stop();
  EXPECT_EQ(playing(mgr->mAudioSrc), "");
  mgr->mute();
  EXPECT_FLOAT_EQ(rec().masterVolume(), 0.0f);
  mgr->unMute();
  EXPECT_FLOAT_EQ(rec().masterVolume(), 1.0f);
}

TEST(SoundCalls, MissingManagerSilencesEffects) {
  test::TempDir dir;
  engine::Device d;
  d.settings().set("data-dir", dir.path());
  auto calls = sfx(d);
  EXPECT_FALSE(calls);
  calls.playSfx(sound::kTap);
  calls.playSfxEx(sound::kCard);
  calls.playSfxEx2(sound::kDing);
  calls.playBG(0);
  calls.stopBGSound();
  EXPECT_TRUE(engine::audio(d).recording()->starts().empty());

  // sfx is asked again below because calls was taken while there was no manager.
  makeSoundManager(d);
  sfx(d).playSfxEx(sound::kZepoCall);
  ASSERT_EQ(engine::audio(d).recording()->starts().size(), 1u);
  EXPECT_EQ(engine::audio(d).recording()->starts()[0].clip, "ZepoCall");
}

TEST(SoundCalls, ManagerGoneWithItsObjectIsSilentToo) {
  test::TempDir dir;
  engine::Device d;
  engine::HeadlessDriver drv(d);
  d.settings().set("data-dir", dir.path());
  SoundManager* m = makeSoundManager(d);
  d.discard(m->gameObject());
  drv.step();
  EXPECT_FALSE(sfx(d));
  sfx(d).playSfx(sound::kTap);
  EXPECT_TRUE(engine::audio(d).recording()->starts().empty());
}

TEST_F(SoundFixture, EffectsAreMadeWhenFirstPlayedAndNothingIsMadeWithoutADevice) {
  EXPECT_EQ(mgr->mSFX[sound::kWin], sound::notMadeYet()) << "nothing made at start";
  mgr->playSfx(sound::kWin);
  EXPECT_EQ(playing(mgr->mAudioSrc), "WinJingle");
  EXPECT_EQ(mgr->mSFX[sound::kWin], sound::effect(sound::kWin));

  // An output that nobody can hear: neither effects nor music are made.
  struct Deaf : engine::RecordingAudio {
    bool audible() override { return false; }
  };
  engine::Device d2;
  // The same directory as the fixture's, where the win jingle has just sounded, so the silence
  // below does not come from a switch turned off.
  d2.settings().set("data-dir", dir.path());
  openPreferences(d2);
  engine::audio(d2).setBackend(std::make_unique<Deaf>());
  SoundManager* deaf = makeSoundManager(d2);
  deaf->playSfx(sound::kLose);
  deaf->playBG(0);
  // Still the placeholder: an inaudible output keeps the first play from making the clip.
  EXPECT_EQ(deaf->mSFX[sound::kLose], sound::notMadeYet());
  EXPECT_TRUE(deaf->mBGClips.empty());
  EXPECT_TRUE(engine::audio(d2).recording()->starts().empty());
}

}  // namespace
}  // namespace zepo
