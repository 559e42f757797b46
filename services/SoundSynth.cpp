/*
 * Mixes sounds in float buffers and turns them into 16-bit mono clips. Tones, notes and other
 * buffers are added sample by sample through put(), which drops or wraps what runs past the end.
 * Sums may exceed 1 on the way, so finish() sets the level and the fades before toClip() converts.
 */
#include "services/SoundSynth.h"

#include <algorithm>
#include <cmath>

namespace zepo::synth {

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880.
double midiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

float waveAt(Wave w, double phase) {
  // Phase counts whole cycles and only the fraction matters: 2.25 becomes 0.25, the top of the
  // sine.
  double p = phase - std::floor(phase);
  switch (w) {
    case Wave::Sine:
      return static_cast<float>(std::sin(2 * kPi * p));
    case Wave::Triangle:
      return static_cast<float>(p < 0.5 ? 4 * p - 1 : 3 - 4 * p);
    case Wave::Saw:
      return static_cast<float>(2 * p - 1);
    case Wave::Square:
      return p < 0.5 ? 1.0f : -1.0f;
    case Wave::Soft: {
      const double a = 2 * kPi * p;
      return static_cast<float>(std::sin(a) + std::sin(3 * a) / 3 + std::sin(5 * a) / 5 + std::sin(7 * a) / 7) * 0.8f;
    }
  }
  return 0;
}

// The state must not be zero, since the shifts would keep it zero for good.
float Noise::next() {
  // xorshift32: the same noise on every run and platform.
  mState ^= mState << 13;
  mState ^= mState >> 17;
  mState ^= mState << 5;
  return static_cast<float>(mState) / 2147483648.0f - 1.0f;
}

// Leaves the past samples alone, so a recipe can retune the filter in the middle of a sound. q
// must not be zero.
void Biquad::set(Kind k, double freq, double q) {
  freq = std::clamp(freq, 10.0, kRate * 0.45);
  const double w = 2 * kPi * freq / kRate;
  const double cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  double nb0, nb1, nb2;
  const double a0 = 1 + alpha;
  switch (k) {
    case Kind::LowPass:
      nb0 = (1 - cw) / 2;
      nb1 = 1 - cw;
      nb2 = (1 - cw) / 2;
      break;
    case Kind::HighPass:
      nb0 = (1 + cw) / 2;
      nb1 = -(1 + cw);
      nb2 = (1 + cw) / 2;
      break;
    case Kind::BandPass:  // peak gain 1 at the centre
    default:
      nb0 = alpha;
      nb1 = 0;
      nb2 = -alpha;
      break;
  }
  b0 = nb0 / a0;
  b1 = nb1 / a0;
  b2 = nb2 / a0;
  a1 = -2 * cw / a0;
  a2 = (1 - alpha) / a0;
}

float Biquad::process(float x) {
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  // Older values move first; the other way round, x2 would receive the new sample.
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return static_cast<float>(y);
}

float expDecay(double t, double tau) { return t < 0 ? 0.0f : static_cast<float>(std::exp(-t / tau)); }

// With attack 0.002, hold 0.05 and tau 0.02, the level is 0.5 at 0.001 s, 1 until 0.052 s and
// about 0.37 at 0.072 s.
float pluck(double t, double attack, double hold, double tau) {
  if (t < 0) return 0;
  if (t < attack) return static_cast<float>(t / attack);
  if (t < attack + hold) return 1;
  return static_cast<float>(std::exp(-(t - attack - hold) / tau));
}

namespace {
void put(Buffer& out, size_t i, float v, bool wrap) {
  if (out.empty()) return;
  if (i >= out.size()) {
    if (!wrap) return;
    // In a buffer of 100 samples, index 103 lands on 3.
    i %= out.size();
  }
  out[i] += v;
}
}  // namespace

void addTone(Buffer& out, size_t at, double seconds, Wave w, const std::function<double(double)>& freq,
             const std::function<float(double)>& amp, bool wrap) {
  const size_t n = samplesFor(seconds);
  double phase = 0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    put(out, at + i, waveAt(w, phase) * amp(t), wrap);
    // Adding up the phase keeps the wave continuous while the pitch glides.
    phase += freq(t) / kRate;
  }
}

void addNote(Buffer& out, size_t at, double seconds, Wave w, double hz, float gain, double attack, double hold,
             double tau, bool wrap) {
  addTone(
      out, at, seconds, w, [hz](double) { return hz; },
      [=](double t) {
        // A short fade at the very end so a note cut by its length doesn't click.
        const double tail = std::min(1.0, (seconds - t) / 0.004);
        return gain * pluck(t, attack, hold, tau) * static_cast<float>(std::max(0.0, tail));
      },
      wrap);
}

void addInto(Buffer& out, const Buffer& in, size_t at, float gain, bool wrap) {
  for (size_t i = 0; i < in.size(); ++i) put(out, at + i, in[i] * gain, wrap);
}

void softClip(Buffer& b, float drive) {
  // Dividing by this keeps a full-scale 1 at 1; drive must not be zero.
  const float norm = std::tanh(drive);
  for (auto& v : b) v = std::tanh(v * drive) / norm;
}

float peakOf(const Buffer& b) {
  float p = 0;
  for (float v : b) p = std::max(p, std::fabs(v));
  return p;
}

void finish(Buffer& b, float peak, double fadeIn, double fadeOut) {
  const float p = peakOf(b);
  // A silent buffer is left as it is, which avoids dividing by zero.
  if (p > 0)
    for (auto& v : b) v *= peak / p;
  const size_t in = std::min(b.size(), samplesFor(fadeIn));
  for (size_t i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(in);
  const size_t out = std::min(b.size(), samplesFor(fadeOut));
  // Runs backwards from the last sample, which becomes exactly 0. A fade of length 0 skips the
  // loop and its division.
  for (size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

engine::ClipRef toClip(std::string name, const Buffer& b) {
  auto c = std::make_shared<engine::AudioClip>();
  c->name = std::move(name);
  c->sampleRate = kRate;
  c->channels = 1;
  c->samples.reserve(b.size());
  // Clamping first keeps the result within ±32767, so the cast can't overflow.
  for (float v : b) c->samples.push_back(static_cast<int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
  return c;
}

}  // namespace zepo::synth
