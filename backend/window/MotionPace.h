#pragma once
#include <cstdint>
#include <vector>

#include "backend/window/TreeRenderer.h"

namespace zepo::window {

// How soon the next frame is needed so that what moves on screen moves by
// about one pixel a frame. On a target that takes pictures at whole pixels
// (the software renderer), a slow motion drawn more often than that shows
// nothing new: a hint arrow that bobs by 8 pixels in half a second needs
// some 20 frames a second, not 60. Anything else that changes (a picture,
// a tint, a text, a turn, a size, what is drawn at all) asks for full rate.
class MotionPace {
 public:
  static constexpr double kFastest = 1.0 / 60;
  static constexpr double kSlowest = 1.0 / 20;

  // The seconds until the next frame, after one that advanced the scene by
  // `dt` seconds and shows `items`. `unseen`: something may have started
  // that these items cannot show yet (a tween made, begun or ended, input):
  // full rate.
  double next(const std::vector<DrawItem>& items, double dt, bool unseen);
  // The last answer.
  double last() const { return mLast; }

 private:
  struct Seen {
    uint64_t key, look;
    float x, y;
    double fill;
  };
  std::vector<Seen> mSeen, mNow;
  double mLast = kFastest;
};

}  // namespace zepo::window
