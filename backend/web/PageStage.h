#pragma once
#include <string>

#include "backend/window/Letterbox.h"

namespace engine {
class Device;
}

namespace zepo::web {

// The device's frames in a browser page: stepped on the page's animation
// frames while anything moves, idle otherwise until input, a hand-over from
// the network or the next due wait; drawn on the page's canvas (page.js)
// whenever the drawing list changed. Page events (pointer, touch, keys,
// back, resize) arrive through the zepo_* entry points below.
class PageStage {
 public:
  explicit PageStage(engine::Device& d);
  ~PageStage();
  PageStage(const PageStage&) = delete;
  PageStage& operator=(const PageStage&) = delete;

  void start();
  // Asks for a frame soon (input, a hand-over, a resize).
  void wake();
  // One animation frame; false once the loop may stop.
  bool frame(double nowMs);
  void resize(int w, int h, float dpr);
  const window::Letterbox& box() const { return mBox; }
  engine::Device& device() { return mDevice; }

  // Frames stepped and frames drawn since the page started.
  unsigned long long stepped() const { return mStepped; }
  unsigned long long drawn() const { return mDrawn; }

 private:
  void scheduleDue();

  engine::Device& mDevice;
  window::Letterbox mBox;
  std::string mLastDrawn;
  double mLastMs = -1;
  double mIdleAtMs = 0;
  bool mRunning = false;
  bool mDirty = true;
  bool mWasIdle = false;
  bool mTyping = false;
  int mDueTimer = 0;
  unsigned long long mStepped = 0, mDrawn = 0;
};

}  // namespace zepo::web
