/*
 * Masks a picture by angle into a cached streaming texture. masked() finds or makes the entry for
 * the picture's size and direction, whose table gives each pixel's turn, then writes the pixels
 * below the fill and clears the rest. The entry records what its texture shows, so a repeat of the
 * same picture and tint touches only the band between the old fill and the new. Textures stay
 * owned by this object, and a later call may overwrite or destroy one it returned.
 */
#include "backend/window/RadialFills.h"

#include <algorithm>
#include <cmath>

namespace zepo::window {

namespace {
constexpr size_t kKept = 4;
constexpr double kTwoPi = 6.283185307179586;
}  // namespace

RadialFills::~RadialFills() {
  for (auto& e : mEntries)
    if (e.tex) SDL_DestroyTexture(e.tex);
}

SDL_Texture* RadialFills::masked(SDL_Surface* src, uint64_t look, float fill, bool clockwise, SDL_Color tint) {
  if (!src || src->w <= 0 || src->h <= 0 || src->format->format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
  const int w = src->w, h = src->h;
  // The picture is not part of the match: two of equal size and direction share a texture and
  // overwrite each other's pixels.
  auto it = std::find_if(mEntries.begin(), mEntries.end(),
                         [&](const Entry& e) { return e.w == w && e.h == h && e.clockwise == clockwise; });
  if (it == mEntries.end()) {
    // Full: the entry used longest ago makes room, and its texture must go with it.
    if (mEntries.size() >= kKept) {
      auto old = std::min_element(mEntries.begin(), mEntries.end(),
                                  [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
      if (old->tex) SDL_DestroyTexture(old->tex);
      mEntries.erase(old);
    }
    Entry e;
    e.w = w;
    e.h = h;
    e.clockwise = clockwise;
    e.tex = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!e.tex) return nullptr;
    SDL_SetTextureBlendMode(e.tex, SDL_BLENDMODE_BLEND);
    // The angle from 12 o'clock of each pixel's centre, in the fill's direction.
    e.turn.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Offsets are fractions of the width and height, so a corner lies an eighth of a turn from
        // 12 o'clock even when the picture is not square.
        const double dx = (x + 0.5) / w - 0.5, up = 0.5 - (y + 0.5) / h;
        double a = std::atan2(clockwise ? dx : -dx, up);
        if (a < 0) a += kTwoPi;
        // Clockwise, 3 o'clock becomes 0.25 * 65536 = 16384. The cap at 65535 keeps each turn
        // below a full fill's limit of 65536.
        e.turn[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
            static_cast<uint16_t>(std::min(65535.0, a / kTwoPi * 65536.0));
      }
    mEntries.push_back(std::move(e));
    it = mEntries.end() - 1;
  }
  it->lastUse = ++mUses;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(it->tex, nullptr, &pixels, &pitch) != 0) return nullptr;
  const uint32_t limit = static_cast<uint32_t>(std::clamp(fill, 0.0f, 1.0f) * 65536.0f);
  const uint32_t tr = tint.r, tg = tint.g, tb = tint.b, ta = tint.a;
  const bool white = tr == 255 && tg == 255 && tb == 255 && ta == 255;
  // The same picture and tint as shown: only pixels whose turn lies between
  // the two fills change.
  const bool same = it->made && it->src == src && it->look == look && it->tint.r == tint.r && it->tint.g == tint.g &&
                    it->tint.b == tint.b && it->tint.a == tint.a;
  // Going from 0.75 to 0.5 gives lo 32768 and hi 49152, a band that is now cleared; a growing fill
  // draws its band instead. Pixels outside are not written, which relies on the locked memory
  // still holding the last result, as with the software renderer.
  const uint32_t lo = same ? std::min(limit, it->limit) : 0, hi = same ? std::max(limit, it->limit) : 65536;
  for (int y = 0; y < h; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(src->pixels) + y * src->pitch);
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
    const uint16_t* turn = it->turn.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int x = 0; x < w; ++x) {
      if (turn[x] < lo || turn[x] >= hi) continue;
      const uint32_t p = in[x];
      if (turn[x] >= limit || (p >> 24) == 0) {
        out[x] = 0;
      } else if (white) {
        out[x] = p;
      } else {
        // Only scaled, not blended: colours stay straight, and the texture's blend mode applies
        // the alpha when it is drawn.
        const uint32_t a = (p >> 24) * ta / 255, r = ((p >> 16) & 0xff) * tr / 255;
        const uint32_t g = ((p >> 8) & 0xff) * tg / 255, b = (p & 0xff) * tb / 255;
        out[x] = a << 24 | r << 16 | g << 8 | b;
      }
    }
  }
  // Recorded only once the pixels are written, so a failed lock above leaves the record true to
  // the texture.
  it->made = true;
  it->src = src;
  it->look = look;
  it->limit = limit;
  it->tint = tint;
  SDL_UnlockTexture(it->tex);
  return it->tex;
}

}  // namespace zepo::window
