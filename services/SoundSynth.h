#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Audio.h"

// Small building blocks for making the game's sounds in code: oscillators,
// envelopes, noise and filters over a mono float buffer.
namespace zepo::synth {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<float>;

inline size_t samplesFor(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }
double midiToHz(double note);

enum class Wave { Sine, Triangle, Saw, Square, Soft };  // Soft: a few odd harmonics, rounder than a square

// Value of a wave at `phase` (in cycles; only the fraction counts).
float waveAt(Wave w, double phase);

// Deterministic white noise in [-1, 1].
class Noise {
 public:
  explicit Noise(uint32_t seed = 0x9e3779b9u) : mState(seed ? seed : 1) {}
  float next();

 private:
  uint32_t mState;
};

// A second-order filter (the usual cookbook forms); set() may be called
// between samples to sweep it.
class Biquad {
 public:
  enum class Kind { LowPass, HighPass, BandPass };
  void set(Kind k, double freq, double q);
  float process(float x);

 private:
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Envelope shapes, t in seconds from the note's start.
float expDecay(double t, double tau);
// Linear attack, hold, then exponential release after `hold`.
float pluck(double t, double attack, double hold, double tau);

// One note: `freq(t)` in Hz, `amp(t)` its loudness, added into `out` from
// sample `at` for `seconds`. With `wrap`, samples past the end continue at
// the start (for loops).
void addTone(Buffer& out, size_t at, double seconds, Wave w, const std::function<double(double)>& freq,
             const std::function<float(double)>& amp, bool wrap = false);
// Plain fixed-pitch convenience.
void addNote(Buffer& out, size_t at, double seconds, Wave w, double hz, float gain, double attack, double hold,
             double tau, bool wrap = false);

void addInto(Buffer& out, const Buffer& in, size_t at, float gain = 1, bool wrap = false);
// Gentle saturation, for shouts and punch.
void softClip(Buffer& b, float drive);
// Scales to the given peak; short ramps at both ends avoid clicks.
void finish(Buffer& b, float peak, double fadeIn = 0.002, double fadeOut = 0.005);
// Largest absolute sample.
float peakOf(const Buffer& b);

engine::ClipRef toClip(std::string name, const Buffer& b);

}  // namespace zepo::synth
