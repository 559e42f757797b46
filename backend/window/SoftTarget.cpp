/*
 * Copies, stretches and fills pixels directly in a surface that reset() has accepted. Drawing
 * calls first cut their rectangle to the clip and the surface, which keeps the row pointers in
 * bounds, then work row by row. The two copy calls return false before changing a pixel if they
 * cannot do the job, leaving the caller free to draw another way, but true when clipping leaves
 * nothing to draw. They share scratch buffers, so one object must not draw from two threads at
 * once.
 */
#include "backend/window/SoftTarget.h"

#include <algorithm>
#include <cstring>

#include "backend/window/PixelRows.h"

namespace zepo::window {

// The pixels are borrowed, so the surface must outlive their use here. Clearing the pointer first
// means a refused surface also ends the use of the previous one.
void SoftTarget::reset(SDL_Surface* s) {
  mPx = nullptr;
  if (!s || !s->pixels || SDL_MUSTLOCK(s) || s->format->BytesPerPixel != 4 || s->format->Rmask != 0xff0000u ||
      s->format->Gmask != 0xff00u || s->format->Bmask != 0xffu)
    return;
  mPx = static_cast<uint8_t*>(s->pixels);
  mPitch = s->pitch;
  mW = s->w;
  mH = s->h;
}

namespace {

// On a target 100 pixels wide, a clip starting at 80 with width 50 shrinks to columns 80 to 99
// before `r` is cut to it. False means nothing is left.
bool clipTo(const SDL_Rect& r, const SDL_Rect& clip, int w, int h, SDL_Rect& out) {
  const SDL_Rect all{0, 0, w, h};
  SDL_Rect c;
  return SDL_IntersectRect(&clip, &all, &c) && SDL_IntersectRect(&r, &c, &out);
}

}  // namespace

bool SoftTarget::copy(SDL_Texture* tex, int x, int y, const SDL_Rect& clip, SDL_Color tint, bool blend, bool flipX,
                      bool flipY) {
  if (!mPx || !tex) return false;
  Uint32 format = 0;
  int access = 0, w = 0, h = 0;
  if (SDL_QueryTexture(tex, &format, &access, &w, &h) != 0 || format != SDL_PIXELFORMAT_ARGB8888 ||
      access != SDL_TEXTUREACCESS_STREAMING)
    return false;
  SDL_Rect r;
  if (!clipTo({x, y, w, h}, clip, mW, mH, r)) return true;
  void* px = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(tex, nullptr, &px, &pitch) != 0) return false;
  const bool plain = tint.r == 255 && tint.g == 255 && tint.b == 255 && tint.a == 255;
  if (flipX) mRow.resize(static_cast<size_t>(r.w));
  for (int row = r.y; row < r.y + r.h; ++row) {
    auto* out = reinterpret_cast<uint32_t*>(mPx + row * mPitch) + r.x;
    // Rows count from `y`, not from the clipped top, so clipping does not shift the picture.
    // Flipped, a texture 10 rows high shows its row 9 at `y`.
    const int sy = flipY ? h - 1 - (row - y) : row - y;
    const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(px) + sy * pitch);
    if (flipX) {
      // Target column c shows source column w-1-(c-x).
      for (int i = 0; i < r.w; ++i) mRow[static_cast<size_t>(i)] = in[w - 1 - (r.x + i - x)];
      in = mRow.data();
    } else {
      in += r.x - x;
    }
    // Only an untinted, unblended row can be copied byte for byte. With blending off, the tint's
    // alpha is replaced by 255.
    if (!blend && plain) std::memcpy(out, in, static_cast<size_t>(r.w) * 4);
    else blendRow(out, in, r.w, tint.r, tint.g, tint.b, blend ? tint.a : 255);
  }
  SDL_UnlockTexture(tex);
  return true;
}

bool SoftTarget::copyScaled(SDL_Texture* tex, const SDL_Rect& dst, const SDL_Rect& clip, SDL_Color tint, bool blend,
                            bool flipX, bool flipY) {
  if (!mPx || !tex || dst.w <= 0 || dst.h <= 0) return false;
  Uint32 format = 0;
  int access = 0, w = 0, h = 0;
  if (SDL_QueryTexture(tex, &format, &access, &w, &h) != 0 || format != SDL_PIXELFORMAT_ARGB8888 ||
      access != SDL_TEXTUREACCESS_STREAMING || w <= 0 || h <= 0)
    return false;
  SDL_Rect r;
  if (!clipTo(dst, clip, mW, mH, r)) return true;
  void* px = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(tex, nullptr, &px, &pitch) != 0) return false;
  // The texel under each pixel's centre.
  auto texel = [](int i, int n, int src, bool flip) {
    // Stretching 2 texels over 4 pixels gives 0, 0, 1, 1; shrinking 4 to 2 picks 1 and 3. For `i`
    // below `n` the result stays below `src`, and the 64-bit product avoids overflow.
    const int t = static_cast<int>((2LL * i + 1) * src / (2LL * n));
    return flip ? src - 1 - t : t;
  };
  mRow.resize(static_cast<size_t>(r.w));
  mCols.resize(static_cast<size_t>(r.w));
  // The columns are the same for every row, so the division is done once per column.
  for (int i = 0; i < r.w; ++i) mCols[static_cast<size_t>(i)] = texel(r.x + i - dst.x, dst.w, w, flipX);
  for (int row = r.y; row < r.y + r.h; ++row) {
    const auto* in =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(px) + texel(row - dst.y, dst.h, h, flipY) * pitch);
    for (int i = 0; i < r.w; ++i) mRow[static_cast<size_t>(i)] = in[mCols[static_cast<size_t>(i)]];
    blendRow(reinterpret_cast<uint32_t*>(mPx + row * mPitch) + r.x, mRow.data(), r.w, tint.r, tint.g, tint.b,
             blend ? tint.a : 255);
  }
  SDL_UnlockTexture(tex);
  return true;
}

void SoftTarget::fill(const SDL_Rect& rect, const SDL_Rect& clip, SDL_Color c) {
  SDL_Rect r;
  if (!mPx || c.a == 0 || !clipTo(rect, clip, mW, mH, r)) return;
  for (int row = r.y; row < r.y + r.h; ++row)
    fillRow(reinterpret_cast<uint32_t*>(mPx + row * mPitch) + r.x, r.w, c.r, c.g, c.b, c.a);
}

SDL_Texture* readableTexture(SDL_Renderer* r, SDL_Surface* s) {
  if (!r || !s) return nullptr;
  SDL_RendererInfo info;
  const bool software = SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
  // SDL's own texture is not a streaming one, so copy() and copyScaled() will refuse it.
  if (!software || s->format->format != SDL_PIXELFORMAT_ARGB8888) return SDL_CreateTextureFromSurface(r, s);
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, s->w, s->h);
  if (!t) return nullptr;
  void* px = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(t, nullptr, &px, &pitch) != 0) {
    SDL_DestroyTexture(t);
    return nullptr;
  }
  // The two pitches may differ, so rows are copied singly.
  for (int y = 0; y < s->h; ++y)
    std::memcpy(static_cast<uint8_t*>(px) + y * pitch, static_cast<const uint8_t*>(s->pixels) + y * s->pitch,
                static_cast<size_t>(s->w) * 4);
  SDL_UnlockTexture(t);
  return t;
}

}  // namespace zepo::window
