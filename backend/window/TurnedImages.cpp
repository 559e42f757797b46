/*
 * Resamples a turned picture once into an upright ARGB texture and caches it, so that later frames
 * only copy it. A lookup splits off the whole-pixel translation, hashes the rest with size, tint
 * and look, and on a miss asks the caller's source for pixels, which are mapped backwards through
 * the inverse transform into a bounding box. Cached boxes are stored without the whole-pixel
 * offset, which is added to the returned copy. The frame counter stamped on lookup and advanced by
 * endFrame decides what is dropped.
 */
#include "backend/window/TurnedImages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backend/window/SoftTarget.h"

namespace zepo::window {

using engine::Affine;
using engine::Vec2;

namespace {

// Turned pictures kept beyond this are dropped as soon as they go unused.
constexpr size_t kKeepBytes = 2u << 20;
// Even under the byte budget, an entry goes once it has sat out this many frames.
constexpr uint64_t kKeepFrames = 120;

inline void mix(uint64_t& h, uint64_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); }
inline uint64_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

// Rounds outwards so that partly touched edge pixels are included: bounds from -10.3 to 10.3 give
// x = -11 and w = 22.
bool turnedBox(SDL_Surface* src, const Affine& m, float hw, float hh, SDL_Rect& box) {
  if (!src || hw <= 0 || hh <= 0 || src->w <= 0 || src->h <= 0) return false;
  Vec2 lo, hi;
  m.bounds(hw, hh, lo, hi);
  box.x = static_cast<int>(std::floor(lo.x));
  box.y = static_cast<int>(std::floor(lo.y));
  box.w = static_cast<int>(std::ceil(hi.x)) - box.x;
  box.h = static_cast<int>(std::ceil(hi.y)) - box.y;
  return box.w > 0 && box.h > 0 && box.w <= 8192 && box.h <= 8192;
}

// The caller owns the returned surface and must free it; outX and outY are written only on
// success.
SDL_Surface* resampleTurned(SDL_Surface* src, const Affine& m, float hw, float hh, SDL_Color tint, int* outX,
                            int* outY) {
  SDL_Rect box;
  if (!turnedBox(src, m, hw, hh, box)) return nullptr;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!out) return nullptr;
  resampleTurnedInto(src, m, hw, hh, tint, box, static_cast<uint8_t*>(out->pixels), out->pitch);
  *outX = box.x;
  *outY = box.y;
  return out;
}

// Walks target pixels and looks back into the source, so the result has no holes. `m` must be
// invertible, and every pixel of the box is written, so the buffer may start with any content.
void resampleTurnedInto(SDL_Surface* src, const Affine& m, float hw, float hh, SDL_Color tint, const SDL_Rect& box,
                        uint8_t* pixels, int pitch) {
  const int ix0 = box.x, iy0 = box.y, w = box.w, h = box.h;
  // Pixel centre -> source pixel coordinates, linear in x and y.
  const Affine inv = m.inverse();
  const float su = static_cast<float>(src->w) / (2 * hw), sv = static_cast<float>(src->h) / (2 * hh);
  auto toSrc = [&](float px, float py) {
    const Vec2 l = inv.apply({px, py});
    // Local y points up while source rows run down, hence hh - l.y. The -0.5 puts whole numbers on
    // texel centres: with a width of 100 and hw = 50, l.x = -49.5 gives u = 0.
    return Vec2{(l.x + hw) * su - 0.5f, (hh - l.y) * sv - 0.5f};
  };
  // The mapping is affine, so three samples give the start and the constant step per column and
  // per row.
  const Vec2 o = toSrc(static_cast<float>(ix0) + 0.5f, static_cast<float>(iy0) + 0.5f);
  const Vec2 ox = toSrc(static_cast<float>(ix0) + 1.5f, static_cast<float>(iy0) + 0.5f);
  const Vec2 oy = toSrc(static_cast<float>(ix0) + 0.5f, static_cast<float>(iy0) + 1.5f);
  const float dux = ox.x - o.x, dvx = ox.y - o.y, duy = oy.x - o.x, dvy = oy.y - o.y;
  const int sw = src->w, sh = src->h;
  const auto* sp = static_cast<const uint8_t*>(src->pixels);
  const int spitch = src->pitch;
  auto texel = [&](int x, int y) -> uint32_t {
    // Outside counts as transparent, which fades the picture's edge over about a pixel.
    if (x < 0 || y < 0 || x >= sw || y >= sh) return 0;
    return reinterpret_cast<const uint32_t*>(sp + y * spitch)[x];
  };
  const float tr = tint.r / 255.0f, tg = tint.g / 255.0f, tb = tint.b / 255.0f, ta = tint.a / 255.0f;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(pixels + y * pitch);
    // Restarted from the row number, so rounding errors from stepping along x don't carry into
    // later rows.
    float u = o.x + duy * static_cast<float>(y), v = o.y + dvy * static_cast<float>(y);
    for (int x = 0; x < w; ++x, u += dux, v += dvx) {
      // Beyond these limits no texel has any weight; between -1 and 0 the first one still
      // contributes.
      if (u <= -1 || v <= -1 || u >= static_cast<float>(sw) || v >= static_cast<float>(sh)) {
        row[x] = 0;
        continue;
      }
      const float fu = std::floor(u), fv = std::floor(v);
      const int iu = static_cast<int>(fu), iv = static_cast<int>(fv);
      const float ax = u - fu, ay = v - fv;
      const uint32_t p[4] = {texel(iu, iv), texel(iu + 1, iv), texel(iu, iv + 1), texel(iu + 1, iv + 1)};
      const float wt[4] = {(1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
      // Weighted by alpha, so transparent texels add no colour at the edges.
      float a = 0, r = 0, g = 0, b = 0;
      for (int k = 0; k < 4; ++k) {
        const float pa = static_cast<float>(p[k] >> 24) * wt[k];
        a += pa;
        r += pa * static_cast<float>((p[k] >> 16) & 0xff);
        g += pa * static_cast<float>((p[k] >> 8) & 0xff);
        b += pa * static_cast<float>(p[k] & 0xff);
      }
      // Also keeps the divisions by `a` below away from zero.
      if (a <= 0.01f) {
        row[x] = 0;
        continue;
      }
      auto u8 = [](float f) { return static_cast<uint32_t>(std::clamp(f + 0.5f, 0.0f, 255.0f)); };
      // Dividing by `a` undoes the weighting and leaves straight alpha. An opaque red texel half
      // covering the pixel gives a = 127.5 and r / a = 255: full red at alpha 128.
      row[x] = u8(a * ta) << 24 | u8(r / a * tr) << 16 | u8(g / a * tg) << 8 | u8(b / a * tb);
    }
  }
}

namespace {

// The turned picture made straight into a texture SoftTarget can read (no
// second copy of it on the way); through a surface where the renderer's
// textures are not its own pixels.
SDL_Texture* turnedTexture(SDL_Renderer* r, SDL_Surface* src, const Affine& m, float hw, float hh, SDL_Color tint,
                           SDL_Rect& box) {
  if (!turnedBox(src, m, hw, hh, box)) return nullptr;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) != 0 || !(info.flags & SDL_RENDERER_SOFTWARE)) {
    SDL_Surface* s = resampleTurned(src, m, hw, hh, tint, &box.x, &box.y);
    SDL_Texture* t = s ? readableTexture(r, s) : nullptr;
    if (s) SDL_FreeSurface(s);
    return t;
  }
  // Streaming access is what allows the texture to be locked and written in place.
  SDL_Texture* t = SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, box.w, box.h);
  void* px = nullptr;
  int pitch = 0;
  if (!t || SDL_LockTexture(t, nullptr, &px, &pitch) != 0) {
    if (t) SDL_DestroyTexture(t);
    return nullptr;
  }
  resampleTurnedInto(src, m, hw, hh, tint, box, static_cast<uint8_t*>(px), pitch);
  SDL_UnlockTexture(t);
  return t;
}

}  // namespace

TurnedImages::~TurnedImages() {
  // The textures belong to the renderer, so this must run while the renderer still exists.
  for (auto& [k, e] : mCache)
    if (e.drawn.tex) SDL_DestroyTexture(e.drawn.tex);
}

bool TurnedImages::get(uint64_t look, const Affine& toPixel, float hw, float hh, SDL_Color tint, const Source& source,
                       Drawn& out, bool* standIn) {
  // Whole pixels of the translation only move the copy; the rest (in
  // eighths of a pixel) is part of how it looks.
  const float fx = std::floor(toPixel.tx), fy = std::floor(toPixel.ty);
  Affine m = toPixel;
  // A tx of 100.3 splits into 100 and 0.25, so small shifts share one entry. The remainder can
  // round up to 1, which is still placed correctly.
  m.tx = std::round((toPixel.tx - fx) * 8) / 8;
  m.ty = std::round((toPixel.ty - fy) * 8) / 8;
  // A quarter turn puts the picture's pixels square on the target's: place
  // its corner on a pixel corner, and the result is the picture itself.
  const bool quarter = (std::fabs(m.a) < 1e-3f && std::fabs(m.d) < 1e-3f) ||
                       (std::fabs(m.b) < 1e-3f && std::fabs(m.c) < 1e-3f);
  if (quarter) {
    float x0 = 1e30f, y0 = 1e30f;
    for (Vec2 c : {Vec2{-hw, -hh}, Vec2{hw, -hh}, Vec2{hw, hh}, Vec2{-hw, hh}}) {
      const Vec2 p = m.apply(c);
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
    }
    // Shifts the smallest corner to a whole pixel: x0 = -49.75 moves by -0.25 to -50. Otherwise
    // bilinear sampling would blur a picture drawn at its own size.
    m.tx -= x0 - std::round(x0);
    m.ty -= y0 - std::round(y0);
  }
  // Taken after the snapping, from everything that affects the pixels; the whole-pixel offset is
  // left out so that a moved picture finds its entry.
  uint64_t key = look;
  for (float f : {m.a, m.b, m.c, m.d, m.tx, m.ty, hw, hh}) mix(key, bits(f));
  mix(key, static_cast<uint64_t>(tint.r) << 24 | static_cast<uint64_t>(tint.g) << 16 |
               static_cast<uint64_t>(tint.b) << 8 | tint.a);
  auto it = mCache.find(key);
  bool fromStandIn = false;
  SDL_Surface* src = nullptr;
  if (it != mCache.end() && it->second.fromStandIn) {
    // Made from a stand-in: again, if the real source is there now.
    src = source(fromStandIn);
    if (!fromStandIn) {
      SDL_DestroyTexture(it->second.drawn.tex);
      mBytes -= it->second.bytes;
      mCache.erase(it);
      it = mCache.end();
    }
  } else if (it == mCache.end()) {
    src = source(fromStandIn);
  }
  if (it == mCache.end()) {
    Entry e;
    e.fromStandIn = fromStandIn;
    e.drawn.tex = turnedTexture(mRenderer, src, m, hw, hh, tint, e.drawn.dst);
    // Nothing is cached on failure, so the next call tries again.
    if (!e.drawn.tex) return false;
    e.bytes = static_cast<size_t>(e.drawn.dst.w) * static_cast<size_t>(e.drawn.dst.h) * 4;
    SDL_SetTextureBlendMode(e.drawn.tex, SDL_BLENDMODE_BLEND);
    mBytes += e.bytes;
    it = mCache.emplace(key, e).first;
  }
  it->second.lastUse = mFrame;
  if (standIn) *standIn = it->second.fromStandIn;
  // The cache keeps ownership of the texture; the caller must not destroy it or hold it past
  // endFrame.
  out = it->second.drawn;
  out.dst.x += static_cast<int>(fx);
  out.dst.y += static_cast<int>(fy);
  return true;
}

void TurnedImages::endFrame() {
  ++mFrame;
  for (auto it = mCache.begin(); it != mCache.end();) {
    const uint64_t idle = mFrame - it->second.lastUse;
    // The counter has just advanced, so entries used this frame have idle = 1 and survive even
    // over budget. mBytes shrinks as entries go, so the budget rule stops applying once the total
    // fits.
    if (idle > kKeepFrames || (mBytes > kKeepBytes && idle > 1)) {
      SDL_DestroyTexture(it->second.drawn.tex);
      mBytes -= it->second.bytes;
      it = mCache.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace zepo::window
