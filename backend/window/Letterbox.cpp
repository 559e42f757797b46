/*
 * Maps between drawable pixels, with y down, and a centred canvas, with y up. fit() picks the
 * scale and the bar offsets; toCanvas() and toPixel() are inverses built on them, and
 * worldToPixel() puts the same mapping into a matrix.
 */
#include "backend/window/Letterbox.h"

#include <algorithm>

#include "engine/Device.h"

namespace zepo::window {

using engine::kCanvasHeight;
using engine::kCanvasWidth;

Letterbox Letterbox::fit(int w, int h) {
  Letterbox l;
  // At least one pixel each way keeps the scale above zero, since toCanvas() divides by it.
  l.outW = std::max(w, 1);
  l.outH = std::max(h, 1);
  // The tighter side decides: 1280x1024 gives min(0.667, 0.948), so the canvas is 720 high with
  // bars of 152.
  l.scale = std::min(l.outW / kCanvasWidth, l.outH / kCanvasHeight);
  l.offX = (l.outW - kCanvasWidth * l.scale) / 2;
  l.offY = (l.outH - kCanvasHeight * l.scale) / 2;
  return l;
}

engine::Vec2 Letterbox::toCanvas(engine::Vec2 p) const {
  return {(p.x - offX) / scale - kCanvasWidth / 2, kCanvasHeight / 2 - (p.y - offY) / scale};
}

engine::Vec2 Letterbox::toPixel(engine::Vec2 c) const {
  return {offX + (c.x + kCanvasWidth / 2) * scale, offY + (kCanvasHeight / 2 - c.y) * scale};
}

engine::Affine Letterbox::worldToPixel() const {
  const float s = scale / engine::kCanvasScale;
  return {s, 0, 0, -s, offX + kCanvasWidth / 2 * scale, offY + kCanvasHeight / 2 * scale};
}

}  // namespace zepo::window
