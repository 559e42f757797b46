#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

#include "backend/window/Letterbox.h"
#include "engine/Math.h"

namespace engine {
class Device;
class GameObject;
class Image;
class Text;
}  // namespace engine

namespace zepo::window {

class SpriteLibrary;
class TextRenderer;

// One thing to draw this frame: an image or a label, with the transform from
// its object's local units to drawable pixels.
struct DrawItem {
  const engine::Image* image = nullptr;
  const engine::Text* text = nullptr;
  engine::Affine toPixel;
  engine::Vec2 size;
};

// Draws a device's scene: roots in order, each object before its children,
// siblings in order; images (sprite, tint, fill) and then the object's label.
class TreeRenderer {
 public:
  TreeRenderer(SDL_Renderer* r, SpriteLibrary& sprites, TextRenderer& text);

  // The items of the current frame, in drawing order.
  void collect(engine::Device& d, const Letterbox& box, std::vector<DrawItem>& out) const;
  // Changes whenever anything drawn would look different.
  static uint64_t signature(const std::vector<DrawItem>& items, const Letterbox& box);
  // Clears the target and draws the items.
  void draw(const std::vector<DrawItem>& items, const Letterbox& box);
  // collect + draw.
  void render(engine::Device& d, const Letterbox& box);

  size_t lastTriangles() const { return mTriangles; }

 private:
  void drawImage(const DrawItem& it);
  void drawText(const DrawItem& it);
  void submit(SDL_Texture* tex, bool opaque, engine::Color c);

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
};

// The polygon of a radial fill over the rectangle [-hw,hw] x [-hh,hh]: the
// centre, then points on the border from 12 o'clock through `fill` of a
// turn (clockwise or not). Empty for fill <= 0.
std::vector<engine::Vec2> radialFillPolygon(float hw, float hh, float fill, bool clockwise);

}  // namespace zepo::window
