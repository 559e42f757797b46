#pragma once
#include <SDL.h>

#include <vector>

namespace zepo::window {

// One full-canvas layer at the bottom of a frame: a picture (ARGB8888, at
// its drawn size), a white picture given by its alpha alone (`alpha`, one
// byte a pixel, rows `alphaPitch` apart), an opaque one given by its
// colours alone (`rgb`, three bytes a pixel as widenRow takes them, rows
// `rgbPitch` apart) or, without any, a plain colour; tinted, placed at
// `dst`.
struct BackdropLayer {
  SDL_Surface* pixels = nullptr;
  const uint8_t* alpha = nullptr;
  int alphaPitch = 0;
  SDL_Color tint{255, 255, 255, 255};
  SDL_Rect dst{};
  bool opaque = false;  // every pixel of `pixels` is: what lies under it never shows
  const uint8_t* rgb = nullptr;
  int rgbPitch = 0;
};

// Composites the layers, each over the last, into `out` (ARGB8888, w x h):
// black, the canvas colour inside `canvas`, then the layers. The result is
// opaque.
// With `clip`, only the pixels inside it are made (the rest of `out` is
// left as it was).
void compositeBackdrop(const std::vector<BackdropLayer>& layers, uint32_t* out, int pitch, int w, int h,
                       const SDL_Rect& canvas, SDL_Color canvasColour, const SDL_Rect* clip = nullptr);

}  // namespace zepo::window
