#include "backend/window/Backdrop.h"

#include <algorithm>

namespace zepo::window {

namespace {

// a * b / 255, rounded, without a division.
inline uint32_t mul(uint32_t a, uint32_t b) {
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

void compositeBackdrop(const std::vector<BackdropLayer>& layers, uint32_t* out, int pitch, int w, int h,
                       const SDL_Rect& canvas, SDL_Color canvasColour) {
  const int stride = pitch / 4;
  const SDL_Rect all{0, 0, w, h};
  for (int y = 0; y < h; ++y) std::fill(out + y * stride, out + y * stride + w, 0xff000000u);
  SDL_Rect c;
  if (SDL_IntersectRect(&canvas, &all, &c)) {
    const uint32_t fill = 0xff000000u | uint32_t{canvasColour.r} << 16 | uint32_t{canvasColour.g} << 8 | canvasColour.b;
    for (int y = c.y; y < c.y + c.h; ++y) std::fill(out + y * stride + c.x, out + y * stride + c.x + c.w, fill);
  }
  for (const BackdropLayer& l : layers) {
    SDL_Rect r;
    if (!SDL_IntersectRect(&l.dst, &all, &r)) continue;
    const uint32_t ta = l.tint.a;
    const bool white = l.tint.r == 255 && l.tint.g == 255 && l.tint.b == 255;
    // The tint as two channel pairs, for multiplying red and blue at once.
    const uint32_t tRB = uint32_t{l.tint.r} << 16 | l.tint.b, tG = l.tint.g;
    for (int y = r.y; y < r.y + r.h; ++y) {
      uint32_t* row = out + y * stride;
      const uint32_t* in = l.pixels ? reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(l.pixels->pixels) +
                                                                        (y - l.dst.y) * l.pixels->pitch) -
                                          l.dst.x
                                    : nullptr;
      const uint8_t* mask = l.alpha && !in ? l.alpha + (y - l.dst.y) * l.alphaPitch - l.dst.x : nullptr;
      for (int x = r.x; x < r.x + r.w; ++x) {
        uint32_t p = in ? in[x] : mask ? uint32_t{mask[x]} << 24 | 0xffffffu : 0xffffffffu;
        const uint32_t a = ta == 255 ? p >> 24 : mul(p >> 24, ta);
        if (a == 0) continue;
        if ((p & 0xffffff) == 0xffffff) {
          p = tRB | tG << 8;  // a white pixel takes the tint's colour
        } else if (!white) {
          const uint32_t rb = mul((p >> 16) & 0xff, tRB >> 16) << 16 | mul(p & 0xff, tRB & 0xff);
          p = rb | mul((p >> 8) & 0xff, tG) << 8;
        }
        if (a == 255) {
          row[x] = 0xff000000u | (p & 0xffffff);
          continue;
        }
        const uint32_t d = row[x], k = 255 - a;
        uint32_t rb = (p & 0xff00ff) * a + (d & 0xff00ff) * k + 0x800080;
        rb = ((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
        uint32_t g = (p & 0xff00) * a + (d & 0xff00) * k + 0x8000;
        g = ((g + ((g >> 8) & 0xff00)) >> 8) & 0xff00;
        row[x] = 0xff000000u | rb | g;
      }
    }
  }
}

}  // namespace zepo::window
