#pragma once
#include "engine/Math.h"

namespace zepo::window {

// Where the 1920x1080 canvas sits in a drawable of outW x outH pixels: scaled
// uniformly to fit and centred, with bars on the long sides.
struct Letterbox {
  int outW = 1920, outH = 1080;
  float scale = 1;  // pixels per canvas unit
  float offX = 0, offY = 0;  // top-left corner of the canvas, in pixels

  static Letterbox fit(int outW, int outH);

  // Drawable pixel (y down) -> canvas point (origin at the centre, y up).
  engine::Vec2 toCanvas(engine::Vec2 pixel) const;
  engine::Vec2 toPixel(engine::Vec2 canvas) const;
  // World units -> drawable pixels.
  engine::Affine worldToPixel() const;
};

}  // namespace zepo::window
