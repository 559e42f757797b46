#include "backend/window/TreeRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backend/window/Backdrop.h"
#include "backend/window/SpriteLibrary.h"
#include "backend/window/TextRenderer.h"
#include "engine/Device.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"

namespace zepo::window {

using engine::Affine;
using engine::Color;
using engine::Vec2;

namespace {

constexpr float kPi = 3.14159265358979f;

inline void mix(uint64_t& h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
}
inline uint64_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
uint64_t hashStr(const std::string& s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

float len(float x, float y) { return std::sqrt(x * x + y * y); }

// Everything that decides how an item looks but where it lies and how far
// it is filled.
uint64_t lookHash(const DrawItem& it) {
  uint64_t h = 0;
  const Affine& m = it.toPixel;
  for (float f : {m.a, m.b, m.c, m.d, it.size.x, it.size.y}) mix(h, bits(f));
  if (it.image) {
    const auto& i = *it.image;
    mix(h, reinterpret_cast<uintptr_t>(it.image));
    mix(h, hashStr(i.sprite));
    for (float f : {i.color.r, i.color.g, i.color.b, i.color.a}) mix(h, bits(f));
    mix(h, static_cast<uint64_t>(i.fillMethod) << 2 | (i.fillClockwise ? 1 : 0) | (i.preserveAspect ? 2 : 0));
  } else {
    const auto& t = *it.text;
    mix(h, reinterpret_cast<uintptr_t>(it.text));
    mix(h, hashStr(t.text));
    for (float f : {t.color.r, t.color.g, t.color.b, t.color.a, t.fontSize}) mix(h, bits(f));
    mix(h, static_cast<uint64_t>(t.align) << 2 | (t.bold ? 1 : 0) | (t.mode == engine::TextMode::Rich ? 2 : 0));
  }
  return h;
}

bool upright(const Affine& m) { return std::fabs(m.b) < 1e-4f && std::fabs(m.c) < 1e-4f; }

// An upright picture drawn whole on a target that takes pictures at whole
// pixels (the software renderer): one that moves by less than one is drawn
// as it was.
bool onWholePixels(const DrawItem& it, bool whole) {
  const engine::Image* img = it.image;
  return whole && img && upright(it.toPixel) && !img->preserveAspect &&
         (img->fillMethod == engine::FillMethod::None || img->fillMethod == engine::FillMethod::Radial ||
          img->fillAmount >= 1);
}

// The look and where the item lies.
uint64_t itemHash(const DrawItem& it, bool whole) {
  uint64_t h = it.look;
  const Affine& m = it.toPixel;
  if (onWholePixels(it, whole)) {
    // Where its corner lands, cut to whole pixels as it is drawn.
    const Vec2 p = m.apply({-it.size.x / 2, it.size.y / 2}), q = m.apply({it.size.x / 2, -it.size.y / 2});
    mix(h, static_cast<uint64_t>(static_cast<int64_t>(std::min(p.x, q.x))));
    mix(h, static_cast<uint64_t>(static_cast<int64_t>(std::min(p.y, q.y))));
  } else {
    mix(h, bits(m.tx));
    mix(h, bits(m.ty));
  }
  return h;
}

// The rim pixels of a radial fill of the item: they lie about 1/(2 pi r)
// of a turn apart.
double radialSteps(const DrawItem& it) {
  const Affine& m = it.toPixel;
  const float r = std::max(len(m.a, m.b) * it.size.x, len(m.c, m.d) * it.size.y) / 2;
  return std::max(1.0, std::ceil(2 * 3.141592653589793 * r));
}

// What of the fill shows in the hash. A radial fill on whole pixels keeps
// or drops each pixel whole: a turn timer that has run down by less than
// one rim pixel is drawn again with the next step, not on every frame.
uint64_t fillKey(const DrawItem& it, bool whole) {
  const engine::Image& img = *it.image;
  const float fill = img.fillAmount;
  if (!whole || img.fillMethod != engine::FillMethod::Radial || !(fill > 0 && fill < 1)) return bits(fill);
  return 1ull << 40 | static_cast<uint64_t>(std::floor(static_cast<double>(fill) * radialSteps(it)));
}

// The pixel box of a local rectangle under m, grown by a margin for
// filtering (and, for labels, by their height: text may spill out).
SDL_Rect boundsOf(const Affine& m, float hw, float hh, float margin) {
  Vec2 lo, hi;
  m.bounds(hw, hh, lo, hi);
  float x0 = lo.x, y0 = lo.y, x1 = hi.x, y1 = hi.y;
  x0 = std::max(x0 - margin, -1e6f);
  y0 = std::max(y0 - margin, -1e6f);
  x1 = std::min(x1 + margin, 1e6f);
  y1 = std::min(y1 + margin, 1e6f);
  const int ix = static_cast<int>(std::floor(x0)), iy = static_cast<int>(std::floor(y0));
  return {ix, iy, static_cast<int>(std::ceil(x1)) - ix, static_cast<int>(std::ceil(y1)) - iy};
}

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  SDL_Rect r;
  if (!SDL_IntersectRect(&a, &b, &r)) return {a.x, a.y, 0, 0};
  return r;
}

// The canvas in drawable pixels.
SDL_Rect canvasRect(const Letterbox& box) {
  return {static_cast<int>(std::ceil(box.offX)), static_cast<int>(std::ceil(box.offY)),
          static_cast<int>(engine::kCanvasWidth * box.scale), static_cast<int>(engine::kCanvasHeight * box.scale)};
}

void cutTo(DrawItem& it, const SDL_Rect* mask) {
  if (!mask) return;
  it.masked = true;
  it.mask = *mask;
  it.bounds = intersect(it.bounds, *mask);
  for (int v : {mask->x, mask->y, mask->w, mask->h}) {
    mix(it.hash, static_cast<uint64_t>(static_cast<uint32_t>(v)));
    mix(it.shape, static_cast<uint64_t>(static_cast<uint32_t>(v)));
    mix(it.look, static_cast<uint64_t>(static_cast<uint32_t>(v)));
  }
}

void walk(const engine::GameObject& o, const Affine& parent, std::vector<DrawItem>& out, const SDL_Rect* mask,
          bool whole) {
  if (!o.activeInHierarchy() || !o.isAlive()) return;
  const Affine m = parent * o.localMatrix();
  const Vec2 sz = o.size();
  if (auto* img = o.getComponent<engine::Image>(); img && img->isActiveAndEnabled() && img->color.a > 0.002f) {
    DrawItem it{img, nullptr, m, sz};
    it.look = lookHash(it);
    it.shape = it.hash = itemHash(it, whole);
    mix(it.hash, fillKey(it, whole));
    it.bounds = boundsOf(m, sz.x / 2, sz.y / 2, 2);
    cutTo(it, mask);
    out.push_back(it);
  }
  if (auto* t = o.getComponent<engine::Text>(); t && t->isActiveAndEnabled() && !t->text.empty() && t->color.a > 0.002f) {
    DrawItem it{nullptr, t, m, sz};
    it.look = lookHash(it);
    it.shape = it.hash = itemHash(it, whole);
    // Unwrapped or many-line text can leave its box: allow for a wide margin.
    const float lines = 1.0f + static_cast<float>(std::count(t->text.begin(), t->text.end(), '\n'));
    const float spillY = std::max(0.0f, t->fontSize * 1.3f * lines - sz.y) / 2;
    it.bounds = boundsOf(m, sz.x / 2 + t->fontSize * 2, sz.y / 2 + spillY + t->fontSize * 0.4f, 2);
    cutTo(it, mask);
    out.push_back(it);
  }
  SDL_Rect inner;
  if (auto* rm = o.getComponent<engine::RectMask>(); rm && rm->isActiveAndEnabled()) {
    inner = boundsOf(m, sz.x / 2, sz.y / 2, 0);
    if (mask) inner = intersect(inner, *mask);
    mask = &inner;
  }
  for (auto& c : o.children()) walk(*c, m, out, mask, whole);
}

bool overlaps(const SDL_Rect& a, const SDL_Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b) {
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

void DirtyRegion::add(const SDL_Rect& in) {
  if (in.w <= 0 || in.h <= 0) return;
  SDL_Rect r = in;
  // Merge with everything it touches, until it touches nothing.
  for (bool merged = true; merged;) {
    merged = false;
    for (size_t i = 0; i < rects.size(); ++i)
      if (overlaps(rects[i], r)) {
        r = unite(rects[i], r);
        rects.erase(rects.begin() + static_cast<long>(i));
        merged = true;
        break;
      }
  }
  rects.push_back(r);
  if (rects.size() > 24) {
    SDL_Rect all = rects[0];
    for (auto& x : rects) all = unite(all, x);
    rects = {all};
  }
}

long long DirtyRegion::area() const {
  long long a = 0;
  for (auto& r : rects) a += static_cast<long long>(r.w) * r.h;
  return a;
}

namespace {

// The point where the ray at `turn` (of a whole turn from 12 o'clock, in the
// fill's direction) leaves the rectangle [-hw,hw] x [-hh,hh].
Vec2 borderAt(float hw, float hh, float turn, bool clockwise) {
  const float a = turn * 2 * kPi;
  const float dx = std::sin(a) * (clockwise ? 1.0f : -1.0f), dy = std::cos(a);
  const float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f;
  const float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f;
  const float t = std::min(tx, ty);
  return {dx * t, dy * t};
}

}  // namespace

SDL_Rect radialFillChange(const Affine& toPixel, float hw, float hh, float from, float to, bool clockwise) {
  from = std::clamp(from, 0.0f, 1.0f);
  to = std::clamp(to, 0.0f, 1.0f);
  const float lo = std::min(from, to), hi = std::max(from, to);
  // The slice is the centre and the border between the two rays, with the
  // corners the border turns at in between.
  std::vector<Vec2> pts{{0, 0}, borderAt(hw, hh, lo, clockwise), borderAt(hw, hh, hi, clockwise)};
  const float corner = std::atan2(hw, hh) / (2 * kPi);  // the top-right corner, in turns
  for (float c : {corner, 0.5f - corner, 0.5f + corner, 1 - corner})
    if (c > lo && c < hi) pts.push_back(borderAt(hw, hh, c, clockwise));
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const Vec2& p : pts) {
    const Vec2 q = toPixel.apply(p);
    x0 = std::min(x0, q.x);
    y0 = std::min(y0, q.y);
    x1 = std::max(x1, q.x);
    y1 = std::max(y1, q.y);
  }
  // Pixels are masked by where their centres lie: two pixels of margin.
  const int ix = static_cast<int>(std::floor(x0)) - 2, iy = static_cast<int>(std::floor(y0)) - 2;
  return {ix, iy, static_cast<int>(std::ceil(x1)) + 2 - ix, static_cast<int>(std::ceil(y1)) + 2 - iy};
}

std::vector<Vec2> radialFillPolygon(float hw, float hh, float fill, bool clockwise) {
  std::vector<Vec2> out;
  fill = std::clamp(fill, 0.0f, 1.0f);
  if (fill <= 0 || hw <= 0 || hh <= 0) return out;
  const float end = fill * 2 * kPi;
  // Angles measured from 12 o'clock in the fill direction; the corners go
  // in exactly so the border stays straight.
  std::vector<float> angles;
  const int steps = std::max(4, static_cast<int>(std::ceil(fill * 64)));
  for (int i = 0; i <= steps; ++i) angles.push_back(end * static_cast<float>(i) / static_cast<float>(steps));
  const float ca = std::atan2(hw, hh);  // angle of the top-right corner
  for (float c : {ca, kPi - ca, kPi + ca, 2 * kPi - ca})
    if (c < end) angles.push_back(c);
  std::sort(angles.begin(), angles.end());
  out.push_back({0, 0});
  for (float a : angles) {
    const float dx = std::sin(a) * (clockwise ? 1.0f : -1.0f), dy = std::cos(a);
    const float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f;
    const float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f;
    const float t = std::min(tx, ty);
    out.push_back({dx * t, dy * t});
  }
  return out;
}

TreeRenderer::TreeRenderer(SDL_Renderer* r, SpriteLibrary& sprites, TextRenderer& text)
    : mRenderer(r), mSprites(sprites), mText(text), mTurned(r), mRadial(r) {}

TreeRenderer::~TreeRenderer() {
  if (mFlat) SDL_DestroyTexture(mFlat);
}

void TreeRenderer::collect(engine::Device& d, const Letterbox& box, std::vector<DrawItem>& out) const {
  out.clear();
  const Affine base = box.worldToPixel();
  for (auto& r : d.roots()) walk(*r, base, out, nullptr, mSoftware);
}

uint64_t TreeRenderer::signature(const std::vector<DrawItem>& items, const Letterbox& box) {
  uint64_t h = 0;
  mix(h, static_cast<uint64_t>(box.outW) << 32 | static_cast<uint32_t>(box.outH));
  for (auto& it : items) mix(h, it.hash);
  return h;
}

void TreeRenderer::render(engine::Device& d, const Letterbox& box) {
  collect(d, box, mItems);
  draw(mItems, box);
}

void TreeRenderer::drawAll(const std::vector<DrawItem>& items, const Letterbox& box, const SDL_Rect* clip) {
  SDL_RenderSetClipRect(mRenderer, clip);
  const SDL_Rect all{0, 0, box.outW, box.outH};
  mClip = clip ? *clip : all;
  size_t first = 0;
  if (mFlatCount > 0 && mDirectBackdrop) {
    if (mSdlQueued) {
      SDL_RenderFlush(mRenderer);
      mSdlQueued = false;
    }
    compositeBackdrop(mLayers, mSoft.pixels(), mSoft.pitch(), mSoft.width(), mSoft.height(), mCanvasPx,
                      {14, 22, 30, 255}, &mClip);
    first = mFlatCount;
  } else if (mFlatCount > 0) {
    if (!softCopy(mFlat, 0, 0, {255, 255, 255, 255}, false)) {
      SDL_RenderCopy(mRenderer, mFlat, nullptr, nullptr);
      queuedToSdl();
    }
    first = mFlatCount;
  } else {
    queuedToSdl();
    SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
    if (clip) SDL_RenderFillRect(mRenderer, clip);
    else SDL_RenderClear(mRenderer);
    // The canvas itself, in case nothing covers it.
    SDL_SetRenderDrawColor(mRenderer, 14, 22, 30, 255);
    SDL_FRect canvas{box.offX, box.offY, engine::kCanvasWidth * box.scale, engine::kCanvasHeight * box.scale};
    SDL_RenderFillRectF(mRenderer, &canvas);
  }
  const SDL_Rect target{0, 0, box.outW, box.outH};
  // Past the backdrop nothing shows outside the stage: what waits off it
  // (a panel parked at the side) must not appear in the bars.
  const int sx0 = static_cast<int>(std::floor(box.offX)), sy0 = static_cast<int>(std::floor(box.offY));
  const SDL_Rect canvasPx{sx0, sy0, static_cast<int>(std::ceil(box.offX + engine::kCanvasWidth * box.scale)) - sx0,
                          static_cast<int>(std::ceil(box.offY + engine::kCanvasHeight * box.scale)) - sy0};
  const SDL_Rect stage = intersect(canvasPx, clip ? *clip : all);
  const SDL_Rect* itemClip = clip;
  for (size_t i = first; i < items.size(); ++i) {
    const DrawItem& it = items[i];
    if (i >= mBackdropCount && itemClip != &stage) {
      itemClip = &stage;
      SDL_RenderSetClipRect(mRenderer, itemClip);
      mClip = stage;
    }
    if (mHidden[i] || (itemClip && !overlaps(it.bounds, *itemClip)) || !overlaps(it.bounds, target)) continue;
    if (it.bounds.w <= 0 || it.bounds.h <= 0) continue;
    if (it.masked) {
      const SDL_Rect r = itemClip ? intersect(it.mask, *itemClip) : it.mask;
      SDL_RenderSetClipRect(mRenderer, &r);
      mClip = r;
    }
    if (it.image) drawImage(it);
    else drawText(it);
    if (it.masked) {
      SDL_RenderSetClipRect(mRenderer, itemClip);
      mClip = itemClip ? *itemClip : all;
    }
  }
  SDL_RenderSetClipRect(mRenderer, clip);
  mClip = clip ? *clip : all;
}

namespace {

// An item's corners in drawable pixels.
struct Quad {
  Vec2 p[4];
};
Quad quadOf(const Affine& m, float hw, float hh) {
  return {{m.apply({-hw, -hh}), m.apply({hw, -hh}), m.apply({hw, hh}), m.apply({-hw, hh})}};
}
Quad quadOf(const SDL_Rect& r) {
  const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
  const float x1 = static_cast<float>(r.x + r.w), y1 = static_cast<float>(r.y + r.h);
  return {{{x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}}};
}

}  // namespace

void TreeRenderer::findHidden(const std::vector<DrawItem>& items, const std::vector<SDL_Rect>* only) {
  mHidden.assign(items.size(), 0);
  mHiddenCount = 0;
  if (!mSoftware) return;
  // What covers: an opaque picture or rectangle, drawn whole. Its border
  // (rounded corners, antialiasing) may let through a little of what lies
  // under it, so only what lies inside that border counts as covered, or
  // what has the very same outline (a card's face under its own back).
  struct Cover {
    Affine inv;
    float hw, hh, insetX, insetY;
    Quad quad;
  };
  std::vector<Cover> covers;
  constexpr float kTol = 0.5f;  // pixels
  // The flattened backdrop's layers are not drawn one by one.
  for (size_t i = items.size(); i-- > mFlatCount;) {
    const DrawItem& it = items[i];
    // Off the target (a panel slid out): no picture is made for it.
    if (!overlaps(it.bounds, mTarget)) {
      mHidden[i] = 1;
      ++mHiddenCount;
      continue;
    }
    float hw = 0, hh = 0;
    const SpriteLibrary::Tex* tex = nullptr;
    Quad q;
    if (it.image) {
      if (!imageGeometry(it, hw, hh, tex)) {
        mHidden[i] = 1;
        ++mHiddenCount;
        continue;
      }
      q = quadOf(it.toPixel, hw, hh);
    } else {
      q = quadOf(it.bounds);
    }
    // What lies outside the drawn rectangles neither shows nor covers.
    if (only && std::none_of(only->begin(), only->end(), [&](const SDL_Rect& r) { return overlaps(it.bounds, r); }))
      continue;
    bool hidden = false;
    for (const Cover& c : covers) {
      bool inside = true, same = it.image != nullptr;
      for (int k = 0; k < 4 && (inside || same); ++k) {
        const Vec2 l = c.inv.apply(q.p[k]);
        inside = inside && std::fabs(l.x) <= c.hw - c.insetX && std::fabs(l.y) <= c.hh - c.insetY;
        same = same && std::fabs(q.p[k].x - c.quad.p[k].x) <= kTol && std::fabs(q.p[k].y - c.quad.p[k].y) <= kTol;
      }
      if (inside || same) {
        hidden = true;
        break;
      }
    }
    if (hidden) {
      mHidden[i] = 1;
      ++mHiddenCount;
      continue;
    }
    // A masked item shows only part of itself: no cover.
    if (!it.image || it.masked) continue;
    const engine::Image& img = *it.image;
    const bool whole = img.fillMethod == engine::FillMethod::None || img.fillAmount >= 1;
    if (!whole || img.color.a < 0.999f) continue;
    float insetX = 0, insetY = 0;
    if (tex) {
      // A picture with a wide see-through border is not a cover.
      if (tex->w <= 0 || tex->h <= 0 || tex->solidInset > 1 + std::min(tex->w, tex->h) * 8 / 100) continue;
      insetX = 2 * hw * static_cast<float>(tex->solidInset) / static_cast<float>(tex->w);
      insetY = 2 * hh * static_cast<float>(tex->solidInset) / static_cast<float>(tex->h);
    }
    const float sx = len(it.toPixel.a, it.toPixel.b), sy = len(it.toPixel.c, it.toPixel.d);
    if (sx <= 1e-6f || sy <= 1e-6f) continue;
    // The tolerance in local units, so what touches the border still counts.
    covers.push_back({it.toPixel.inverse(), hw + kTol / sx, hh + kTol / sy, insetX, insetY, q});
  }
}

// The pictures at the bottom that cover the whole canvas: the backdrop,
// which may also fill the bars around it.
size_t TreeRenderer::backdropCount(const std::vector<DrawItem>& items, const Letterbox& box) {
  const SDL_Rect canvas = canvasRect(box);
  auto coversCanvas = [&](const DrawItem& it) {
    const SDL_Rect& b = it.bounds;
    const bool upright = std::fabs(it.toPixel.b) < 1e-4f && std::fabs(it.toPixel.c) < 1e-4f;
    const engine::Image* img = it.image;
    return img && upright && !img->preserveAspect &&
           (img->fillMethod == engine::FillMethod::None || img->fillAmount >= 1) && b.x <= canvas.x &&
           b.y <= canvas.y && b.x + b.w >= canvas.x + canvas.w && b.y + b.h >= canvas.y + canvas.h;
  };
  size_t n = 0;
  while (n < items.size() && coversCanvas(items[n])) ++n;
  return n;
}

size_t TreeRenderer::flattenBackdrop(const std::vector<DrawItem>& items, const Letterbox& box) {
  if (!mSoftware) return 0;
  const size_t n = mBackdropCount;
  // A single layer too: its pixels then serve both as the layer and, when
  // a tint comes over it, as what the tint is laid on, never as a second
  // full-screen texture beside them.
  if (n < 1) return 0;
  uint64_t key = 0;
  mix(key, static_cast<uint64_t>(box.outW) << 32 | static_cast<uint32_t>(box.outH));
  for (size_t i = 0; i < n; ++i) mix(key, items[i].hash);
  mDirectBackdrop = mSoft.usable();
  if (!mDirectBackdrop && mFlat && key == mFlatKey && mFlatW == box.outW && mFlatH == box.outH) {
    // Their pictures stay at hand for when a layer changes (a tint fades).
    for (size_t i = 0; i < n; ++i) mSprites.keep(items[i].image->sprite);
    return n;
  }
  // Layers no longer under the flattened backdrop (the table's backdrop
  // replacing the title's) let their pixels go before new ones are made.
  bool sameSprites = mFlatSprites.size() == n;
  for (size_t i = 0; i < n && sameSprites; ++i) sameSprites = mFlatSprites[i] == items[i].image->sprite;
  if (!sameSprites) {
    std::vector<std::string> sprites;
    for (size_t i = 0; i < n; ++i) sprites.push_back(items[i].image->sprite);
    for (const std::string& old : mFlatSprites)
      if (std::find(sprites.begin(), sprites.end(), old) == sprites.end()) mSprites.releasePixels(old);
    mFlatSprites = std::move(sprites);
  }
  // The layers' own pixels, each at the size it is drawn.
  auto u8 = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  std::vector<BackdropLayer> layers;
  for (size_t i = 0; i < n; ++i) {
    const DrawItem& it = items[i];
    const engine::Image& img = *it.image;
    const Vec2 a = it.toPixel.apply({-it.size.x / 2, it.size.y / 2}), b = it.toPixel.apply({it.size.x / 2, -it.size.y / 2});
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y), pw = std::fabs(b.x - a.x), ph = std::fabs(b.y - a.y);
    BackdropLayer l;
    l.tint = {u8(img.color.r), u8(img.color.g), u8(img.color.b), u8(img.color.a)};
    l.dst = {static_cast<int>(std::lround(x0)), static_cast<int>(std::lround(y0)), static_cast<int>(std::lround(pw)),
             static_cast<int>(std::lround(ph))};
    if (!img.sprite.empty()) {
      SpriteLibrary::LayerPixels px;
      if (!mSprites.layerPixels(img.sprite, pw, ph, px) || std::abs(px.w - l.dst.w) > 1 || std::abs(px.h - l.dst.h) > 1)
        return 0;
      l.pixels = px.argb;
      l.opaque = px.opaque;
      l.alpha = px.alpha;
      l.alphaPitch = px.alphaPitch;
      l.rgb = px.rgb;
      l.rgbPitch = px.rgbPitch;
      l.dst.w = px.w;
      l.dst.h = px.h;
    }
    layers.push_back(l);
  }
  const SDL_Rect canvasPx{static_cast<int>(std::lround(box.offX)), static_cast<int>(std::lround(box.offY)),
                          static_cast<int>(std::lround(engine::kCanvasWidth * box.scale)),
                          static_cast<int>(std::lround(engine::kCanvasHeight * box.scale))};
  if (mDirectBackdrop) {
    // The layers' pixels are asked for every frame, so they stay while
    // they are under the table.
    mLayers = std::move(layers);
    mCanvasPx = canvasPx;
    if (mFlat) SDL_DestroyTexture(mFlat);
    mFlat = nullptr;
    return n;
  }
  if (!mFlat || mFlatW != box.outW || mFlatH != box.outH) {
    if (mFlat) SDL_DestroyTexture(mFlat);
    mFlat = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, box.outW, box.outH);
    mFlatW = box.outW;
    mFlatH = box.outH;
    if (!mFlat) return 0;
    SDL_SetTextureBlendMode(mFlat, SDL_BLENDMODE_NONE);
  }
  void* px = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(mFlat, nullptr, &px, &pitch) != 0) return 0;
  compositeBackdrop(layers, static_cast<uint32_t*>(px), pitch, box.outW, box.outH, canvasPx, {14, 22, 30, 255});
  SDL_UnlockTexture(mFlat);
  mFlatKey = key;
  return n;
}

void TreeRenderer::draw(const std::vector<DrawItem>& items, const Letterbox& box) {
  mTriangles = 0;
  mSoft.reset(mSoftware && mTargetOf ? mTargetOf() : nullptr);
  if (mSoft.usable() && (mSoft.width() != box.outW || mSoft.height() != box.outH)) mSoft.reset(nullptr);
  const long long full = static_cast<long long>(box.outW) * box.outH;
  DirtyRegion dirty;
  bool whole = !mIncremental || !mHavePrev || mPrevW != box.outW || mPrevH != box.outH;
  // An item's hashes with its place in the drawing order (what it follows),
  // and its key; `pred` moves on to it.
  struct Placed {
    uint64_t hash, shape, key;
  };
  auto placed = [](const DrawItem& it, uint64_t& pred) {
    Placed p{it.hash, it.shape, it.image ? reinterpret_cast<uintptr_t>(it.image) : reinterpret_cast<uintptr_t>(it.text)};
    mix(p.hash, pred);
    mix(p.shape, pred);
    pred = p.key;
    return p;
  };
  if (!whole) {
    for (auto& [k, p] : mPrev) p.seen = false;
    uint64_t pred = 0;
    for (auto& it : items) {
      const auto [h, shape, key] = placed(it, pred);
      const float fill = it.image ? it.image->fillAmount : 1;
      if (std::find(mRedo.begin(), mRedo.end(), key) != mRedo.end()) dirty.add(it.bounds);
      auto [f, added] = mPrev.try_emplace(key, Prev{h, shape, it.bounds, fill, true});
      if (added) {
        dirty.add(it.bounds);
        continue;
      }
      if (f->second.hash != h) {
        const Prev& p = f->second;
        // A turn timer running down changes only the slice it gave up.
        const bool radial = it.image && it.image->fillMethod == engine::FillMethod::Radial;
        if (radial && p.shape == shape && fill > 0 && fill < 1 && p.fill > 0 && p.fill < 1) {
          dirty.add(intersect(radialFillChange(it.toPixel, it.size.x / 2, it.size.y / 2, p.fill, fill,
                                               it.image->fillClockwise),
                              it.bounds));
        } else {
          dirty.add(p.bounds);
          dirty.add(it.bounds);
        }
      }
      // Unchanged, it still shows the fill it was drawn with.
      f->second = {h, shape, it.bounds, f->second.hash == h ? f->second.fill : fill, true};
    }
    for (auto i = mPrev.begin(); i != mPrev.end();) {
      if (i->second.seen) {
        ++i;
        continue;
      }
      dirty.add(i->second.bounds);
      i = mPrev.erase(i);
    }
    if (dirty.area() * 10 > full * 6) whole = true;
  } else {
    mPrev.clear();
    uint64_t pred = 0;
    for (auto& it : items) {
      const auto [h, shape, key] = placed(it, pred);
      mPrev[key] = {h, shape, it.bounds, it.image ? it.image->fillAmount : 1, true};
    }
  }
  mHavePrev = true;
  mPrevW = box.outW;
  mPrevH = box.outH;
  mRedoNext.clear();
  ++mFrameNo;
  mBackdropCount = backdropCount(items, box);
  mFlatCount = flattenBackdrop(items, box);
  mTarget = {0, 0, box.outW, box.outH};
  findHidden(items, whole ? nullptr : &dirty.rects);
  mDrawnRects.clear();
  if (whole) {
    drawAll(items, box, nullptr);
    mRedrawn = full;
  } else {
    mRedrawn = 0;
    const SDL_Rect target{0, 0, box.outW, box.outH};
    for (auto& r : dirty.rects) {
      SDL_Rect c;
      if (!SDL_IntersectRect(&r, &target, &c)) continue;
      drawAll(items, box, &c);
      mDrawnRects.push_back(c);
      mRedrawn += static_cast<long long>(c.w) * c.h;
    }
    SDL_RenderSetClipRect(mRenderer, nullptr);
  }
  mText.endFrame();
  mTurned.endFrame();
  mSprites.endFrame();
  std::sort(mRedoNext.begin(), mRedoNext.end());
  mRedoNext.erase(std::unique(mRedoNext.begin(), mRedoNext.end()), mRedoNext.end());
  mRedo.swap(mRedoNext);
  if (mSizes.size() > 4 * items.size() + 64)
    std::erase_if(mSizes, [this](const auto& e) { return e.second.frame != mFrameNo; });
}

void TreeRenderer::submit(SDL_Texture* tex, bool opaque, Color c) {
  if (mPoly.size() < 3) return;
  auto u8 = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  const SDL_Color col{u8(c.r), u8(c.g), u8(c.b), u8(c.a)};
  const bool blend = !(opaque && col.a == 255);
  if (tex) SDL_SetTextureBlendMode(tex, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  else SDL_SetRenderDrawBlendMode(mRenderer, col.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  auto& v = mVerts;
  v.resize(mPoly.size());
  for (size_t i = 0; i < mPoly.size(); ++i) {
    const Vec2 p = mM.apply(mPoly[i]);
    v[i].position = {p.x, p.y};
    v[i].color = col;
    v[i].tex_coord = {mUv[i].x, mUv[i].y};
  }
  SDL_RenderGeometry(mRenderer, tex, v.data(), static_cast<int>(v.size()), mIndices.data(),
                     static_cast<int>(mIndices.size()));
  queuedToSdl();
  mTriangles += mIndices.size() / 3;
}

bool TreeRenderer::softCopy(SDL_Texture* tex, int x, int y, SDL_Color tint, bool blend, bool flipX, bool flipY) {
  if (!mSoft.usable()) return false;
  if (mSdlQueued) {
    SDL_RenderFlush(mRenderer);
    mSdlQueued = false;
  }
  return mSoft.copy(tex, x, y, mClip, tint, blend, flipX, flipY);
}

bool TreeRenderer::softQuad(float x0, float y0, float x1, float y1, SDL_Texture* tex, SDL_Color tint, bool blend) {
  // Upright (local y runs up, pixel y down), or mirrored.
  if (!mSoft.usable() || std::fabs(mM.b) > 1e-4f || std::fabs(mM.c) > 1e-4f) return false;
  const bool flipX = mM.a < 0, flipY = mM.d > 0;
  const Vec2 p = mM.apply({x0, y1}), q = mM.apply({x1, y0});
  // Whole pixels as SDL takes them (cut towards zero).
  const int x = static_cast<int>(std::min(p.x, q.x)), y = static_cast<int>(std::min(p.y, q.y));
  const int w = static_cast<int>((x1 - x0) * std::fabs(mM.a)), h = static_cast<int>((y1 - y0) * std::fabs(mM.d));
  if (!tex) {
    if (mSdlQueued) {
      SDL_RenderFlush(mRenderer);
      mSdlQueued = false;
    }
    mSoft.fill({x, y, w, h}, mClip, tint);
    return true;
  }
  int tw = 0, th = 0;
  if (SDL_QueryTexture(tex, nullptr, nullptr, &tw, &th) != 0) return false;
  // Pictures are made at their drawn size; a pixel off is not worth scaling.
  if (std::abs(tw - w) <= 1 && std::abs(th - h) <= 1) return softCopy(tex, x, y, tint, blend, flipX, flipY);
  // Else (a picture being scaled, one of a fixed size) stretched.
  if (mSdlQueued) {
    SDL_RenderFlush(mRenderer);
    mSdlQueued = false;
  }
  return mSoft.copyScaled(tex, {x, y, w, h}, mClip, tint, blend, flipX, flipY);
}

void TreeRenderer::quad(float x0, float y0, float x1, float y1, bool textured) {
  // SDL's software triangle filler fails on large textured triangles that
  // are not axis-aligned (it can crash): cut those into cells of at most
  // about 96 pixels. Axis-aligned quads become plain copies anyway.
  int n = 1, m = 1;
  const bool turned = std::fabs(mM.b) > 1e-4f || std::fabs(mM.c) > 1e-4f;
  if (mSoftware && textured && turned) {
    const float w = (x1 - x0) * len(mM.a, mM.b), h = (y1 - y0) * len(mM.c, mM.d);
    n = std::clamp(static_cast<int>(std::ceil(w / 96)), 1, 32);
    m = std::clamp(static_cast<int>(std::ceil(h / 96)), 1, 32);
  }
  const int base = static_cast<int>(mPoly.size());
  for (int j = 0; j <= m; ++j)
    for (int i = 0; i <= n; ++i)
      mPoly.push_back({x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(n),
                       y1 - (y1 - y0) * static_cast<float>(j) / static_cast<float>(m)});
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = base + j * (n + 1) + i;
      for (int k : {a, a + 1, a + n + 2, a, a + n + 2, a + n + 1}) mIndices.push_back(k);
    }
}

bool TreeRenderer::imageGeometry(const DrawItem& it, float& hw, float& hh, const SpriteLibrary::Tex*& tex) {
  const engine::Image& img = *it.image;
  const Affine& m = it.toPixel;
  hw = it.size.x / 2;
  hh = it.size.y / 2;
  tex = nullptr;
  if (hw <= 0 || hh <= 0) return false;
  if (img.sprite.empty()) return true;
  if (img.preserveAspect) {
    const float a = mSprites.aspect(img.sprite);
    if (a > 0) {
      if (hw / hh > a) hw = hh * a;
      else hh = hw / a;
    }
  }
  const float sx = len(m.a, m.b), sy = len(m.c, m.d);  // pixels per local unit
  const float pw = 2 * hw * sx, ph = 2 * hh * sy;
  // An image whose drawn size changed since the last frame is being scaled.
  const uint64_t key = reinterpret_cast<uintptr_t>(it.image);
  bool scaling = false;
  if (mStandIns) {
    // Against the last frame it was looked at in (items not looked at keep
    // their size), however often this frame asks.
    auto [e, added] = mSizes.try_emplace(key, SizeSeen{{pw, ph}, {pw, ph}, mFrameNo});
    if (!added && e->second.frame != mFrameNo) e->second = {e->second.now, {pw, ph}, mFrameNo};
    scaling = std::fabs(e->second.last.x - pw) > 0.5f || std::fabs(e->second.last.y - ph) > 0.5f;
  }
  mScaling = scaling;
  bool standIn = false;
  tex = mSprites.get(img.sprite, pw, ph, scaling, &standIn);
  // Drawn again next frame: at its own size once it stays still.
  if (standIn) mRedoNext.push_back(key);
  return tex != nullptr;
}

bool TreeRenderer::drawTurned(const DrawItem& it, float hw, float hh, SDL_Color col) {
  const engine::Image& img = *it.image;
  const float sx = len(it.toPixel.a, it.toPixel.b), sy = len(it.toPixel.c, it.toPixel.d);
  const float pw = 2 * hw * sx, ph = 2 * hh * sy;
  uint64_t look = hashStr(img.sprite);
  mix(look, bits(pw));
  mix(look, bits(ph));
  TurnedImages::Drawn d;
  bool standIn = false;
  const bool scaling = mScaling;
  const bool ok = mTurned.get(
      look, it.toPixel, hw, hh, col, [&](bool& s) { return mSprites.pixels(img.sprite, pw, ph, scaling, &s); }, d,
      &standIn);
  if (standIn) mRedoNext.push_back(reinterpret_cast<uintptr_t>(it.image));
  if (!ok) return false;
  if (!softCopy(d.tex, d.dst.x, d.dst.y, {255, 255, 255, 255}, true)) {
    SDL_RenderCopy(mRenderer, d.tex, nullptr, &d.dst);
    queuedToSdl();
  }
  return true;
}

void TreeRenderer::drawImage(const DrawItem& it) {
  const engine::Image& img = *it.image;
  mM = it.toPixel;
  float hw = 0, hh = 0;
  const SpriteLibrary::Tex* t = nullptr;
  if (!imageGeometry(it, hw, hh, t)) return;
  SDL_Texture* tex = t ? t->tex : nullptr;
  const bool opaque = t ? t->opaque : true;
  const bool fillAll = img.fillMethod == engine::FillMethod::None || img.fillAmount >= 1;
  const bool turned = std::fabs(mM.b) > 1e-4f || std::fabs(mM.c) > 1e-4f;
  auto u8 = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  const SDL_Color tint{u8(img.color.r), u8(img.color.g), u8(img.color.b), u8(img.color.a)};
  if (mSoftware && tex && turned && fillAll && drawTurned(it, hw, hh, tint)) return;
  if (mSoftware && tex && !turned && img.fillMethod == engine::FillMethod::Radial && img.fillAmount < 1) {
    if (img.fillAmount <= 0) return;
    const float sx = len(mM.a, mM.b), sy = len(mM.c, mM.d);
    SDL_Surface* px = mSprites.pixels(img.sprite, 2 * hw * sx, 2 * hh * sy);
    uint64_t look = hashStr(img.sprite);
    mix(look, px ? static_cast<uint64_t>(px->w) << 32 | static_cast<uint32_t>(px->h) : 0);
    if (SDL_Texture* m = px ? mRadial.masked(px, look, img.fillAmount, img.fillClockwise, tint) : nullptr) {
      const Vec2 a = mM.apply({-hw, hh}), b = mM.apply({hw, -hh});
      const SDL_FRect dst{std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
      if (std::abs(px->w - static_cast<int>(dst.w)) > 1 || std::abs(px->h - static_cast<int>(dst.h)) > 1 ||
          !softCopy(m, static_cast<int>(dst.x), static_cast<int>(dst.y), {255, 255, 255, 255}, true)) {
        SDL_RenderCopyF(mRenderer, m, nullptr, &dst);
        queuedToSdl();
      }
      return;
    }
  }
  auto uvOf = [&](Vec2 p) { return Vec2{(p.x + hw) / (2 * hw), (hh - p.y) / (2 * hh)}; };
  mPoly.clear();
  mUv.clear();
  mIndices.clear();
  const float fill = std::clamp(img.fillAmount, 0.0f, 1.0f);
  if (img.fillMethod == engine::FillMethod::Radial && fill < 1) {
    mPoly = radialFillPolygon(hw, hh, fill, img.fillClockwise);
    for (size_t i = 1; i + 1 < mPoly.size(); ++i) {
      mIndices.push_back(0);
      mIndices.push_back(static_cast<int>(i));
      mIndices.push_back(static_cast<int>(i + 1));
    }
  } else {
    float x0 = -hw, x1 = hw, y0 = -hh, y1 = hh;
    if (img.fillMethod == engine::FillMethod::Horizontal) {
      if (img.fillClockwise) x1 = -hw + 2 * hw * fill;
      else x0 = hw - 2 * hw * fill;
    } else if (img.fillMethod == engine::FillMethod::Vertical) {
      if (img.fillClockwise) y1 = -hh + 2 * hh * fill;
      else y0 = hh - 2 * hh * fill;
    }
    if (x1 <= x0 || y1 <= y0) return;
    if (fillAll && softQuad(x0, y0, x1, y1, tex, tint, !(opaque && tint.a == 255))) return;
    quad(x0, y0, x1, y1, tex != nullptr);
  }
  const bool radial = img.fillMethod == engine::FillMethod::Radial && fill < 1;
  for (auto& p : mPoly) mUv.push_back(uvOf(p));
  submit(tex, opaque && !radial, img.color);
}

void TreeRenderer::drawText(const DrawItem& it) {
  mM = it.toPixel;
  const float det = std::fabs(mM.a * mM.d - mM.b * mM.c);
  const float ppu = std::sqrt(det);
  if (ppu <= 1e-6f) return;
  for (auto& p : mText.layout(*it.text, it.size, ppu)) {
    const float x0 = p.topLeft.x, y1 = p.topLeft.y, x1 = x0 + p.size.x, y0 = y1 - p.size.y;
    auto u8 = [](float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    if (softQuad(x0, y0, x1, y1, p.tex, {u8(p.color.r), u8(p.color.g), u8(p.color.b), u8(p.color.a)}, true)) continue;
    mPoly.clear();
    mIndices.clear();
    quad(x0, y0, x1, y1, true);
    mUv.clear();
    for (auto& q : mPoly) mUv.push_back({(q.x - x0) / (x1 - x0), (y1 - q.y) / (y1 - y0)});
    submit(p.tex, false, p.color);
  }
}

double fillSteps(const DrawItem& it) {
  const engine::Image* img = it.image;
  if (!img || img->fillMethod == engine::FillMethod::None) return 0;
  const double fill = std::clamp(img->fillAmount, 0.0f, 1.0f);
  const Affine& m = it.toPixel;
  switch (img->fillMethod) {
    case engine::FillMethod::Radial: return fill * radialSteps(it);
    case engine::FillMethod::Horizontal: return fill * len(m.a, m.b) * it.size.x;
    default: return fill * len(m.c, m.d) * it.size.y;
  }
}

}  // namespace zepo::window
