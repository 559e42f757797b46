#pragma once
#include <functional>

#include "engine/Device.h"

namespace engine {

// Steps a device in frames of a fixed length, as fast as the CPU allows.
// Time is simulated: advance(0.8) shows exactly what the app does 0.8 s on.
class HeadlessDriver {
 public:
  explicit HeadlessDriver(Device& d, double frameSeconds = 1.0 / 60) : mDevice(d), mDt(frameSeconds) {}

  double frameSeconds() const { return mDt; }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) mDevice.step(mDt);
  }
  // Steps the frames that fill `seconds` (rounded to the nearest frame).
  void advance(double seconds) {
    const long long n = static_cast<long long>(seconds / mDt + 0.5);
    for (long long i = 0; i < n; ++i) mDevice.step(mDt);
  }
  // Steps until `done` holds (checked after each frame) or `maxSeconds`
  // pass; true if it held.
  bool runUntil(const std::function<bool()>& done, double maxSeconds) {
    const long long n = static_cast<long long>(maxSeconds / mDt + 0.5);
    for (long long i = 0; i < n; ++i) {
      if (done()) return true;
      mDevice.step(mDt);
    }
    return done();
  }

  // A press and a release at a canvas point (canvas units), handled in the next frame.
  void tapAt(Vec2 p) {
    mDevice.input().pointerDown(p);
    mDevice.input().pointerUp(p);
  }
  // A tap at the centre of an object.
  void tap(const GameObject& o) {
    const Vec3 w = o.worldPosition();
    tapAt(worldToCanvas({w.x, w.y}));
  }
  void pressBack() { mDevice.input().backKey(); }
  // The app goes to the background for `seconds` of real time.
  void pauseApp(double seconds) {
    mDevice.setAppPaused(true);
    mDevice.clock().advanceRealtime(seconds);
    mDevice.setAppPaused(false);
  }

 private:
  Device& mDevice;
  double mDt;
};

}  // namespace engine
