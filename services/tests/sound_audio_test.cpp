// The engine's audio interface as the sound manager uses it.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/Audio.h"
#include "engine/Device.h"
#include "engine/HeadlessDriver.h"

namespace {

// All samples are zero, since these tests look at names and lengths, not at the sound. At 44100
// frames a second, 22050 frames last half a second.
engine::ClipRef clip(const char* name, size_t frames) {
  auto c = std::make_shared<engine::AudioClip>();
  c->name = name;
  c->samples.assign(frames, 0);
  return c;
}

TEST(Audio, HeadlessOutputRecordsStartsPerSource) {
  engine::Device d;
  engine::HeadlessDriver drv(d);
  engine::AudioSource a(d), b(d);
  EXPECT_NE(a.id(), b.id());
  a.clip = clip("one", 44100 / 2);  // half a second
  a.setVolume(0.5f);
  a.play();
  b.clip = clip("two", 10);
  b.loop = true;
  b.play();
  auto* rec = engine::audio(d).recording();
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->starts().size(), 2u);
  EXPECT_EQ(rec->starts()[0].source, a.id());
  EXPECT_EQ(rec->starts()[0].clip, "one");
  EXPECT_FLOAT_EQ(rec->starts()[0].volume, 0.5f);
  EXPECT_FALSE(rec->starts()[0].loop);
  EXPECT_TRUE(rec->starts()[1].loop);
  // 0.4 s is still inside the half-second clip; the next 0.2 s brings it to 0.6 s, past the end.
  // The ten frames of the other source would have run out in under a millisecond without its loop
  // flag.
  drv.advance(0.4);
  EXPECT_TRUE(a.isPlaying());
  drv.advance(0.2);
  EXPECT_FALSE(a.isPlaying());  // ended
  EXPECT_TRUE(b.isPlaying());   // loops
  b.stop();
  EXPECT_FALSE(b.isPlaying());
}

TEST(Audio, NoClipPlaysNothingAndVolumeIsClamped) {
  engine::Device d;
  engine::AudioSource a(d);
  a.play();
  EXPECT_TRUE(engine::audio(d).recording()->starts().empty());
  a.setVolume(3);
  EXPECT_FLOAT_EQ(a.volume(), 1.0f);
  a.setVolume(-1);
  EXPECT_FLOAT_EQ(a.volume(), 0.0f);
}

// A source that outlives its device's audio (torn down in any order) is harmless.
TEST(Audio, SourceOutlivingTheDeviceAudio) {
  std::unique_ptr<engine::AudioSource> src;
  {
    // The inner scope destroys the device while the source is playing, so the calls after it run
    // with no device behind them.
    engine::Device d;
    src = std::make_unique<engine::AudioSource>(d);
    src->clip = clip("x", 10);
    src->play();
  }
  src->play();
  src->stop();
  EXPECT_FALSE(src->isPlaying());
  src.reset();
}

TEST(Audio, WavBytes) {
  engine::AudioClip c;
  c.sampleRate = 22050;
  c.channels = 1;
  c.samples = {0, 1, -1, 32767};
  auto w = engine::encodeWav(c);
  // A 44-byte header, then four 16-bit samples of two bytes each.
  ASSERT_EQ(w.size(), 44u + 8u);
  EXPECT_EQ(std::memcmp(w.data(), "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(w.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(std::memcmp(w.data() + 36, "data", 4), 0);
  // Reads four bytes, lowest first. The top byte is made unsigned before the shift, as shifting it
  // as an int could run into the sign bit.
  auto u32 = [&](size_t at) { return w[at] | w[at + 1] << 8 | w[at + 2] << 16 | uint32_t(w[at + 3]) << 24; };
  EXPECT_EQ(u32(4), 44u);      // file size minus 8
  EXPECT_EQ(u32(24), 22050u);  // rate
  // 22050 frames times one channel times two bytes.
  EXPECT_EQ(u32(28), 44100u);  // bytes per second
  EXPECT_EQ(u32(40), 8u);      // data bytes
  // Samples begin at byte 44, so the third one, at index 2, sits at 44 + 2 * 2 = 48.
  EXPECT_EQ(w[48], 0xff);      // -1, little-endian
  EXPECT_EQ(w[49], 0xff);
}

}  // namespace
