#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace zepo::window {

// The software renderer's own pixels, drawn on by our loops (PixelRows):
// SDL's software blending goes a pixel at a time and was most of the cost
// of a frame. Upright pictures at their own size are drawn here; whatever
// needs scaling or turning still goes through SDL.
class SoftTarget {
 public:
  // Takes `s` when it is 32-bit xRGB that needs no locking; else stays
  // unusable and SDL draws everything.
  void reset(SDL_Surface* s);
  bool usable() const { return mPx != nullptr; }
  int width() const { return mW; }
  int height() const { return mH; }
  uint32_t* pixels() const { return reinterpret_cast<uint32_t*>(mPx); }
  int pitch() const { return mPitch; }

  // `tex` (ARGB8888, made by readableTexture) with its top-left pixel at
  // (x, y), inside `clip`, tinted; blended, or copied when `blend` is off;
  // mirrored left to right and/or top to bottom. False when its pixels
  // cannot be read.
  bool copy(SDL_Texture* tex, int x, int y, const SDL_Rect& clip, SDL_Color tint, bool blend, bool flipX = false,
            bool flipY = false);
  // `tex` stretched to `dst` (nearest texel, as SDL's own software copy
  // does, without its temporary full-size surface), otherwise as copy().
  bool copyScaled(SDL_Texture* tex, const SDL_Rect& dst, const SDL_Rect& clip, SDL_Color tint, bool blend, bool flipX,
                  bool flipY);
  // A plain rectangle, blended by its alpha.
  void fill(const SDL_Rect& r, const SDL_Rect& clip, SDL_Color c);

 private:
  uint8_t* mPx = nullptr;
  std::vector<uint32_t> mRow;  // a mirrored or stretched row
  std::vector<int> mCols;      // the texel column of each pixel of a stretched row
  int mPitch = 0, mW = 0, mH = 0;
};

// A texture of `s` (ARGB8888) whose pixels SoftTarget can read: on the
// software renderer a streaming one, whose lock is the texture's own
// pixels. Null on failure; `s` stays the caller's.
SDL_Texture* readableTexture(SDL_Renderer* r, SDL_Surface* s);

}  // namespace zepo::window
