// Runs against SDL's dummy audio driver (no sound card needed) and a
// driver that does not exist (no audio device at all).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "backend/audio/SdlMixerAudio.h"
#include "engine/Device.h"

namespace zepo::audio {
namespace {

// A sawtooth that climbs from -10000 to 9800 in steps of 200 and starts over every 100 samples;
// 2.0 seconds make 88200 samples.
engine::ClipRef tone(const char* name, double seconds) {
  auto c = std::make_shared<engine::AudioClip>();
  c->name = name;
  for (size_t i = 0; i < size_t(seconds * 44100); ++i) c->samples.push_back(int16_t((i % 100) * 200 - 10000));
  return c;
}

// SDL reads the variable when its audio subsystem starts, so the guard must exist before the first
// sound. Declared first in a test, it is destroyed last, after the mixer has shut audio down, and
// the next test can choose another driver.
struct DriverGuard {
  explicit DriverGuard(const char* driver) { setenv("SDL_AUDIODRIVER", driver, 1); }
  ~DriverGuard() { unsetenv("SDL_AUDIODRIVER"); }
};

// ALSA with a card that exists on no machine.
struct NoAlsaCard : DriverGuard {
  // The base sets the driver first; AUDIODEV then names the card that SDL's ALSA driver opens.
  NoAlsaCard() : DriverGuard("alsa") { setenv("AUDIODEV", "hw:97,0", 1); }
  ~NoAlsaCard() { unsetenv("AUDIODEV"); }
};

TEST(SdlMixerAudio, OpensOnFirstSoundAndPlaysPerSource) {
  DriverGuard g("dummy");
  std::vector<std::string> lines;
  SdlMixerAudio a([&](const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(a.state(), SdlMixerAudio::State::Closed);  // nothing opened before a sound
  // Two seconds are long enough for the clip to be still playing when isPlaying is checked below.
  auto longClip = tone("long", 2.0);
  a.play(0, longClip, 1.0f, false);
  ASSERT_EQ(a.state(), SdlMixerAudio::State::Open) << (lines.empty() ? "" : lines.back());
  // The test drops this clip at once; the mixer's cache keeps it alive. Looping keeps the short
  // tone playing through the checks.
  a.play(1, tone("loop", 0.1), 0.3f, true);
  EXPECT_TRUE(a.isPlaying(0));
  EXPECT_TRUE(a.isPlaying(1));
  EXPECT_FALSE(a.isPlaying(2));
  a.play(0, longClip, 0.5f, false);  // restart on the same source
  a.stop(0);
  EXPECT_FALSE(a.isPlaying(0));
  EXPECT_TRUE(a.isPlaying(1));
  a.setVolume(1, 0);
  a.setMasterVolume(0);
  a.stop(1);
  EXPECT_FALSE(a.isPlaying(1));
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST(SdlMixerAudio, ShortClipEndsOnItsOwn) {
  DriverGuard g("dummy");
  SdlMixerAudio a(nullptr);
  a.play(0, tone("blip", 0.02), 1.0f, false);
  ASSERT_EQ(a.state(), SdlMixerAudio::State::Open);
  bool ended = false;
  // Polls for up to 200 x 10 ms, about two seconds, for a clip of 20 ms, so a slow machine has
  // time to finish it.
  for (int i = 0; i < 200 && !ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ended = !a.isPlaying(0);
  }
  EXPECT_TRUE(ended);
}

TEST(SdlMixerAudio, NoAudioDeviceMeansSilenceNotACrash) {
  // SDL fails to start audio with an unknown driver name, which takes ensureOpen to Silent.
  DriverGuard g("no-such-driver");
  engine::Device d;
  installSdlMixer(d);
  engine::AudioSource src(d);
  src.clip = tone("x", 0.1);
  src.play();
  src.play();
  EXPECT_FALSE(src.isPlaying());
  src.setVolume(0.5f);
  src.stop();
  engine::audio(d).setMasterVolume(0);
  // Two plays, one line: the second finds the state already Silent.
  EXPECT_EQ(d.log().count("SdlMixerAudio: no audio device"), 1u);
}

TEST(SdlMixerAudio, WithoutASoundCardStderrStaysCleanAndTheLogSaysSoOnce) {
  NoAlsaCard g;
  engine::Device d;
  installSdlMixer(d);
  engine::AudioSource src(d);
  src.clip = tone("x", 0.1);
  // Capture starts before the first play, because that is when the device is tried and ALSA would
  // write.
  testing::internal::CaptureStderr();
  src.play();
  src.play();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("ALSA"), std::string::npos) << err;
  EXPECT_FALSE(src.isPlaying());
  EXPECT_EQ(d.log().count("playing silently"), 1u);
}

}  // namespace
}  // namespace zepo::audio
