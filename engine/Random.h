#pragma once
#include <cstdint>
#include <random>

namespace engine {

// The device's one uniform generator. The mapping to ranges is our own, so a
// seed gives the same sequence with any standard library.
class Random {
 public:
  explicit Random(uint64_t seed = 1) { setSeed(seed); }
  void setSeed(uint64_t seed) {
    mSeed = seed;
    mGen.seed(seed);
  }
  uint64_t seed() const { return mSeed; }

  // Integer in [lo, hi); lo when the range is empty.
  int range(int lo, int hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    // Rejection keeps it unbiased.
    const uint64_t limit = UINT64_MAX - (UINT64_MAX % span);
    uint64_t v;
    do v = mGen();
    while (v >= limit);
    return static_cast<int>(lo + static_cast<int64_t>(v % span));
  }
  // Float in [lo, hi] (both ends reachable).
  float rangeF(float lo, float hi) { return lo + (hi - lo) * value(); }
  // Float in [0, 1].
  float value() { return static_cast<float>((mGen() >> 40) / double((1ull << 24) - 1)); }

 private:
  std::mt19937_64 mGen;
  uint64_t mSeed = 1;
};

}  // namespace engine
