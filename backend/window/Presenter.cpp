#include "backend/window/Presenter.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/Display.h"
#include "engine/ui/TextMeasure.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "backend/window/FileWrite.h"
#include "engine/Device.h"
#include "engine/PictureCache.h"

namespace zepo::window {

namespace {
namespace fs = std::filesystem;

fs::path runningBinary() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe;
}

bool holdsPictures(const fs::path& dir) {
  std::error_code ec;
  return fs::is_regular_file(dir / "cards" / "face.svg", ec);
}

// A binary in the build tree: "assets" beside it or a folder or two up
// (the build folder links the source's). Found at run time, so no path of
// the build machine is compiled into the programs.
std::string buildTreeAssetsDir() {
  fs::path dir = runningBinary().parent_path();
  for (int up = 0; up < 3 && !dir.empty(); ++up, dir = dir.parent_path())
    if (holdsPictures(dir / "assets")) return (dir / "assets").string();
  return {};
}
}  // namespace

std::string installedAssetsDir() {
  // <prefix>/bin/zepo beside <prefix>/share/zepo, found from the running
  // binary, so a prefix that was moved still finds its pictures.
  const fs::path exe = runningBinary();
  if (exe.empty()) return {};
  const fs::path dir = exe.parent_path().parent_path() / "share" / "zepo";
  return holdsPictures(dir) ? dir.string() : std::string();
}

PresenterPaths defaultPaths(const engine::Device& d) {
  auto& dev = const_cast<engine::Device&>(d);
  PresenterPaths p;
  const char* env = std::getenv("ZEPO_ASSETS_DIR");
  std::string fallback = env && *env ? env : installedAssetsDir();
  if (fallback.empty()) fallback = buildTreeAssetsDir();
  if (fallback.empty()) fallback = "assets";
  p.assets = dev.settings().get("assets-dir", fallback);
  // No folder: the fonts are found through fontconfig.
  p.fonts = dev.settings().get("font-dir", "");
  return p;
}

Presenter::~Presenter() { mDevice.context<engine::TextMeasure>() = {}; }

Presenter::Presenter(SDL_Renderer* r, engine::Device& d, const PresenterPaths& paths)
    : mRenderer(r), mDevice(d), mSprites(r, paths.assets), mText(r, paths.fonts), mTree(r, mSprites, mText) {
#ifdef __GLIBC__
  // Pictures (a card or a label and up): each in a mapping of its own,
  // given back when it goes. Left to itself the allocator raises this bar
  // once a first big block is freed and keeps later ones in its heap, where
  // what they leave is held as holes.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
  mSprites.setLog(&d.log());
  d.log().debug("pictures: " + paths.assets);
  // Downloaded pictures (profile pictures) come before the app's own.
  mSprites.setPictureLookup([&d](const std::string& name, PictureView& out) {
    const Picture* p = d.context<PictureCache>().find(name);
    if (!p || p->width <= 0 || p->height <= 0) return false;
    out = {p->width, p->height, p->rgba.data()};
    return true;
  });
  mText.setLog(&d.log());
  // Game code sizes scrolled text by the font it is drawn with.
  d.context<engine::TextMeasure>().height = [this](const engine::Text& t, float width) {
    const float ppu = mDevice.context<engine::DisplayInfo>().pixelsPerCanvasUnit;
    float h = 0;
    mText.layout(t, {width, 1}, ppu > 0 ? ppu : 1.0f, &h);
    return h;
  };
  d.context<engine::TextMeasure>().width = [this](const engine::Text& t) {
    const float ppu = mDevice.context<engine::DisplayInfo>().pixelsPerCanvasUnit;
    float h = 0;
    float lo = 0, hi = 0;
    bool any = false;
    // Laid out wider than any line, so nothing wraps.
    for (const auto& p : mText.layout(t, {1e6f, 1}, ppu > 0 ? ppu : 1.0f, &h)) {
      lo = any ? std::min(lo, p.topLeft.x) : p.topLeft.x;
      hi = any ? std::max(hi, p.topLeft.x + p.size.x) : p.topLeft.x + p.size.x;
      any = true;
    }
    return hi - lo;
  };
  if (!mText.fontsLoaded())
    d.log().debug("text: fonts not found " + (paths.fonts.empty() ? std::string("through fontconfig") : "in " + paths.fonts));
  // The software renderer keeps its pixels between frames, so only what
  // changed is drawn again; a GPU redraws everything cheaply.
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(r, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE)) {
    mTree.setIncremental(true);
    mTree.setSoftware(true);
  }
}

Letterbox Presenter::letterbox() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(mRenderer, &w, &h);
  return Letterbox::fit(w, h);
}

bool Presenter::prepare() {
  mBox = letterbox();
  mTree.collect(mDevice, mBox, mItems);
  mPrepared = true;
  return !mEverDrawn || mTree.pending() || TreeRenderer::signature(mItems, mBox) != mDrawn;
}

void Presenter::draw() {
  if (!mPrepared) prepare();
  mTree.draw(mItems, mBox);
  if (const std::string& screen = mDevice.screens().current(); screen != mScreen) {
    mScreen = screen;
    mTrimIn = 60;
  }
#ifdef __GLIBC__
  if (mTrimIn >= 0 && mTrimIn-- == 0) malloc_trim(0);
#endif
  mDrawn = TreeRenderer::signature(mItems, mBox);
  mEverDrawn = true;
  mPrepared = false;
}

SDL_Surface* Presenter::readPixels() const {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(mRenderer, &w, &h);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  if (SDL_RenderReadPixels(mRenderer, nullptr, SDL_PIXELFORMAT_ARGB8888, s->pixels, s->pitch) != 0) {
    SDL_FreeSurface(s);
    return nullptr;
  }
  return s;
}

namespace {

// An SDL stream that appends to a string, so the PNG is made in memory and
// written (and its write checked) in one go.
size_t appendTo(SDL_RWops* rw, const void* data, size_t size, size_t n) {
  static_cast<std::string*>(rw->hidden.unknown.data1)->append(static_cast<const char*>(data), size * n);
  return n;
}
int closeStream(SDL_RWops* rw) {
  SDL_FreeRW(rw);
  return 0;
}
Sint64 noSize(SDL_RWops*) { return -1; }
Sint64 noSeek(SDL_RWops*, Sint64, int) { return -1; }
size_t noRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

}  // namespace

bool savePng(SDL_Surface* s, const std::string& path, std::string& err) {
  if (!s) {
    err = "no frame to save";
    return false;
  }
  std::string png;
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) {
    err = std::string("cannot encode the frame: ") + SDL_GetError();
    return false;
  }
  // SDL leaves the rest of a new stream unset.
  rw->type = SDL_RWOPS_UNKNOWN;
  rw->size = noSize;
  rw->seek = noSeek;
  rw->read = noRead;
  rw->write = appendTo;
  rw->close = closeStream;
  rw->hidden.unknown.data1 = &png;
  if (IMG_SavePNG_RW(s, rw, /*freedst=*/1) != 0) {
    err = std::string("cannot encode the frame: ") + IMG_GetError();
    return false;
  }
  return writeWholeFile(path, png, err);
}

}  // namespace zepo::window
