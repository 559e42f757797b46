#pragma once
#include <memory>
#include <string>
#include <vector>

#include "backend/window/Letterbox.h"
#include "backend/window/SpriteLibrary.h"
#include "backend/window/TextRenderer.h"
#include "backend/window/TreeRenderer.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace engine {
class Device;
}

namespace zepo::window {

struct PresenterPaths {
  std::string assets;  // the assets folder
  std::string fonts;   // the folder with DejaVuSans.ttf and DejaVuSans-Bold.ttf
};
// The assets folder: setting "assets-dir", else $ZEPO_ASSETS_DIR, else
// share/zepo beside the binary's bin/ (an installed zepo), else "assets"
// beside a binary of the build tree or up to two folders above it (the
// build folder links the source's), else "assets" in the working folder;
// fonts: setting "font-dir", else found through fontconfig.
PresenterPaths defaultPaths(const engine::Device& d);
// <prefix>/share/zepo when the running binary is <prefix>/bin/..., holding
// the pictures; empty otherwise.
std::string installedAssetsDir();

// Everything that turns a device's scene into pixels on one SDL renderer.
class Presenter {
 public:
  Presenter(SDL_Renderer* r, engine::Device& d, const PresenterPaths& paths);
  ~Presenter();
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  SDL_Renderer* renderer() const { return mRenderer; }
  SpriteLibrary& sprites() { return mSprites; }
  TextRenderer& text() { return mText; }
  TreeRenderer& tree() { return mTree; }

  // The letterbox of the renderer's current output size.
  Letterbox letterbox() const;
  // Collects this frame's items; true when they differ from the last drawn
  // (or some were drawn with a stand-in texture).
  bool prepare();
  // Draws what prepare() collected (or collects first when it was not run).
  void draw();
  // What the last prepare() collected.
  const std::vector<DrawItem>& items() const { return mItems; }
  // Something waits to be drawn again even if nothing moves.
  bool pending() const { return mTree.pending(); }
  // The next draw covers the whole target (after a resize or an expose).
  void invalidate() { mTree.invalidate(); }
  // The last drawn frame as a new surface (ARGB8888), or null.
  SDL_Surface* readPixels() const;

 private:
  SDL_Renderer* mRenderer;
  engine::Device& mDevice;
  SpriteLibrary mSprites;
  TextRenderer mText;
  TreeRenderer mTree;
  std::vector<DrawItem> mItems;
  Letterbox mBox;
  uint64_t mDrawn = 0;
  bool mPrepared = false;
  bool mEverDrawn = false;
  // A new screen's first frames make and let go of many pictures; then
  // what the allocator keeps of them (megabytes) goes back to the system.
  std::string mScreen;
  int mTrimIn = -1;
};

// Writes a surface as PNG; false with a reason on failure.
bool savePng(SDL_Surface* s, const std::string& path, std::string& err);

}  // namespace zepo::window
