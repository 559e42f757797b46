/*
 * Reads colours back from an SDL surface so that tests can check what was drawn, at a pixel, at a
 * canvas point or as a count over the whole picture.
 */
#pragma once
#include <SDL.h>

#include <cstdint>
#include <set>

#include "engine/Math.h"

namespace zepo::window::testing {

struct Rgb {
  int r, g, b;
};

// The surface must have 32-bit pixels, and x and y must lie inside it. The pitch is in bytes, so
// the row is found before the cast.
inline Rgb pixel(SDL_Surface* s, int x, int y) {
  const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch);
  Uint8 r, g, b;
  SDL_GetRGB(row[x], s->format, &r, &g, &b);
  return {r, g, b};
}

// The pixel under a canvas point on a 1920x1080 surface.
inline Rgb at(SDL_Surface* s, float cx, float cy) {
  // Canvas (0, 0) is the centre and y grows upwards: on a 1280x720 surface it reads pixel (640,
  // 360).
  const float sx = static_cast<float>(s->w) / 1920.0f, sy = static_cast<float>(s->h) / 1080.0f;
  return pixel(s, static_cast<int>((cx + 960) * sx), static_cast<int>((540 - cy) * sy));
}

inline bool near(Rgb a, Rgb b, int tol = 12) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

// Channels are cut to 32 levels, so 248 and 255 count as one colour. step must be positive or the
// loops never end.
inline size_t distinctColours(SDL_Surface* s, int step = 4) {
  std::set<uint32_t> seen;
  for (int y = 0; y < s->h; y += step)
    for (int x = 0; x < s->w; x += step) {
      const Rgb p = pixel(s, x, y);
      seen.insert(static_cast<uint32_t>(p.r / 8 << 10 | p.g / 8 << 5 | p.b / 8));
    }
  return seen.size();
}

}  // namespace zepo::window::testing
