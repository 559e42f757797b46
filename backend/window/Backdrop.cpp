/*
 * Builds the bottom of a frame on the CPU, row by row, inside the part of `out` that `clip`
 * allows. It starts either from a straight copy of a covering opaque picture or from black plus
 * the canvas colour, then blends the remaining layers in order. Each layer is cut to that area,
 * and the row functions do the pixel work.
 */
#include "backend/window/Backdrop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "backend/window/PixelRows.h"

namespace zepo::window {

void compositeBackdrop(const std::vector<BackdropLayer>& layers, uint32_t* out, int pitch, int w, int h,
                       const SDL_Rect& canvas, SDL_Color canvasColour, const SDL_Rect* clip) {
  // `pitch` is in bytes and `out` counts in 4-byte pixels: 7680 bytes make a stride of 1920.
  const int stride = pitch / 4;
  const SDL_Rect whole{0, 0, w, h};
  SDL_Rect all = whole;
  // A clip that misses the frame leaves `out` untouched.
  if (clip && !SDL_IntersectRect(clip, &whole, &all)) return;
  // An opaque untinted picture at the bottom that covers everything is all
  // there is under the rest: its rows are copied.
  size_t first = 0;
  if (!layers.empty()) {
    const BackdropLayer& l = layers[0];
    const SDL_Color& t = l.tint;
    SDL_Rect under;
    // Any tint or an uncovered edge would let the base show or change the colours, so either one
    // sends the layer through the blending loop instead.
    if (((l.pixels && l.opaque) || l.rgb) && t.r == 255 && t.g == 255 && t.b == 255 && t.a == 255 &&
        SDL_IntersectRect(&l.dst, &all, &under) && SDL_RectEquals(&under, &all)) {
      for (int y = all.y; y < all.y + all.h; ++y) {
        if (l.rgb)
          widenRow(out + y * stride + all.x, l.rgb + (y - l.dst.y) * l.rgbPitch + (all.x - l.dst.x) * 3, all.w);
        else
          std::memcpy(out + y * stride + all.x,
                      reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(l.pixels->pixels) +
                                                        (y - l.dst.y) * l.pixels->pitch) +
                          (all.x - l.dst.x),
                      static_cast<size_t>(all.w) * 4);
      }
      first = 1;
    }
  }
  if (first == 0) {
    for (int y = all.y; y < all.y + all.h; ++y)
      std::fill(out + y * stride + all.x, out + y * stride + all.x + all.w, 0xff000000u);
    SDL_Rect c;
    if (SDL_IntersectRect(&canvas, &all, &c)) {
      // Packs the colour as opaque ARGB: red 0x12, green 0x34, blue 0x56 become 0xff123456.
      const uint32_t fill =
          0xff000000u | uint32_t{canvasColour.r} << 16 | uint32_t{canvasColour.g} << 8 | canvasColour.b;
      for (int y = c.y; y < c.y + c.h; ++y) std::fill(out + y * stride + c.x, out + y * stride + c.x + c.w, fill);
    }
  }
  std::vector<uint32_t> wide;  // a row of an opaque layer kept at three bytes a pixel
  for (size_t i = first; i < layers.size(); ++i) {
    const BackdropLayer& l = layers[i];
    SDL_Rect r;
    // From here `r` lies inside both the layer and the frame, so the source offsets below cannot
    // be negative. With dst.x = -10 and r.x = 0, reading starts 10 pixels into the layer's row.
    if (!SDL_IntersectRect(&l.dst, &all, &r) || l.tint.a == 0) continue;
    for (int y = r.y; y < r.y + r.h; ++y) {
      uint32_t* row = out + y * stride + r.x;
      if (l.rgb) {
        wide.resize(static_cast<size_t>(r.w));
        widenRow(wide.data(), l.rgb + (y - l.dst.y) * l.rgbPitch + (r.x - l.dst.x) * 3, r.w);
        blendRow(row, wide.data(), r.w, l.tint.r, l.tint.g, l.tint.b, l.tint.a);
        continue;
      }
      // The order of these tests sets which source wins when several are given: `rgb`, then
      // `pixels`, then `alpha`, then the plain tint.
      if (!l.pixels && l.alpha) {
        maskRow(row, l.alpha + (y - l.dst.y) * l.alphaPitch + (r.x - l.dst.x), r.w, l.tint.r, l.tint.g, l.tint.b,
                l.tint.a);
        continue;
      }
      if (!l.pixels) {
        fillRow(row, r.w, l.tint.r, l.tint.g, l.tint.b, l.tint.a);
        continue;
      }
      // The row is found in bytes, since a surface's pitch may include padding; only then is the
      // column added in whole pixels.
      const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(l.pixels->pixels) +
                                                         (y - l.dst.y) * l.pixels->pitch) +
                       (r.x - l.dst.x);
      blendRow(row, in, r.w, l.tint.r, l.tint.g, l.tint.b, l.tint.a);
    }
  }
}

}  // namespace zepo::window
