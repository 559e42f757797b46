#pragma once
#include <algorithm>

namespace zepo::roomd {

// A token bucket: `rate` frames a second on average, bursts up to `burst`.
class RateLimit {
 public:
  RateLimit(double rate, double burst) : mRate(rate), mBurst(burst), mTokens(burst) {}
  // One frame at time `now` (seconds, any monotonic origin); false when over.
  bool take(double now) {
    if (mLast >= 0) mTokens = std::min(mBurst, mTokens + (now - mLast) * mRate);
    mLast = now;
    if (mTokens < 1) return false;
    mTokens -= 1;
    return true;
  }

 private:
  double mRate, mBurst, mTokens;
  double mLast = -1;
};

}  // namespace zepo::roomd
