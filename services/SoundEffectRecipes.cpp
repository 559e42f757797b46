// The short effects: taps, cards, action cards and the jingles.
#include <cmath>

#include "services/SoundClips.h"
#include "services/SoundSynth.h"

namespace zepo::sound {

using namespace synth;

// A crisp, very short click with a little pitch drop: a finger on glass.
engine::ClipRef makeTap() {
  Buffer b(samplesFor(0.05));
  addTone(
      b, 0, 0.05, Wave::Sine, [](double t) { return 2300 - 900 * std::min(1.0, t / 0.02); },
      [](double t) { return expDecay(t, 0.009); });
  Noise n(7);
  Biquad hp;
  hp.set(Biquad::Kind::HighPass, 3000, 0.7);
  for (size_t i = 0; i < samplesFor(0.004); ++i)
    b[i] += 0.5f * hp.process(n.next()) * (1 - i / float(samplesFor(0.004)));
  finish(b, 0.6f, 0.0005);
  return toClip("ButtonTap", b);
}

// A card sliding off the deck: a bright swish of noise whose colour falls,
// ending in a soft papery tap as it lands.
engine::ClipRef makeCardFlick() {
  const double len = 0.11;
  Buffer b(samplesFor(len));
  Noise n(11);
  Biquad bp, bp2;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    if (i % 16 == 0) {
      bp.set(Biquad::Kind::BandPass, 6000 * std::pow(1800.0 / 6000.0, std::min(1.0, t / 0.07)), 1.1);
      bp2.set(Biquad::Kind::BandPass, 2500, 2.0);
    }
    const float env = pluck(t, 0.006, 0.01, 0.022);
    const float land = t > 0.06 ? expDecay(t - 0.06, 0.008) : 0.0f;
    const float x = n.next();
    b[i] = bp.process(x) * env * 1.6f + bp2.process(x) * land * 0.9f;
  }
  addNote(b, samplesFor(0.06), 0.03, Wave::Sine, 190, 0.12f, 0.001, 0, 0.008);
  finish(b, 0.7f);
  return toClip("CardFlick", b);
}

// A wild card taking its colour: a quick rising shimmer that lands on a
// bright bell note.
engine::ClipRef makeColourApplied() {
  const double len = 0.6;
  Buffer b(samplesFor(len));
  addTone(
      b, 0, 0.24, Wave::Triangle, [](double t) { return 500 * std::pow(4.0, t / 0.24); },
      [](double t) {
        return 0.45f * pluck(t, 0.02, 0.16, 0.03) * (0.75f + 0.25f * float(std::sin(2 * kPi * 28 * t)));
      });
  for (double h : {1.0, 2.0, 3.01})
    addNote(b, samplesFor(0.2), 0.4, Wave::Sine, 2093 * h, 0.5f / float(h * h), 0.003, 0, 0.12);
  addNote(b, samplesFor(0.26), 0.34, Wave::Sine, 2637, 0.25f, 0.003, 0, 0.09);
  finish(b, 0.7f);
  return toClip("ColourChange", b);
}

namespace {
// A brassy note: a saw through a low-pass that opens as the note speaks
// and closes as it fades ("wah").
void brass(Buffer& b, double at, double len, double hz, double gain, double vibrato, double droop) {
  Biquad lp;
  const size_t start = samplesFor(at), n = samplesFor(len);
  double phase = 0;
  for (size_t i = 0; i < n && start + i < b.size(); ++i) {
    const double t = double(i) / kRate;
    if (i % 32 == 0) {
      const double open = std::min(1.0, t / 0.12) * std::exp(-std::max(0.0, t - 0.15) / (len * 0.6));
      lp.set(Biquad::Kind::LowPass, 350 + 1600 * open, 1.4);
    }
    const double f = hz * (1 + vibrato * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.25)) *
                     std::pow(2.0, -droop * std::max(0.0, t - len * 0.5) / len);
    phase += f / kRate;
    const float env = pluck(t, 0.03, len * 0.55, len * 0.25) * float(std::min(1.0, (len - t) / 0.01));
    b[start + i] += lp.process(waveAt(Wave::Saw, phase)) * env * float(gain);
  }
}
}  // namespace

// Losing: four falling brass notes, the last one long and sagging.
engine::ClipRef makeLoseJingle() {
  Buffer b(samplesFor(2.2));
  const double notes[] = {55, 54, 53, 52};  // G3 F#3 F3 E3
  for (int i = 0; i < 3; ++i) brass(b, 0.38 * i, 0.36, midiToHz(notes[i]), 0.8, 0.0, 0.0);
  brass(b, 1.14, 1.0, midiToHz(notes[3]), 0.9, 0.025, 0.6);
  finish(b, 0.8f);
  return toClip("LoseJingle", b);
}

// Winning: a rising major arpeggio and a held, bright chord with sparkles.
engine::ClipRef makeWinJingle() {
  Buffer b(samplesFor(1.7));
  const double arp[] = {72, 76, 79};  // C5 E5 G5
  for (int i = 0; i < 3; ++i) {
    addNote(b, samplesFor(0.12 * i), 0.14, Wave::Soft, midiToHz(arp[i]), 0.35f, 0.004, 0.08, 0.05);
    addNote(b, samplesFor(0.12 * i), 0.14, Wave::Triangle, midiToHz(arp[i] + 12), 0.12f, 0.004, 0.08, 0.05);
  }
  for (double m : {72.0, 76.0, 79.0, 84.0}) {
    addNote(b, samplesFor(0.36), 1.3, Wave::Soft, midiToHz(m), 0.2f, 0.01, 0.55, 0.25);
    addNote(b, samplesFor(0.36), 1.3, Wave::Sine, midiToHz(m + 12), 0.08f, 0.01, 0.55, 0.25);
  }
  const double sparkle[] = {96, 100, 103, 108};
  for (int i = 0; i < 4; ++i)
    addNote(b, samplesFor(0.42 + 0.09 * i), 0.3, Wave::Sine, midiToHz(sparkle[i]), 0.08f, 0.002, 0, 0.07);
  finish(b, 0.8f);
  return toClip("WinJingle", b);
}

// Something needs the player's eye: a clear bell with its uneven partials.
engine::ClipRef makeDing() {
  Buffer b(samplesFor(0.7));
  const double base = 1318.5;  // E6
  const struct {
    double ratio;
    float gain;
    double tau;
  } partials[] = {{1.0, 0.6f, 0.22}, {2.0, 0.2f, 0.12}, {2.76, 0.16f, 0.08}, {5.4, 0.06f, 0.04}};
  for (auto p : partials) addNote(b, 0, 0.7, Wave::Sine, base * p.ratio, p.gain, 0.002, 0, p.tau);
  finish(b, 0.65f);
  return toClip("Ding", b);
}

// The direction of play flips: a tone that swoops down and back up over a
// swell of air drawn backwards.
engine::ClipRef makeReverse() {
  const double len = 0.38;
  Buffer b(samplesFor(len));
  addTone(
      b, 0, len, Wave::Triangle,
      [len](double t) {
        const double u = t / len;  // 0..1: down for the first half, up again after
        const double depth = u < 0.5 ? u / 0.5 : (1 - u) / 0.5;
        return 1200 * std::pow(400.0 / 1200.0, depth);
      },
      [len](double t) { return 0.5f * pluck(t, 0.01, len - 0.08, 0.03); });
  Noise n(23);
  Biquad bp;
  bp.set(Biquad::Kind::BandPass, 1500, 0.8);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    const float swell = float(std::pow(t / len, 2.5));  // grows, then cut: a sound played backwards
    b[i] += bp.process(n.next()) * swell * 0.5f;
  }
  finish(b, 0.7f, 0.002, 0.012);
  return toClip("Reverse", b);
}

// +2: two punchy rising blips, one per card.
engine::ClipRef makePlusTwo() {
  Buffer b(samplesFor(0.3));
  const double hz[] = {523.25, 783.99};  // C5 then G5
  for (int i = 0; i < 2; ++i) {
    const double f0 = hz[i];
    addTone(
        b, samplesFor(0.13 * i), 0.11, Wave::Soft, [f0](double t) { return f0 * (1 + 0.5 * expDecay(t, 0.008)); },
        [](double t) { return 0.5f * pluck(t, 0.002, 0.05, 0.02); });
    addTone(
        b, samplesFor(0.13 * i), 0.06, Wave::Sine, [](double t) { return 160 - 80 * std::min(1.0, t / 0.05); },
        [](double t) { return 0.4f * expDecay(t, 0.02); });
  }
  softClip(b, 1.5f);
  finish(b, 0.75f);
  return toClip("PlusTwo", b);
}

}  // namespace zepo::sound
