#pragma once
#include <functional>

namespace engine {

// Frame time advances by the frame's duration at the start of each frame and
// stands still within it. The real-time clock also runs while the app is
// paused; headless it is simulated, with a window it reads the OS clock.
class Clock {
 public:
  double time() const { return mTime; }
  float deltaTime() const { return mDelta; }
  unsigned long long frameCount() const { return mFrame; }
  const unsigned long long& frameCounter() const { return mFrame; }

  double realtime() const { return mRealSource ? mRealSource() : mVirtualReal; }
  // Moves the simulated real-time clock on (frames do it by their duration).
  void advanceRealtime(double s) { mVirtualReal += s; }
  void setRealtimeSource(std::function<double()> f) { mRealSource = std::move(f); }

  void beginFrame(double dt) {
    mDelta = static_cast<float>(dt);
    mTime += dt;
    mVirtualReal += dt;
    ++mFrame;
  }

 private:
  double mTime = 0;
  double mVirtualReal = 0;
  float mDelta = 0;
  unsigned long long mFrame = 0;
  std::function<double()> mRealSource;
};

}  // namespace engine
