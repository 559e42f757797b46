#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "backend/window/Backdrop.h"
#include "backend/window/Letterbox.h"
#include "backend/window/RadialFills.h"
#include "backend/window/SoftTarget.h"
#include "backend/window/SpriteLibrary.h"
#include "backend/window/TurnedImages.h"
#include "engine/Math.h"

namespace engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace zepo::window {

class TextRenderer;

// One thing to draw this frame: an image or a label, with the transform from
// its object's local units to drawable pixels.
struct DrawItem {
  const engine::Image* image = nullptr;
  const engine::Text* text = nullptr;
  engine::Affine toPixel;
  engine::Vec2 size;
  uint64_t hash = 0;  // everything that decides how it looks
  uint64_t shape = 0;  // the same but for how far it is filled
  uint64_t look = 0;   // the same but for where it lies, too
  SDL_Rect bounds{};  // the pixels it may touch
  bool masked = false;
  SDL_Rect mask{};  // with masked: drawn only inside this
};

// A rectangle list that merges as it grows.
struct DirtyRegion {
  std::vector<SDL_Rect> rects;
  void add(const SDL_Rect& r);
  long long area() const;
};

// Draws a device's scene: roots in order, each object before its children,
// siblings in order; images (sprite, tint, fill) and then the object's label.
class TreeRenderer {
 public:
  TreeRenderer(SDL_Renderer* r, SpriteLibrary& sprites, TextRenderer& text);
  ~TreeRenderer();
  TreeRenderer(const TreeRenderer&) = delete;
  TreeRenderer& operator=(const TreeRenderer&) = delete;

  // The items of the current frame, in drawing order.
  void collect(engine::Device& d, const Letterbox& box, std::vector<DrawItem>& out) const;
  // Changes whenever anything drawn would look different.
  static uint64_t signature(const std::vector<DrawItem>& items, const Letterbox& box);
  // Draws the items. With incremental drawing on (for targets that keep
  // their pixels between frames: the software renderer), only the parts
  // that changed since the last draw are drawn again; otherwise, and when
  // much changed, the whole target.
  void draw(const std::vector<DrawItem>& items, const Letterbox& box);
  void setIncremental(bool on) { mIncremental = on; }
  // The target is SDL's software renderer (with its limits).
  void setSoftware(bool on) { mSoftware = on; }
  // Where the software renderer draws (the window's or a stage's pixels):
  // upright pictures at their own size go there by our own loops.
  void setTarget(std::function<SDL_Surface*()> targetOf) { mTargetOf = std::move(targetOf); }
  // While a picture is scaled, a texture of another size may stand in for
  // the one of each step's size (a window: it looks better smooth).
  void setStandIns(bool on) { mStandIns = on; }
  // Items drawn with a stand-in texture wait to be drawn again.
  bool pending() const { return !mRedo.empty(); }
  // The next draw redraws everything (the target lost its pixels).
  void invalidate() { mHavePrev = false; }
  // collect + draw.
  void render(engine::Device& d, const Letterbox& box);

  size_t lastTriangles() const { return mTriangles; }
  // Items the last draw left out because later ones cover them.
  size_t lastHidden() const { return mHiddenCount; }
  // Pixels drawn again by the last draw (the whole target when full).
  long long lastRedrawnArea() const { return mRedrawn; }
  // The rectangles the last draw touched; empty when it drew everything.
  const std::vector<SDL_Rect>& lastDrawnRects() const { return mDrawnRects; }

 private:
  void drawAll(const std::vector<DrawItem>& items, const Letterbox& box, const SDL_Rect* clip);
  void drawImage(const DrawItem& it);
  // The drawn half size of an image (its sprite's aspect kept when asked)
  // and its texture (null for a plain rectangle); false when nothing shows.
  bool imageGeometry(const DrawItem& it, float& hw, float& hh, const SpriteLibrary::Tex*& tex);
  // Marks the items that later opaque ones cover entirely; with `only`,
  // just those that touch one of its rectangles (the rest is not drawn).
  void findHidden(const std::vector<DrawItem>& items, const std::vector<SDL_Rect>* only);
  // Full-canvas layers at the bottom (backdrop and tints) are drawn once
  // into a texture and copied from there while they stay the same; returns
  // how many items that texture stands for.
  size_t flattenBackdrop(const std::vector<DrawItem>& items, const Letterbox& box);
  static size_t backdropCount(const std::vector<DrawItem>& items, const Letterbox& box);
  bool drawTurned(const DrawItem& it, float hw, float hh, SDL_Color col);
  // Appends the rectangle [x0,x1] x [y0,y1] (local units) to the geometry.
  void quad(float x0, float y0, float x1, float y1, bool textured);
  void drawText(const DrawItem& it);
  void submit(SDL_Texture* tex, bool opaque, engine::Color c);
  // Draws `tex` unscaled at (x, y) on the target by our own loops; false
  // when SDL must draw it.
  bool softCopy(SDL_Texture* tex, int x, int y, SDL_Color tint, bool blend, bool flipX = false, bool flipY = false);
  // The same for an upright quad of mM ([x0,x1] x [y0,y1] local units):
  // a texture about its drawn size, or a plain colour.
  bool softQuad(float x0, float y0, float x1, float y1, SDL_Texture* tex, SDL_Color tint, bool blend);
  // SDL was given something to draw: it goes before ours.
  void queuedToSdl() { mSdlQueued = true; }

  SDL_Renderer* mRenderer;
  SpriteLibrary& mSprites;
  TextRenderer& mText;
  std::vector<DrawItem> mItems;
  // Geometry of the item being drawn: positions in local units.
  std::vector<engine::Vec2> mPoly;
  std::vector<engine::Vec2> mUv;
  std::vector<int> mIndices;
  std::vector<SDL_Vertex> mVerts;
  engine::Affine mM;
  size_t mTriangles = 0;
  TurnedImages mTurned;
  RadialFills mRadial;
  std::vector<char> mHidden;
  SDL_Rect mTarget{};  // the pixels drawn to
  size_t mHiddenCount = 0;
  SDL_Texture* mFlat = nullptr;
  // On our own pixels the backdrop's layers are laid straight into what is
  // drawn again, with no full-screen copy of them kept.
  bool mDirectBackdrop = false;
  std::vector<BackdropLayer> mLayers;
  SDL_Rect mCanvasPx{};
  int mFlatW = 0, mFlatH = 0;
  uint64_t mFlatKey = 0;
  size_t mFlatCount = 0;
  size_t mBackdropCount = 0;  // leading items that cover the canvas (may fill the bars)
  std::vector<std::string> mFlatSprites;  // the pictures of its layers
  long long mRedrawn = 0;
  std::vector<SDL_Rect> mDrawnRects;
  std::vector<uint64_t> mRedo, mRedoNext;
  bool mStandIns = false;
  bool mScaling = false;  // the image last looked at is being scaled
  // Drawn pixel sizes: in the frame an image was last looked at, and in
  // the one before.
  struct SizeSeen {
    engine::Vec2 last, now;
    uint64_t frame = 0;
  };
  std::unordered_map<uint64_t, SizeSeen> mSizes;
  uint64_t mFrameNo = 0;
  bool mIncremental = false;
  bool mSoftware = false;
  bool mHavePrev = false;
  struct Prev {
    uint64_t hash, shape;
    SDL_Rect bounds;
    float fill;
    bool seen;
  };
  std::unordered_map<uint64_t, Prev> mPrev;
  std::function<SDL_Surface*()> mTargetOf;
  SoftTarget mSoft;
  SDL_Rect mClip{};
  bool mSdlQueued = false;
  int mPrevW = 0, mPrevH = 0;
};

// The pixels (under `toPixel`, with a margin) that change when a radial fill
// of the rectangle [-hw,hw] x [-hh,hh] goes from `from` to `to` of a turn.
SDL_Rect radialFillChange(const engine::Affine& toPixel, float hw, float hh, float from, float to, bool clockwise);

// How far an item is filled, in the pixels along which its fill runs (a
// radial fill's rim); 0 when it has no fill.
double fillSteps(const DrawItem& it);

// The polygon of a radial fill over the rectangle [-hw,hw] x [-hh,hh]: the
// centre, then points on the border from 12 o'clock through `fill` of a
// turn (clockwise or not). Empty for fill <= 0.
std::vector<engine::Vec2> radialFillPolygon(float hw, float hh, float fill, bool clockwise);

}  // namespace zepo::window
