#include "backend/window/TreeRenderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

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

uint64_t itemHash(const DrawItem& it) {
  uint64_t h = 0;
  const Affine& m = it.toPixel;
  for (float f : {m.a, m.b, m.c, m.d, m.tx, m.ty, it.size.x, it.size.y}) mix(h, bits(f));
  if (it.image) {
    const auto& i = *it.image;
    mix(h, reinterpret_cast<uintptr_t>(it.image));
    mix(h, hashStr(i.sprite));
    for (float f : {i.color.r, i.color.g, i.color.b, i.color.a, i.fillAmount}) mix(h, bits(f));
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

// The pixel box of a local rectangle under m, grown by a margin for
// filtering (and, for labels, by their height: text may spill out).
SDL_Rect boundsOf(const Affine& m, float hw, float hh, float margin) {
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (Vec2 c : {Vec2{-hw, -hh}, Vec2{hw, -hh}, Vec2{hw, hh}, Vec2{-hw, hh}}) {
    const Vec2 p = m.apply(c);
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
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

void cutTo(DrawItem& it, const SDL_Rect* mask) {
  if (!mask) return;
  it.masked = true;
  it.mask = *mask;
  it.bounds = intersect(it.bounds, *mask);
  for (int v : {mask->x, mask->y, mask->w, mask->h}) mix(it.hash, static_cast<uint64_t>(static_cast<uint32_t>(v)));
}

void walk(const engine::GameObject& o, const Affine& parent, std::vector<DrawItem>& out, const SDL_Rect* mask) {
  if (!o.activeInHierarchy() || !o.isAlive()) return;
  const Affine m = parent * o.localMatrix();
  const Vec2 sz = o.size();
  if (auto* img = o.getComponent<engine::Image>(); img && img->isActiveAndEnabled() && img->color.a > 0.002f) {
    DrawItem it{img, nullptr, m, sz};
    it.hash = itemHash(it);
    it.bounds = boundsOf(m, sz.x / 2, sz.y / 2, 2);
    cutTo(it, mask);
    out.push_back(it);
  }
  if (auto* t = o.getComponent<engine::Text>(); t && t->isActiveAndEnabled() && !t->text.empty() && t->color.a > 0.002f) {
    DrawItem it{nullptr, t, m, sz};
    it.hash = itemHash(it);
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
  for (auto& c : o.children()) walk(*c, m, out, mask);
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
    : mRenderer(r), mSprites(sprites), mText(text) {}

void TreeRenderer::collect(engine::Device& d, const Letterbox& box, std::vector<DrawItem>& out) const {
  out.clear();
  const Affine base = box.worldToPixel();
  for (auto& r : d.roots()) walk(*r, base, out, nullptr);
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
  SDL_SetRenderDrawBlendMode(mRenderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(mRenderer, 0, 0, 0, 255);
  if (clip) SDL_RenderFillRect(mRenderer, clip);
  else SDL_RenderClear(mRenderer);
  // The canvas itself, in case nothing covers it.
  SDL_SetRenderDrawColor(mRenderer, 14, 22, 30, 255);
  SDL_FRect canvas{box.offX, box.offY, engine::kCanvasWidth * box.scale, engine::kCanvasHeight * box.scale};
  SDL_RenderFillRectF(mRenderer, &canvas);
  for (auto& it : items) {
    if (clip && !overlaps(it.bounds, *clip)) continue;
    if (it.bounds.w <= 0 || it.bounds.h <= 0) continue;
    if (it.masked) {
      const SDL_Rect r = clip ? intersect(it.mask, *clip) : it.mask;
      SDL_RenderSetClipRect(mRenderer, &r);
    }
    if (it.image) drawImage(it);
    else drawText(it);
    if (it.masked) SDL_RenderSetClipRect(mRenderer, clip);
  }
}

void TreeRenderer::draw(const std::vector<DrawItem>& items, const Letterbox& box) {
  mTriangles = 0;
  const long long full = static_cast<long long>(box.outW) * box.outH;
  DirtyRegion dirty;
  bool whole = !mIncremental || !mHavePrev || mPrevW != box.outW || mPrevH != box.outH;
  if (!whole) {
    for (auto& [k, p] : mPrev) p.seen = false;
    uint64_t pred = 0;
    for (auto& it : items) {
      // An item's place in the drawing order counts: what it follows.
      uint64_t h = it.hash;
      mix(h, pred);
      const uint64_t key = it.image ? reinterpret_cast<uintptr_t>(it.image) : reinterpret_cast<uintptr_t>(it.text);
      pred = key;
      auto f = mPrev.find(key);
      if (f == mPrev.end()) {
        dirty.add(it.bounds);
      } else {
        if (f->second.hash != h) {
          dirty.add(f->second.bounds);
          dirty.add(it.bounds);
        }
        f->second.seen = true;
      }
    }
    for (auto& [k, p] : mPrev)
      if (!p.seen) dirty.add(p.bounds);
    if (dirty.area() * 10 > full * 6) whole = true;
  }
  mPrev.clear();
  uint64_t pred = 0;
  for (auto& it : items) {
    uint64_t h = it.hash;
    mix(h, pred);
    const uint64_t key = it.image ? reinterpret_cast<uintptr_t>(it.image) : reinterpret_cast<uintptr_t>(it.text);
    pred = key;
    mPrev[key] = {h, it.bounds, false};
  }
  mHavePrev = true;
  mPrevW = box.outW;
  mPrevH = box.outH;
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
      mRedrawn += static_cast<long long>(c.w) * c.h;
    }
    SDL_RenderSetClipRect(mRenderer, nullptr);
  }
  mText.endFrame();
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
  mTriangles += mIndices.size() / 3;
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

void TreeRenderer::drawImage(const DrawItem& it) {
  const engine::Image& img = *it.image;
  mM = it.toPixel;
  float hw = it.size.x / 2, hh = it.size.y / 2;
  if (hw <= 0 || hh <= 0) return;
  const float sx = len(mM.a, mM.b), sy = len(mM.c, mM.d);  // pixels per local unit
  SDL_Texture* tex = nullptr;
  bool opaque = true;
  if (!img.sprite.empty()) {
    if (img.preserveAspect) {
      const float a = mSprites.aspect(img.sprite);
      if (a > 0) {
        if (hw / hh > a) hw = hh * a;
        else hh = hw / a;
      }
    }
    const SpriteLibrary::Tex* t = mSprites.get(img.sprite, 2 * hw * sx, 2 * hh * sy);
    if (!t) return;
    tex = t->tex;
    opaque = t->opaque;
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
    opaque = false;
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
    quad(x0, y0, x1, y1, tex != nullptr);
  }
  for (auto& p : mPoly) mUv.push_back(uvOf(p));
  submit(tex, opaque, img.color);
}

void TreeRenderer::drawText(const DrawItem& it) {
  mM = it.toPixel;
  const float det = std::fabs(mM.a * mM.d - mM.b * mM.c);
  const float ppu = std::sqrt(det);
  if (ppu <= 1e-6f) return;
  for (auto& p : mText.layout(*it.text, it.size, ppu)) {
    const float x0 = p.topLeft.x, y1 = p.topLeft.y, x1 = x0 + p.size.x, y0 = y1 - p.size.y;
    mPoly.clear();
    mIndices.clear();
    quad(x0, y0, x1, y1, true);
    mUv.clear();
    for (auto& q : mPoly) mUv.push_back({(q.x - x0) / (x1 - x0), (y1 - q.y) / (y1 - y0)});
    submit(p.tex, false, p.color);
  }
}

}  // namespace zepo::window
