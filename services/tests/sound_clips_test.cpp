// The made sounds are checked by what can be measured of what they stand
// for: length, loudness, noisiness, pitch and its direction, gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "services/SoundClips.h"

namespace zepo {
namespace {

using engine::ClipRef;

std::vector<float> slice(const ClipRef& c, double from, double to) {
  const auto& s = c->samples;
  const size_t a = std::min(s.size(), size_t(from * c->sampleRate)), b = std::min(s.size(), size_t(to * c->sampleRate));
  std::vector<float> out;
  for (size_t i = a; i < b; ++i) out.push_back(s[i] / 32768.0f);
  return out;
}

double rms(const std::vector<float>& x) {
  double e = 0;
  for (float v : x) e += double(v) * v;
  return x.empty() ? 0 : std::sqrt(e / double(x.size()));
}

double crossingsPerSecond(const std::vector<float>& x, int rate) {
  size_t n = 0;
  for (size_t i = 1; i < x.size(); ++i) n += (x[i - 1] < 0) != (x[i] < 0);
  return x.size() < 2 ? 0 : double(n) * rate / double(x.size());
}

// Fundamental by normalised autocorrelation between 80 Hz and 2.5 kHz; the
// strength of the best peak says how tonal the window is.
struct Pitch {
  double hz = 0, strength = 0;
};
Pitch pitchOf(const std::vector<float>& x, int rate) {
  Pitch best;
  const int minLag = rate / 2500, maxLag = rate / 80;
  std::vector<double> r(size_t(maxLag) + 2, 0);
  for (int lag = minLag; lag <= maxLag + 1 && size_t(lag) < x.size(); ++lag) {
    double num = 0, e0 = 0, e1 = 0;
    for (size_t i = 0; i + size_t(lag) < x.size(); ++i) {
      num += double(x[i]) * x[i + size_t(lag)];
      e0 += double(x[i]) * x[i];
      e1 += double(x[i + size_t(lag)]) * x[i + size_t(lag)];
    }
    r[size_t(lag)] = e0 > 0 && e1 > 0 ? num / std::sqrt(e0 * e1) : 0;
  }
  // The first lag whose peak comes near the best one: avoids octave errors.
  double top = *std::max_element(r.begin(), r.end());
  for (int lag = minLag + 1; lag <= maxLag; ++lag) {
    if (r[size_t(lag)] >= 0.9 * top && r[size_t(lag)] >= r[size_t(lag) - 1] && r[size_t(lag)] >= r[size_t(lag) + 1]) {
      best.hz = double(rate) / lag;
      best.strength = r[size_t(lag)];
      break;
    }
  }
  return best;
}

double pitchAt(const ClipRef& c, double from, double to) { return pitchOf(slice(c, from, to), c->sampleRate).hz; }

TEST(SoundClips, EverySlotIsFilledWithAnAudibleCleanClip) {
  const auto& fx = sound::effects();
  ASSERT_EQ(fx.size(), size_t(sound::kSlotCount));
  struct Expect {
    const char* name;
    double minS, maxS;
  } expect[] = {{"ButtonTap", 0.02, 0.1}, {"CardFlick", 0.05, 0.2}, {"ColourChange", 0.2, 0.8},
                {"LoseJingle", 1.0, 3.0}, {"WinJingle", 0.8, 2.5},  {"Ding", 0.2, 1.0},
                {"Reverse", 0.2, 0.6},    {"PlusTwo", 0.15, 0.5},   {"ZepoCall", 0.4, 1.0}};
  for (size_t i = 0; i < fx.size(); ++i) {
    SCOPED_TRACE(expect[i].name);
    ASSERT_TRUE(fx[i]);
    EXPECT_EQ(fx[i]->name, expect[i].name);
    EXPECT_EQ(fx[i]->sampleRate, 44100);
    EXPECT_GE(fx[i]->seconds(), expect[i].minS);
    EXPECT_LE(fx[i]->seconds(), expect[i].maxS);
    int peak = 0;
    for (int16_t s : fx[i]->samples) peak = std::max(peak, std::abs(int(s)));
    EXPECT_GT(peak, 32768 / 2);  // loud enough
    EXPECT_LT(peak, 32767);      // never clipped
    // Starts and ends at rest: no click.
    EXPECT_LT(std::abs(fx[i]->samples.front()), 200);
    EXPECT_LT(std::abs(fx[i]->samples.back()), 200);
  }
}

TEST(SoundClips, CardFlickIsANoisySwishButtonTapAShortTone) {
  auto card = sound::effects()[sound::kCard];
  auto body = slice(card, 0.0, 0.05);
  EXPECT_GT(crossingsPerSecond(body, 44100), 2500);  // bright noise
  EXPECT_LT(pitchOf(body, 44100).strength, 0.5);     // no clear pitch
  auto tap = sound::effects()[sound::kTap];
  EXPECT_GT(pitchOf(slice(tap, 0.0, 0.025), 44100).strength, 0.7);
  // Most of the tap's energy is in its first 20 ms.
  EXPECT_GT(rms(slice(tap, 0, 0.02)), 3 * rms(slice(tap, 0.02, 0.05)));
}

TEST(SoundClips, WinRisesAndLoseFalls) {
  auto win = sound::effects()[sound::kWin];
  const double w0 = pitchAt(win, 0.02, 0.10), w2 = pitchAt(win, 0.26, 0.34);
  EXPECT_NEAR(w0, 523.25, 15);  // C5
  EXPECT_NEAR(w2, 783.99, 20);  // G5
  auto lose = sound::effects()[sound::kLose];
  const double l0 = pitchAt(lose, 0.05, 0.30), l3 = pitchAt(lose, 1.25, 1.5), end = pitchAt(lose, 1.8, 2.05);
  EXPECT_NEAR(l0, 196.0, 8);  // G3
  EXPECT_LT(l3, l0);
  EXPECT_LT(end, l3);  // the last note sags
}

TEST(SoundClips, ReverseSwoopsDownAndBackUp) {
  auto rev = sound::effects()[sound::kReverse];
  const double a = pitchAt(rev, 0.01, 0.04), mid = pitchAt(rev, 0.17, 0.21), b = pitchAt(rev, 0.30, 0.33);
  EXPECT_GT(a, 2 * mid);
  EXPECT_GT(b, 1.5 * mid);
}

TEST(SoundClips, PlusTwoIsTwoHits) {
  auto p2 = sound::effects()[sound::kPlusTwo];
  const double hit1 = rms(slice(p2, 0.0, 0.05)), gap = rms(slice(p2, 0.115, 0.128)), hit2 = rms(slice(p2, 0.13, 0.18));
  EXPECT_GT(hit1, 4 * gap);
  EXPECT_GT(hit2, 4 * gap);
  EXPECT_GT(pitchAt(p2, 0.16, 0.21), pitchAt(p2, 0.03, 0.08));  // the second one higher
}

TEST(SoundClips, ZepoCallIsAVoiceOfTwoSyllables) {
  auto call = sound::effects()[sound::kZepoCall];
  // Voiced vowels at a raised speaking pitch.
  for (auto [from, to] : {std::pair{0.15, 0.25}, std::pair{0.40, 0.50}}) {
    SCOPED_TRACE(from);
    auto p = pitchOf(slice(call, from, to), 44100);
    EXPECT_GT(p.strength, 0.5);
    EXPECT_GT(p.hz, 150);
    EXPECT_LT(p.hz, 400);
  }
  // The stop between "ze" and "PO" is nearly silent; the stressed "PO" is
  // pitched higher than "ze".
  EXPECT_LT(rms(slice(call, 0.29, 0.325)), 0.1 * rms(slice(call, 0.35, 0.5)));
  EXPECT_GT(pitchAt(call, 0.36, 0.44), pitchAt(call, 0.15, 0.25));
  // The "z" is a hiss: many more crossings than the vowel.
  EXPECT_GT(crossingsPerSecond(slice(call, 0.02, 0.07), 44100), 2 * crossingsPerSecond(slice(call, 0.4, 0.5), 44100));
}

TEST(SoundClips, DingAndColourChangeAreBright) {
  auto ding = sound::effects()[sound::kDing];
  EXPECT_NEAR(pitchAt(ding, 0.01, 0.06), 1318.5, 40);
  auto colour = sound::effects()[sound::kColourApplied];
  EXPECT_GT(pitchAt(colour, 0.17, 0.2), 1.8 * pitchAt(colour, 0.01, 0.05));  // rises
}

TEST(SoundClips, MusicIsASeamlessSixteenSecondLoop) {
  ASSERT_EQ(sound::music().size(), 1u);
  auto m = sound::music()[0];
  EXPECT_EQ(m->name, "MusicLoop");
  EXPECT_EQ(m->samples.size(), size_t(16 * 44100));
  // The step from the last sample to the first is like any other step.
  std::vector<int> steps;
  for (size_t i = 1; i < m->samples.size(); ++i) steps.push_back(std::abs(m->samples[i] - m->samples[i - 1]));
  std::nth_element(steps.begin(), steps.begin() + steps.size() * 99 / 100, steps.end());
  const int p99 = steps[steps.size() * 99 / 100];
  EXPECT_LE(std::abs(m->samples.front() - m->samples.back()), p99);
  // The beat: every bar sounds, none is silent.
  for (int bar = 0; bar < 8; ++bar) EXPECT_GT(rms(slice(m, bar * 2.0, bar * 2.0 + 2)), 0.05) << bar;
}

TEST(SoundClips, SameSoundsEveryRun) {
  EXPECT_EQ(sound::makeCardFlick()->samples, sound::effects()[sound::kCard]->samples);
  EXPECT_EQ(sound::makeZepoCall()->samples, sound::effects()[sound::kZepoCall]->samples);
}

}  // namespace
}  // namespace zepo
