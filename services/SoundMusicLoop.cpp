// The music: eight bars of a bright pop loop at 120 beats a minute (16 s),
// drums, bass, off-beat chords and a tune. Note tails that run past the end
// continue at the start, so the loop has no seam.
#include <cmath>
#include <string_view>

#include "services/SoundClips.h"
#include "services/SoundSynth.h"

namespace zepo::sound {

using namespace synth;

namespace {
constexpr double kBeat = 0.5;
constexpr int kBars = 8;
constexpr double kLoop = kBars * 4 * kBeat;

size_t at(double beats) { return samplesFor(beats * kBeat); }

// I - vi - IV - V, twice. Roots as MIDI notes.
constexpr int kRoots[kBars] = {48, 45, 41, 43, 48, 45, 41, 43};
constexpr int kThird[kBars] = {4, 3, 4, 4, 4, 3, 4, 4};

// The tune, one bar per string, one character an eighth: a note name (lower
// case c..b in octave 5, upper case A/B/G in octave 4, 'C' for C6), '-' holds,
// '.' rests.
constexpr std::string_view kTune[kBars] = {
    "e-g-age-", "c-ded-A-", "f-a-gfe-", "d-efg--.", "e-g-CBa-", "g-e-a-ge", "f-edc-d-", "d-G-B-d-",
};

int noteOf(char c) {
  switch (c) {
    case 'c':
      return 72;
    case 'd':
      return 74;
    case 'e':
      return 76;
    case 'f':
      return 77;
    case 'g':
      return 79;
    case 'a':
      return 81;
    case 'b':
      return 83;
    case 'C':
      return 84;
    case 'B':
      return 83 - 12;
    case 'A':
      return 81 - 12;
    case 'G':
      return 79 - 12;
    default:
      return -1;
  }
}

void kick(Buffer& b, double beat) {
  addTone(
      b, at(beat), 0.16, Wave::Sine, [](double t) { return 45 + 75 * expDecay(t, 0.03); },
      [](double t) { return 0.8f * pluck(t, 0.001, 0.02, 0.05); }, true);
}

void snare(Buffer& b, double beat, Noise& n) {
  Buffer s(samplesFor(0.14));
  Biquad bp;
  bp.set(Biquad::Kind::BandPass, 2000, 0.9);
  for (size_t i = 0; i < s.size(); ++i) s[i] = bp.process(n.next()) * expDecay(double(i) / kRate, 0.04) * 0.9f;
  addNote(s, 0, 0.08, Wave::Triangle, 190, 0.25f, 0.001, 0, 0.03);
  addInto(b, s, at(beat), 1, true);
}

void hat(Buffer& b, double beat, Noise& n, float gain) {
  Buffer h(samplesFor(0.05));
  Biquad hp;
  hp.set(Biquad::Kind::HighPass, 7000, 0.7);
  for (size_t i = 0; i < h.size(); ++i) h[i] = hp.process(n.next()) * expDecay(double(i) / kRate, 0.012) * gain;
  addInto(b, h, at(beat), 1, true);
}
}  // namespace

engine::ClipRef makeMusicLoop() {
  Buffer b(samplesFor(kLoop));
  Noise n(120);
  for (int bar = 0; bar < kBars; ++bar) {
    const double b0 = bar * 4.0;
    const int root = kRoots[bar];
    // Drums: kick on 1 and 3, snare on 2 and 4, hats on the eighths.
    kick(b, b0);
    kick(b, b0 + 2);
    if (bar % 2 == 1) kick(b, b0 + 3.5);
    snare(b, b0 + 1, n);
    snare(b, b0 + 3, n);
    for (int e = 0; e < 8; ++e) hat(b, b0 + e * 0.5, n, e % 2 ? 0.18f : 0.28f);
    // Bass: bouncing root and octave on the eighths.
    for (int e = 0; e < 8; ++e) {
      const int m = root - 12 + ((e % 2) ? 12 : 0);
      addNote(b, at(b0 + e * 0.5), 0.24, Wave::Triangle, midiToHz(m), 0.42f, 0.004, 0.12, 0.06, true);
    }
    // Chords on the off-beats.
    for (int beat = 0; beat < 4; ++beat)
      for (int iv : {0, kThird[bar], 7})
        addNote(b, at(b0 + beat + 0.5), 0.2, Wave::Soft, midiToHz(root + 12 + iv), 0.07f, 0.005, 0.06, 0.05, true);
    // Tune.
    const std::string_view line = kTune[bar];
    for (size_t e = 0; e < line.size(); ++e) {
      const int m = noteOf(line[e]);
      if (m < 0) continue;
      size_t held = 1;
      while (e + held < line.size() && line[e + held] == '-') ++held;
      const double dur = held * 0.5 * kBeat;
      addTone(
          b, at(b0 + e * 0.5), dur + 0.08, Wave::Triangle,
          [hz = midiToHz(m)](double t) {
            return hz * (1 + 0.004 * std::sin(2 * kPi * 5 * t) * std::min(1.0, t / 0.2));
          },
          [dur](double t) {
            return 0.3f * pluck(t, 0.006, dur * 0.6, dur * 0.5) *
                   float(std::max(0.0, std::min(1.0, (dur + 0.08 - t) / 0.03)));
          },
          true);
      addNote(b, at(b0 + e * 0.5), dur, Wave::Sine, midiToHz(m + 12), 0.06f, 0.006, dur * 0.4, dur * 0.3, true);
    }
  }
  // No fades: the wrapped tails already make the end meet the start.
  finish(b, 0.7f, 0, 0);
  return toClip("MusicLoop", b);
}

}  // namespace zepo::sound
