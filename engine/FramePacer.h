#pragma once
#include <chrono>
#include <thread>

namespace engine {

// Holds frames of a fixed length to the wall clock while `on`: each frame
// starts no earlier than the previous one plus its length. Falling behind
// by more than a few frames restarts the schedule rather than catching up
// in a burst.
class FramePacer {
 public:
  explicit FramePacer(double frameSeconds) : mFrame(frameSeconds) {}

  void beforeFrame(bool on) {
    using clock = std::chrono::steady_clock;
    if (!on) {
      mPacing = false;
      return;
    }
    const auto now = clock::now();
    const auto len = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(mFrame));
    if (!mPacing) {
      mPacing = true;
      mNext = now;
      return;
    }
    mNext += len;
    if (mNext > now) {
      std::this_thread::sleep_until(mNext);
    } else if (now - mNext > 4 * len) {
      mNext = now;
    }
  }
  bool pacing() const { return mPacing; }

 private:
  double mFrame;
  bool mPacing = false;
  std::chrono::steady_clock::time_point mNext{};
};

}  // namespace engine
