// The ZEPO call: a voice shouting "ze-PO!", made by a pulse train through
// vowel formants (source and filter), stress and pitch on the second syllable.
#include <algorithm>
#include <cmath>

#include "services/SoundClips.h"
#include "services/SoundSynth.h"

namespace zepo::sound {

using namespace synth;

namespace {
struct Formants {
  double f1, f2, f3;
};
// Shouted vowels sit higher in F1 than spoken ones.
constexpr Formants kE{620, 1850, 2550};  // "e" as in "bed"
constexpr Formants kO{640, 1000, 2450};  // open "o"

struct Segment {
  double from, to;
};
constexpr Segment kZ{0.00, 0.10}, kVowelE{0.08, 0.28}, kClosure{0.28, 0.33}, kBurst{0.33, 0.345}, kVowelO{0.345, 0.72};

double lerp(double a, double b, double u) { return a + (b - a) * std::clamp(u, 0.0, 1.0); }

// Glottal pulse: a saw softened so it buzzes rather than rasps.
float glottal(double phase) {
  double p = phase - std::floor(phase);
  return static_cast<float>(p < 0.7 ? std::sin(kPi * p / 0.7) * std::sin(kPi * p / 0.7) : 0.0) - 0.35f;
}
}  // namespace

engine::ClipRef makeZepoCall() {
  const double len = kVowelO.to;
  Buffer b(samplesFor(len));
  Biquad f1, f2, f3, hissHigh, hissLow;
  Noise noise(65);
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = double(i) / kRate;
    // Pitch: rises through "ze", leaps up on "PO" and falls off at the end.
    double f0;
    if (t < kClosure.from)
      f0 = lerp(210, 260, t / kClosure.from);
    else
      f0 = lerp(330, 230, (t - kBurst.from) / (len - kBurst.from));
    f0 *= 1 + 0.012 * std::sin(2 * kPi * 6 * t) + 0.004 * noise.next();
    phase += f0 / kRate;

    // Vowel colour glides from "e" to "o" across the stop.
    const double u = (t - kClosure.from) / (kBurst.to - kClosure.from);
    const Formants fm{lerp(kE.f1, kO.f1, u), lerp(kE.f2, kO.f2, u), lerp(kE.f3, kO.f3, u)};
    if (i % 32 == 0) {
      f1.set(Biquad::Kind::BandPass, fm.f1, fm.f1 / 90);
      f2.set(Biquad::Kind::BandPass, fm.f2, fm.f2 / 110);
      f3.set(Biquad::Kind::BandPass, fm.f3, fm.f3 / 150);
      hissHigh.set(Biquad::Kind::HighPass, 3500, 0.8);
      hissLow.set(Biquad::Kind::LowPass, 8000, 0.8);
    }

    // Loudness of the voice and of the "z" buzz and the "p" burst.
    float voice = 0, buzz = 0, burst = 0;
    if (t < kZ.to) buzz = float(std::min(1.0, t / 0.02) * (t > kZ.to - 0.03 ? (kZ.to - t) / 0.03 : 1.0));
    if (t >= kVowelE.from && t < kClosure.from)
      voice = float(std::min(1.0, (t - kVowelE.from) / 0.03) * std::min(1.0, (kClosure.from - t) / 0.015)) * 0.75f;
    if (t >= kBurst.from && t < kBurst.to + 0.01) burst = expDecay(t - kBurst.from, 0.004);
    if (t >= kBurst.to) voice = float(std::min(1.0, (t - kBurst.to) / 0.02)) * pluck(t - kBurst.to, 0, 0.22, 0.07);
    // The "z" is voiced too: a low hum under the hiss.
    const float src = glottal(phase) * (voice + 0.25f * buzz);
    const float hissy = noise.next();
    // A shout carries its upper formants strongly.
    float y = f1.process(src) * 1.0f + f2.process(src) * 1.6f + f3.process(src) * 1.0f;
    // The fricative and the burst sit well under the vowels, as in speech.
    y += hissLow.process(hissHigh.process(hissy)) * (0.12f * buzz + 0.3f * burst);
    b[i] = y;
  }
  // A shout is pushed hard: saturation adds the strain.
  finish(b, 1.0f);
  softClip(b, 2.2f);
  finish(b, 0.85f, 0.002, 0.02);
  return toClip("ZepoCall", b);
}

}  // namespace zepo::sound
