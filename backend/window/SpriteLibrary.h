#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace engine {
class DebugLog;
}

namespace zepo::window {

// Pixels held in memory under a sprite name (pictures downloaded at run
// time). RGBA, 8 bits a channel, rows top to bottom.
struct PictureView {
  int w = 0, h = 0;
  const uint8_t* rgba = nullptr;
};
// Finds a named picture in memory; false when there is none.
using PictureLookup = std::function<bool(const std::string& name, PictureView& out)>;

// Sprite names -> textures. A name "a/b" is the picture in memory of that
// name, else the file a/b.svg or a/b.png under the assets folder. SVGs are
// rasterised at about the size they are drawn, in steps of sqrt(2), so they
// stay sharp in any window and on HiDPI screens.
class SpriteLibrary {
 public:
  struct Tex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    bool opaque = false;
    // Pixels from the border inwards that may be less than opaque: inside
    // this margin the picture covers what is under it.
    int solidInset = 0;
    uint64_t lastUse = 0;  // the frame it was last asked for
  };

  SpriteLibrary(SDL_Renderer* r, std::string assetsDir);
  ~SpriteLibrary();
  SpriteLibrary(const SpriteLibrary&) = delete;
  SpriteLibrary& operator=(const SpriteLibrary&) = delete;

  void setLog(engine::DebugLog* log) { mLog = log; }
  void setPictureLookup(PictureLookup f) { mPictures = std::move(f); }
  const std::string& assetsDir() const { return mDir; }

  // The texture for `name`, to be drawn about pixelW x pixelH; null when
  // there is no such picture (logged once per name). With `mayStandIn` (the
  // picture is being scaled), a texture of another size may be given for
  // now, and `standIn` is set.
  const Tex* get(const std::string& name, float pixelW, float pixelH, bool mayStandIn = false,
                 bool* standIn = nullptr);
  // The picture is still in use through pixels(): they are kept.
  void keep(const std::string& name);
  // Counts frames; textures not drawn for a while (a screen left behind)
  // are let go.
  void endFrame();
  // The picture as an ARGB8888 surface at the size get() would make its
  // texture; the library keeps the last three of each picture. Null when
  // there is none.
  // With `mayStandIn`, another size made before may be given (and
  // `standIn` set), as for get().
  SDL_Surface* pixels(const std::string& name, float pixelW, float pixelH, bool mayStandIn = false,
                      bool* standIn = nullptr);
  // The pixels of a layer composited by the CPU (a backdrop), at the size
  // pixels() would make them: a picture that is white all over (a tint's
  // shape) comes as its alpha alone, one byte a pixel; one that is opaque
  // all over as its colours alone, three bytes a pixel (see widenRow); in
  // both `argb` is null. Any other as ARGB8888 `argb`. Kept as pixels()
  // keeps its own.
  struct LayerPixels {
    SDL_Surface* argb = nullptr;
    const uint8_t* alpha = nullptr;
    int w = 0, h = 0, alphaPitch = 0;
    bool opaque = false;  // every pixel is: what lies under it never shows
    const uint8_t* rgb = nullptr;
    int rgbPitch = 0;
  };
  bool layerPixels(const std::string& name, float pixelW, float pixelH, LayerPixels& out);
  // The pixels kept for `name` go now (a layer that is gone).
  void releasePixels(const std::string& name);
  // Width / height of the picture; 0 when unknown.
  float aspect(const std::string& name);
  bool exists(const std::string& name);
  size_t textureCount() const;

  // A valid name: letters, digits, '_', '-', '.', ' ', '(' and ')' in
  // parts separated by '/', no empty part and no "..".
  static bool validName(const std::string& name);
  // The size an SVG is rasterised at for a drawn size of `px` pixels.
  static int bucketFor(float px);

 private:
  enum class Kind { Unknown, Missing, Svg, Png, Picture };
  struct Entry {
    Kind kind = Kind::Unknown;
    std::string path;
    std::string svg;  // file contents
    float natW = 0, natH = 0;
    std::vector<std::pair<int, Tex>> sizes;  // by bucket (the longer side)
    struct Kept {
      SDL_Surface* surface;  // null when kept as `alpha` or `rgb`
      int side;
      const uint8_t* of;  // the pixels of a picture in memory
      std::vector<uint8_t> alpha;  // a picture white all over, w x h
      int w = 0, h = 0;
      bool opaque = false;  // every pixel is
      std::vector<uint8_t> rgb = {};  // a picture opaque all over, w x h x 3
    };
    std::vector<Kept> pixels;  // the last ones pixels() made
    uint64_t pixelsUse = 0;    // the frame they were last asked for
    const uint8_t* picPixels = nullptr;
    int picW = 0, picH = 0;
  };
  Entry& resolve(const std::string& name);
  // Which kept pixels `name` drawn about pixelW x pixelH would be: the
  // picture in memory (filled into `v`) or file, and its size; marks them used.
  struct PixelsKey {
    Entry* entry = nullptr;
    bool inMemory = false;
    int side = 0;
    const uint8_t* of = nullptr;
  };
  PixelsKey pixelsKey(const std::string& name, float pixelW, float pixelH, PictureView& v);
  Tex upload(SDL_Surface* s);
  // A big SVG made straight into its texture; no texture when it is too
  // small for strips (or they fail).
  Tex textureInStrips(const Entry& e, int side);
  // The longer side an SVG is rasterised at for a drawn size.
  static int svgSide(const Entry& e, float pixelW, float pixelH);
  // Lets go of SVG textures last drawn more than `keep` frames before `frame`.
  void dropUnused(uint64_t frame, uint64_t keep);
  SDL_Surface* rasterise(const Entry& e, int side);
  // Makes the picture's pixels at `side` (ARGB8888), or null.
  SDL_Surface* makePixels(Entry& e, int side, const PictureView* inMemory);
  void keepPixels(Entry& e, Entry::Kept k);
  void release(Entry& e);

  SDL_Renderer* mRenderer;
  std::string mDir;
  engine::DebugLog* mLog = nullptr;
  PictureLookup mPictures;
  std::unordered_map<std::string, Entry> mEntries;
  uint64_t mFrame = 0;
  size_t mBytes = 0;  // of SVG textures
};

// An SVG document rasterised with its longer side `side` pixels, made in
// strips side by side on several threads; null when it is too small for
// that to pay (or cannot be split), so the caller makes it in one go.
SDL_Surface* rasteriseInStrips(const std::string& svg, float natW, float natH, int side);
// The same, each strip handed to `sink` (ARGB8888, the picture's width,
// `top` its first row) as it is made, one at a time, in any order; the
// picture's size goes to *w, *h before the first. False when it is too
// small to pay, cannot be split, or a strip or the sink fails.
using StripSink = std::function<bool(SDL_Surface* strip, int top)>;
bool rasteriseInStrips(const std::string& svg, float natW, float natH, int side, const StripSink& sink, int* w,
                       int* h);

// Natural size of an SVG document: width/height of the root element, else
// its viewBox. False when neither is there.
bool svgNaturalSize(const std::string& svg, float& w, float& h);

}  // namespace zepo::window
