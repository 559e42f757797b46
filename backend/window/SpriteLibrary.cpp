#include "backend/window/SpriteLibrary.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <fstream>
#include <sstream>
#include <atomic>
#include <mutex>
#include <thread>

#include "backend/window/PixelRows.h"
#include "backend/window/SoftTarget.h"
#include "engine/Log.h"

namespace zepo::window {

namespace {

// Sizes of one picture kept at once: the resting size, and a few for
// scale animations.
constexpr size_t kSizesKept = 6;
// Frames a texture stays unused before it goes (about two seconds).
constexpr uint64_t kUnusedFrames = 120;
// Texture bytes past which unused ones go at the end of a frame: a screen
// in use needs less; more would keep the last screen's dialogs (several
// megabytes a panel) well into the next.
constexpr size_t kTextureBudget = 4u << 20;

size_t bytesOf(const SpriteLibrary::Tex& t) { return static_cast<size_t>(t.w) * static_cast<size_t>(t.h) * 4; }

bool readFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

bool fileExists(const std::string& path) { return std::ifstream(path).good(); }

// The value of attribute `name` inside the tag text `tag`.
bool attr(const std::string& tag, const std::string& name, std::string& out) {
  size_t pos = 0;
  while ((pos = tag.find(name, pos)) != std::string::npos) {
    const bool boundary = pos == 0 || std::isspace(static_cast<unsigned char>(tag[pos - 1]));
    size_t p = pos + name.size();
    while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
    if (boundary && p < tag.size() && tag[p] == '=') {
      ++p;
      while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
      if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
        const char q = tag[p];
        const size_t end = tag.find(q, p + 1);
        if (end == std::string::npos) return false;
        out = tag.substr(p + 1, end - p - 1);
        return true;
      }
    }
    pos += name.size();
  }
  return false;
}

SDL_Surface* rasteriseSvg(const std::string& svg, int w, int h) {
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, w, h) : nullptr;
  if (rw) SDL_RWclose(rw);
  return s;
}

// The document with its root element's size and view box replaced.
std::string withView(const std::string& svg, size_t rootStart, size_t rootEnd, int w, int h, float vx, float vy,
                     float vw, float vh) {
  std::string tag = svg.substr(rootStart, rootEnd - rootStart);
  for (const char* name : {"width", "height", "viewBox"}) {
    std::string value;
    if (!attr(tag, name, value)) continue;
    const size_t at = tag.find(std::string(name) + "=");
    const size_t q = at == std::string::npos ? at : tag.find_first_of("\"'", at);
    const size_t end = q == std::string::npos ? q : tag.find(tag[q], q + 1);
    if (end != std::string::npos) tag.erase(at, end + 1 - at);
  }
  char view[200];
  std::snprintf(view, sizeof view, " width=\"%d\" height=\"%d\" viewBox=\"%.6f %.6f %.6f %.6f\"", w, h, vx, vy, vw, vh);
  return svg.substr(0, rootStart) + tag + view + svg.substr(rootEnd);
}

const uint32_t* rowOf(const SDL_Surface* s, int y) {
  return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * static_cast<size_t>(s->pitch));
}

// Every pixel of `s` (ARGB8888) is white, or unseen (alpha 0).
bool whiteAll(const SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    const uint32_t* row = rowOf(s, y);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] & 0xffffff) != 0xffffff && (row[x] >> 24) != 0) return false;
  }
  return true;
}

// Every pixel of `s` (ARGB8888) is opaque.
bool opaqueAll(const SDL_Surface* s) {
  for (int y = 0; y < s->h; ++y) {
    const uint32_t* row = rowOf(s, y);
    for (int x = 0; x < s->w; ++x)
      if ((row[x] >> 24) != 0xff) return false;
  }
  return true;
}

void alphaOf(const uint32_t* row, int w, uint8_t* out) {
  for (int x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(row[x] >> 24);
}

unsigned stripWorkers() { return std::min(4u, std::max(1u, std::thread::hardware_concurrency())); }

// The size of the picture with its longer side `side`, and whether making
// it in strips pays.
bool worthStrips(float natW, float natH, int side, int& w, int& h) {
  const float scale = static_cast<float>(side) / std::max(natW, natH);
  w = static_cast<int>(natW * scale + 0.5f);
  h = static_cast<int>(natH * scale + 0.5f);
  return stripWorkers() >= 2 && static_cast<long long>(w) * h >= (512 << 10) && h >= 64;
}

// Copies `strip` (ARGB8888, as wide as `out`) into `out` from row `top`.
bool copyRows(SDL_Surface* strip, SDL_Surface* out, int top) {
  if (strip->w != out->w || top < 0 || top + strip->h > out->h) return false;
  for (int y = 0; y < strip->h; ++y)
    std::memcpy(static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(top + y) * static_cast<size_t>(out->pitch),
                static_cast<const uint8_t*>(strip->pixels) + static_cast<size_t>(y) * static_cast<size_t>(strip->pitch),
                static_cast<size_t>(strip->w) * 4);
  return true;
}

}  // namespace

namespace {

// `s` as ARGB8888: red and blue swapped where it lies when it is the
// rasteriser's RGBA (no second copy of a strip), else converted. A new
// surface either way; `s` stays the caller's (and must outlive it).
SDL_Surface* inPlaceArgb(SDL_Surface* s) {
  if (s->format->format != SDL_PIXELFORMAT_ABGR8888 || SDL_MUSTLOCK(s))
    return SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  for (int y = 0; y < s->h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      const uint32_t p = row[x];
      row[x] = (p & 0xff00ff00u) | (p & 0xffu) << 16 | (p >> 16 & 0xffu);
    }
  }
  return SDL_CreateRGBSurfaceWithFormatFrom(s->pixels, s->w, s->h, 32, s->pitch, SDL_PIXELFORMAT_ARGB8888);
}

}  // namespace

bool rasteriseInStrips(const std::string& svg, float natW, float natH, int side, const StripSink& sink, int* outW,
                       int* outH) {
  // Large pictures (a full-screen backdrop) are made in horizontal strips on
  // several cores: one alone would hold up the first frame.
  const unsigned cores = stripWorkers();
  int w = 0, h = 0;
  if (!worthStrips(natW, natH, side, w, h)) return false;
  const size_t start = svg.find("<svg");
  const size_t end = start == std::string::npos ? start : svg.find('>', start);
  if (end == std::string::npos) return false;
  // The view box the picture is drawn from (its size when there is none).
  float vx = 0, vy = 0, vw = natW, vh = natH;
  std::string vb;
  if (attr(svg.substr(start, end - start), "viewBox", vb)) {
    for (char& c : vb)
      if (c == ',') c = ' ';
    std::istringstream in(vb);
    if (!(in >> vx >> vy >> vw >> vh) || vw <= 0 || vh <= 0) return false;
  }
  if (outW) *outW = w;
  if (outH) *outH = h;
  // Eight times as many strips as workers, each handed on and let go as
  // soon as it is made: the strips alive at once come to an eighth of the
  // picture, not all of it.
  const unsigned count = cores * 8;
  std::vector<int> tops(count + 1);
  for (unsigned i = 0; i <= count; ++i) tops[i] = static_cast<int>(static_cast<long long>(h) * i / count);
  std::atomic<unsigned> next{0};
  std::atomic<bool> ok{true};
  std::mutex handing;
  std::vector<std::thread> workers;
  for (unsigned k = 0; k < cores; ++k)
    workers.emplace_back([&] {
      for (unsigned i; ok && (i = next++) < count;) {
        const int sh = tops[i + 1] - tops[i];
        const std::string doc = withView(svg, start, end, w, sh, vx, vy + vh * static_cast<float>(tops[i]) / static_cast<float>(h),
                                         vw, vh * static_cast<float>(sh) / static_cast<float>(h));
        SDL_Surface* s = rasteriseSvg(doc, w, sh);
        SDL_Surface* argb = s && s->format->format != SDL_PIXELFORMAT_ARGB8888 ? inPlaceArgb(s) : s;
        if (!argb || argb->w != w || argb->h != sh) {
          ok = false;
        } else {
          std::lock_guard<std::mutex> lock(handing);
          if (ok && !sink(argb, tops[i])) ok = false;
        }
        if (argb && argb != s) SDL_FreeSurface(argb);
        if (s) SDL_FreeSurface(s);
      }
    });
  for (auto& t : workers) t.join();
#ifdef __GLIBC__
  // Each worker parsed and drew in a malloc arena of its own, which keeps
  // what was freed there (several megabytes) unless it is given back.
  malloc_trim(0);
#endif
  return ok;
}

SDL_Surface* rasteriseInStrips(const std::string& svg, float natW, float natH, int side) {
  SDL_Surface* out = nullptr;
  int w = 0, h = 0;
  const bool ok = rasteriseInStrips(
      svg, natW, natH, side,
      [&](SDL_Surface* strip, int top) {
        if (!out) out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        return out && copyRows(strip, out, top);
      },
      &w, &h);
  if (!ok && out) {
    SDL_FreeSurface(out);
    out = nullptr;
  }
  return out;
}

bool svgNaturalSize(const std::string& svg, float& w, float& h) {
  const size_t start = svg.find("<svg");
  if (start == std::string::npos) return false;
  const size_t end = svg.find('>', start);
  if (end == std::string::npos) return false;
  const std::string tag = svg.substr(start, end - start);
  std::string ws, hs, vb;
  if (attr(tag, "width", ws) && attr(tag, "height", hs)) {
    w = std::strtof(ws.c_str(), nullptr);
    h = std::strtof(hs.c_str(), nullptr);
    if (w > 0 && h > 0) return true;
  }
  if (attr(tag, "viewBox", vb)) {
    std::istringstream in(vb);
    float x = 0, y = 0;
    char sep;
    in >> x;
    if (in.peek() == ',') in >> sep;
    in >> y;
    if (in.peek() == ',') in >> sep;
    in >> w;
    if (in.peek() == ',') in >> sep;
    in >> h;
    return w > 0 && h > 0;
  }
  return false;
}

SpriteLibrary::SpriteLibrary(SDL_Renderer* r, std::string dir) : mRenderer(r), mDir(std::move(dir)) {}

void SpriteLibrary::keep(const std::string& name) {
  auto it = name.empty() ? mEntries.end() : mEntries.find(name);
  if (it != mEntries.end()) it->second.pixelsUse = mFrame;
}

void SpriteLibrary::endFrame() {
  // Over the budget, what this frame did not draw goes at once; else what
  // went unused a while.
  const bool over = mBytes > kTextureBudget;
  const uint64_t frame = mFrame++;
  if (!over && mFrame % 30 != 0) return;
  dropUnused(frame, over ? 0 : kUnusedFrames);
}

void SpriteLibrary::dropUnused(uint64_t frame, uint64_t keep) {
  for (auto& [name, e] : mEntries) {
    for (auto it = e.sizes.begin(); it != e.sizes.end();) {
      // Pictures in memory and PNGs are made once; only SVG sizes go.
      if (e.kind == Kind::Svg && frame - it->second.lastUse > keep) {
        if (it->second.tex) SDL_DestroyTexture(it->second.tex);
        mBytes -= bytesOf(it->second);
        it = e.sizes.erase(it);
      } else {
        ++it;
      }
    }
    if (!e.pixels.empty() && frame - e.pixelsUse > kUnusedFrames) {
      for (auto& k : e.pixels)
        if (k.surface) SDL_FreeSurface(k.surface);
      e.pixels.clear();
    }
  }
}

SpriteLibrary::~SpriteLibrary() {
  for (auto& [name, e] : mEntries) release(e);
}

void SpriteLibrary::release(Entry& e) {
  for (auto& [b, t] : e.sizes) {
    if (t.tex) SDL_DestroyTexture(t.tex);
    if (b > 0 && t.tex) mBytes -= bytesOf(t);
  }
  e.sizes.clear();
  for (auto& k : e.pixels)
    if (k.surface) SDL_FreeSurface(k.surface);
  e.pixels.clear();
}

bool SpriteLibrary::validName(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  size_t partStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '/') {
      const std::string part = name.substr(partStart, i - partStart);
      if (part.empty() || part == "." || part == "..") return false;
      partStart = i + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == ' ' || c == '(' || c == ')')) return false;
  }
  return true;
}

int SpriteLibrary::bucketFor(float px) {
  // 16 * sqrt(2)^k, the first that covers px; at most 4096.
  float b = 16;
  while (b < px && b < 4096) b *= 1.41421356f;
  return static_cast<int>(std::ceil(std::min(b, 4096.0f)));
}

size_t SpriteLibrary::textureCount() const {
  size_t n = 0;
  for (auto& [name, e] : mEntries) n += e.sizes.size();
  return n;
}

SpriteLibrary::Entry& SpriteLibrary::resolve(const std::string& name) {
  Entry& e = mEntries[name];
  if (e.kind != Kind::Unknown) return e;
  e.kind = Kind::Missing;
  if (!validName(name)) {
    if (mLog) mLog->debug("sprite: bad name " + name);
    return e;
  }
  const std::string base = mDir + "/" + name;
  if (readFile(base + ".svg", e.svg)) {
    if (svgNaturalSize(e.svg, e.natW, e.natH)) {
      e.kind = Kind::Svg;
      e.path = base + ".svg";
    } else if (mLog) {
      mLog->debug("sprite: no size in " + base + ".svg");
    }
  } else if (fileExists(base + ".png")) {
    e.kind = Kind::Png;
    e.path = base + ".png";
  }
  if (e.kind == Kind::Missing && mLog) mLog->debug("sprite not found: " + name);
  return e;
}

// How far in from the border pixels may let what is under them show.
static int solidInsetOf(const uint8_t* pixels, int pitch, int w, int h) {
  int inset = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch));
    const int edgeY = std::min(y + 1, h - y);
    for (int x = 0; x < w; ++x)
      if ((row[x] >> 24) != 0xff) inset = std::max(inset, std::min({x + 1, w - x, edgeY}));
  }
  return inset;
}

SpriteLibrary::Tex SpriteLibrary::textureInStrips(const Entry& e, int side) {
  // A big picture goes straight into its texture, strip by strip, without
  // a whole copy of it on the way.
  Tex t;
  int w = 0, h = 0;
  if (!worthStrips(e.natW, e.natH, side, w, h)) return t;
  SDL_Texture* tex = SDL_CreateTexture(mRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
  void* px = nullptr;
  int pitch = 0;
  if (!tex || SDL_LockTexture(tex, nullptr, &px, &pitch) != 0) {
    if (tex) SDL_DestroyTexture(tex);
    return t;
  }
  int sw = 0, sh = 0;
  const bool ok = rasteriseInStrips(
      e.svg, e.natW, e.natH, side,
      [&](SDL_Surface* strip, int top) {
        if (strip->w != w || top < 0 || top + strip->h > h) return false;
        for (int y = 0; y < strip->h; ++y)
          std::memcpy(static_cast<uint8_t*>(px) + static_cast<size_t>(top + y) * static_cast<size_t>(pitch),
                      rowOf(strip, y), static_cast<size_t>(w) * 4);
        return true;
      },
      &sw, &sh);
  if (!ok || sw != w || sh != h) {
    SDL_UnlockTexture(tex);
    SDL_DestroyTexture(tex);
    return t;
  }
  const int inset = solidInsetOf(static_cast<const uint8_t*>(px), pitch, w, h);
  SDL_UnlockTexture(tex);
  SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
  t.tex = tex;
  t.w = w;
  t.h = h;
  t.opaque = inset == 0;
  t.solidInset = inset;
  return t;
}

SpriteLibrary::Tex SpriteLibrary::upload(SDL_Surface* s) {
  Tex t;
  if (!s) return t;
  // Made in the right form already: no copy on the way to the texture.
  SDL_Surface* conv = s->format->format == SDL_PIXELFORMAT_ARGB8888 ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  if (conv != s) SDL_FreeSurface(s);
  if (!conv) return t;
  SDL_LockSurface(conv);
  const int inset = solidInsetOf(static_cast<const uint8_t*>(conv->pixels), conv->pitch, conv->w, conv->h);
  SDL_UnlockSurface(conv);
  t.tex = readableTexture(mRenderer, conv);
  t.w = conv->w;
  t.h = conv->h;
  t.opaque = inset == 0;
  t.solidInset = inset;
  SDL_FreeSurface(conv);
  if (t.tex) SDL_SetTextureBlendMode(t.tex, SDL_BLENDMODE_BLEND);
  return t;
}

bool SpriteLibrary::exists(const std::string& name) {
  if (mPictures) {
    PictureView v;
    if (mPictures(name, v) && v.rgba && v.w > 0 && v.h > 0) return true;
  }
  return resolve(name).kind != Kind::Missing;
}

float SpriteLibrary::aspect(const std::string& name) {
  if (mPictures) {
    PictureView v;
    if (mPictures(name, v) && v.rgba && v.w > 0 && v.h > 0) return static_cast<float>(v.w) / static_cast<float>(v.h);
  }
  Entry& e = resolve(name);
  if (e.kind == Kind::Svg) return e.natW / e.natH;
  if (e.kind == Kind::Png) {
    const Tex* t = get(name, 0, 0);
    if (t && t->h > 0) return static_cast<float>(t->w) / static_cast<float>(t->h);
  }
  return 0;
}

int SpriteLibrary::svgSide(const Entry& e, float pixelW, float pixelH) {
  // The longer side of the texture that covers the drawn size.
  const float cover = std::max(std::fabs(pixelW) / e.natW, std::fabs(pixelH) / e.natH);
  const float want = std::max(e.natW, e.natH) * cover;
  return static_cast<int>(std::ceil(std::min(want, 8192.0f)));
}

SDL_Surface* SpriteLibrary::rasterise(const Entry& e, int side) {
  if (SDL_Surface* s = rasteriseInStrips(e.svg, e.natW, e.natH, side)) return s;
  return rasteriseSvg(e.svg, side, side);
}

SDL_Surface* SpriteLibrary::makePixels(Entry& e, int side, const PictureView* inMemory) {
  SDL_Surface* s = nullptr;
  if (inMemory) s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(inMemory->rgba), inMemory->w, inMemory->h,
                                                       32, inMemory->w * 4, SDL_PIXELFORMAT_RGBA32);
  else if (e.kind == Kind::Png) s = IMG_Load(e.path.c_str());
  else if (e.kind == Kind::Svg) s = rasterise(e, side);
  if (!s) return nullptr;
  // Made in the right form already: no second copy (a backdrop's is 8 MB).
  if (s->format->format == SDL_PIXELFORMAT_ARGB8888 && !(s->flags & SDL_PREALLOC)) return s;
  SDL_Surface* conv = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  return conv;
}

void SpriteLibrary::keepPixels(Entry& e, Entry::Kept k) {
  // Looked at once, as it is kept: a backdrop laid every frame asks.
  k.opaque = k.surface != nullptr || !k.rgb.empty();
  for (int y = 0; k.surface && y < k.surface->h && k.opaque; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(k.surface->pixels) + y * k.surface->pitch);
    for (int x = 0; x < k.surface->w; ++x)
      if ((row[x] >> 24) != 0xff) {
        k.opaque = false;
        break;
      }
  }
  // Three sizes each: a card's symbol is drawn large and in two corners.
  if (e.pixels.size() >= 3) {
    if (e.pixels.front().surface) SDL_FreeSurface(e.pixels.front().surface);
    e.pixels.erase(e.pixels.begin());
  }
  e.pixels.push_back(std::move(k));
}

void SpriteLibrary::releasePixels(const std::string& name) {
  auto it = mEntries.find(name);
  if (it == mEntries.end()) return;
  for (auto& k : it->second.pixels)
    if (k.surface) SDL_FreeSurface(k.surface);
  it->second.pixels.clear();
}

SpriteLibrary::PixelsKey SpriteLibrary::pixelsKey(const std::string& name, float pixelW, float pixelH, PictureView& v) {
  PixelsKey k;
  k.inMemory = mPictures && mPictures(name, v) && v.rgba && v.w > 0 && v.h > 0;
  k.entry = k.inMemory ? &mEntries[name] : &resolve(name);
  k.side = !k.inMemory && k.entry->kind == Kind::Svg ? svgSide(*k.entry, pixelW, pixelH) : 0;
  k.of = k.inMemory ? v.rgba : nullptr;
  k.entry->pixelsUse = mFrame;
  return k;
}

SDL_Surface* SpriteLibrary::pixels(const std::string& name, float pixelW, float pixelH, bool mayStandIn, bool* standIn) {
  PictureView v;
  const PixelsKey key = pixelsKey(name, pixelW, pixelH, v);
  Entry& e = *key.entry;
  const bool inMemory = key.inMemory;
  const int side = key.side;
  const uint8_t* of = key.of;
  for (auto& k : e.pixels)
    if (k.surface && k.side == side && k.of == of) return k.surface;
  // While scaled, the last size made stands in (it is resampled anyway).
  if (mayStandIn && !e.pixels.empty() && e.pixels.back().surface && e.pixels.back().of == of) {
    if (standIn) *standIn = true;
    return e.pixels.back().surface;
  }
  SDL_Surface* conv = makePixels(e, side, inMemory ? &v : nullptr);
  if (!conv) return nullptr;
  keepPixels(e, {conv, side, of, {}, conv->w, conv->h});
  return conv;
}

bool SpriteLibrary::layerPixels(const std::string& name, float pixelW, float pixelH, LayerPixels& out) {
  PictureView v;
  const PixelsKey key = pixelsKey(name, pixelW, pixelH, v);
  Entry& e = *key.entry;
  const bool inMemory = key.inMemory;
  const int side = key.side;
  const uint8_t* of = key.of;
  auto give = [&](const Entry::Kept& k) {
    out = {k.surface, k.alpha.empty() ? nullptr : k.alpha.data(), k.w, k.h, k.w, k.opaque,
           k.rgb.empty() ? nullptr : k.rgb.data(), k.w * 3};
    return true;
  };
  for (auto& k : e.pixels)
    if (k.side == side && k.of == of) return give(k);
  if (!inMemory && e.kind == Kind::Svg) {
    // A big picture strip by strip, in the least it needs from the start,
    // never whole at four bytes a pixel beside it: a white one (a
    // full-screen tint) as its alpha, an opaque one (a backdrop) as its
    // colours; the first strip that fits neither turns what was kept so
    // far into full pixels.
    Entry::Kept k{nullptr, side, nullptr, {}, 0, 0};
    std::vector<std::pair<int, int>> done;  // strips kept so far: top, rows
    bool doneOpaque = true;  // so are the white strips kept so far
    auto sink = [&](SDL_Surface* strip, int top) {
      const size_t w = static_cast<size_t>(k.w);
      if (!k.surface) {
        const bool opaque = opaqueAll(strip);
        if (k.rgb.empty() && whiteAll(strip)) {
          if (k.alpha.empty()) k.alpha.resize(w * static_cast<size_t>(k.h));
          for (int y = 0; y < strip->h; ++y) alphaOf(rowOf(strip, y), strip->w, k.alpha.data() + (top + y) * w);
          doneOpaque = doneOpaque && opaque;
          done.emplace_back(top, strip->h);
          return true;
        }
        if (opaque && doneOpaque) {
          if (k.rgb.empty()) {
            k.rgb.resize(w * 3 * static_cast<size_t>(k.h));
            for (auto [t, rows] : done) std::memset(k.rgb.data() + t * w * 3, 0xff, rows * w * 3);
            std::vector<uint8_t>().swap(k.alpha);
          }
          for (int y = 0; y < strip->h; ++y) narrowRow(k.rgb.data() + (top + y) * w * 3, rowOf(strip, y), strip->w);
          done.emplace_back(top, strip->h);
          return true;
        }
        k.surface = SDL_CreateRGBSurfaceWithFormat(0, k.w, k.h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!k.surface) return false;
        for (auto [t, rows] : done)
          for (int y = t; y < t + rows; ++y) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(k.surface->pixels) + y * k.surface->pitch);
            if (!k.rgb.empty()) {
              widenRow(out, k.rgb.data() + y * w * 3, k.w);
              continue;
            }
            const uint8_t* a = k.alpha.data() + y * w;
            for (int x = 0; x < k.w; ++x) out[x] = uint32_t{a[x]} << 24 | 0xffffffu;
          }
        std::vector<uint8_t>().swap(k.alpha);
        std::vector<uint8_t>().swap(k.rgb);
      }
      return copyRows(strip, k.surface, top);
    };
    if (rasteriseInStrips(e.svg, e.natW, e.natH, side, sink, &k.w, &k.h)) {
      keepPixels(e, std::move(k));
      return give(e.pixels.back());
    }
    if (k.surface) SDL_FreeSurface(k.surface);
  }
  SDL_Surface* s = makePixels(e, side, inMemory ? &v : nullptr);
  if (!s) return false;
  const bool white = whiteAll(s);
  const bool opaque = !white && opaqueAll(s);
  Entry::Kept k{white || opaque ? nullptr : s, side, of, {}, s->w, s->h};
  const size_t w = static_cast<size_t>(s->w);
  if (white) {
    // A quarter of the memory; the colour comes from the layer's tint.
    k.alpha.resize(w * static_cast<size_t>(s->h));
    for (int y = 0; y < s->h; ++y) alphaOf(rowOf(s, y), s->w, k.alpha.data() + y * w);
  } else if (opaque) {
    // Three quarters: the alpha is known.
    k.rgb.resize(w * 3 * static_cast<size_t>(s->h));
    for (int y = 0; y < s->h; ++y) narrowRow(k.rgb.data() + y * w * 3, rowOf(s, y), s->w);
  }
  if (!k.surface) SDL_FreeSurface(s);
  keepPixels(e, std::move(k));
  return give(e.pixels.back());
}

const SpriteLibrary::Tex* SpriteLibrary::get(const std::string& name, float pixelW, float pixelH, bool mayStandIn,
                                             bool* standIn) {
  // Pictures in memory come first: they replace a file of the same name.
  if (mPictures) {
    PictureView v;
    if (mPictures(name, v) && v.rgba && v.w > 0 && v.h > 0) {
      Entry& e = mEntries[name];
      if (e.kind != Kind::Picture || e.picPixels != v.rgba || e.picW != v.w || e.picH != v.h) {
        release(e);
        e.kind = Kind::Picture;
        e.picPixels = v.rgba;
        e.picW = v.w;
        e.picH = v.h;
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(v.rgba), v.w, v.h, 32, v.w * 4,
                                                            SDL_PIXELFORMAT_RGBA32);
        SDL_Surface* copy = s ? SDL_DuplicateSurface(s) : nullptr;
        if (s) SDL_FreeSurface(s);
        e.sizes.push_back({0, upload(copy)});
      }
      return e.sizes.empty() || !e.sizes[0].second.tex ? nullptr : &e.sizes[0].second;
    }
    auto it = mEntries.find(name);
    if (it != mEntries.end() && it->second.kind == Kind::Picture) {
      // The picture is gone from memory: look for a file again.
      release(it->second);
      mEntries.erase(it);
    }
  }
  Entry& e = resolve(name);
  switch (e.kind) {
    case Kind::Missing:
    case Kind::Unknown:
    case Kind::Picture: return nullptr;
    case Kind::Png:
      if (e.sizes.empty()) e.sizes.push_back({0, upload(IMG_Load(e.path.c_str()))});
      return e.sizes[0].second.tex ? &e.sizes[0].second : nullptr;
    case Kind::Svg: break;
  }
  // Pictures are made at exactly the drawn size, so drawing one is a plain
  // copy (far cheaper than a scaled one in software, and exact when
  // clipped); the last few sizes are kept for scale animations.
  const int bucket = svgSide(e, pixelW, pixelH);
  for (auto& [b, t] : e.sizes)
    if (b == bucket && t.tex) {
      t.lastUse = mFrame;
      return &t;
    }
  // While the picture is being scaled, another size drawn scaled stands
  // in: making each step's size would cost more than drawing it. One much
  // smaller would show its pixels as blocks (a badge growing from nothing),
  // so it serves only down to three quarters of the size drawn.
  if (mayStandIn) {
    const Tex* near = nullptr;
    int nearSide = 0;
    for (auto& [b, t] : e.sizes) {
      if (b < bucket && 4 * b < 3 * bucket) continue;
      // The smallest that is larger, else the largest.
      const bool better = !near || (b >= bucket ? (nearSide < bucket || b < nearSide) : (nearSide < bucket && b > nearSide));
      if (b > 0 && t.tex && better) {
        near = &t;
        nearSide = b;
      }
    }
    if (near) {
      const_cast<Tex*>(near)->lastUse = mFrame;
      if (standIn) *standIn = true;
      return near;
    }
  }
  // A few sizes are kept; the one drawn longest ago makes room.
  if (e.sizes.size() >= kSizesKept) {
    auto old = std::min_element(e.sizes.begin(), e.sizes.end(),
                                [](auto& a, auto& b) { return a.second.lastUse < b.second.lastUse; });
    if (old->second.tex) SDL_DestroyTexture(old->second.tex);
    if (old->first > 0) mBytes -= bytesOf(old->second);
    e.sizes.erase(old);
  }
  // Over the budget, what went undrawn in the last frame makes room first;
  // not what this frame has yet to ask for again.
  if (mBytes + static_cast<size_t>(bucket) * static_cast<size_t>(bucket) * 4 > kTextureBudget && mFrame > 0)
    dropUnused(mFrame, 1);
  Tex t = textureInStrips(e, bucket);
  if (!t.tex) t = upload(rasterise(e, bucket));
  t.lastUse = mFrame;
  if (t.tex) mBytes += bytesOf(t);
  if (!t.tex) {
    if (mLog) mLog->debug("sprite: cannot render " + e.path);
    return nullptr;
  }
  e.sizes.push_back({bucket, t});
  return &e.sizes.back().second;
}

}  // namespace zepo::window
