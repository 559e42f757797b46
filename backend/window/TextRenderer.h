#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "backend/window/FontFinder.h"
#include "engine/Math.h"
#include "engine/ui/Text.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace engine {
class DebugLog;
}

namespace zepo::window {

// A piece of laid-out text: one style on one line, in the label's local
// units (origin at the label's centre, y up).
struct TextPiece {
  SDL_Texture* tex = nullptr;
  engine::Vec2 topLeft;
  engine::Vec2 size;
  engine::Color color;
};

// Labels drawn with SDL2_ttf: rich-text runs (alignment per line, colour,
// bold), wrapped at spaces to the label's width, centred vertically.
// Textures are rendered white at the on-screen pixel size and tinted.
// The game's font draws what it has; a character it lacks (Chinese,
// Japanese, ...) is drawn from the font fontconfig finds for it.
class TextRenderer {
 public:
  // The game's font from `fontDir` when given, else found through fontconfig.
  TextRenderer(SDL_Renderer* r, std::string fontDir);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  void setLog(engine::DebugLog* log) { mLog = log; }
  bool fontsLoaded() const { return mFaces[0].font && mFaces[1].font; }
  // Faces opened so far, the two own ones included.
  size_t facesOpen() const;

  // Lays out `t` in a box of `box` local units, drawn at `pixelsPerUnit`:
  // as many lines as fit the box's height; a word wider than the box is
  // broken between characters. `totalHeight`, when given, asks for every
  // line and receives their height in local units.
  std::vector<TextPiece> layout(const engine::Text& t, engine::Vec2 box, float pixelsPerUnit,
                                float* totalHeight = nullptr);
  // Of the last layout: its lines, and the pieces of text it measured.
  size_t lastLines() const { return mLastLines; }
  size_t lastMeasured() const { return mMeasured; }
  // Drops textures not used for a while; called once per frame.
  void endFrame();
  size_t cachedTextures() const { return mCache.size(); }

 private:
  struct Cached {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t lastUse = 0;
  };
  // Face 0 is the regular style, 1 the bold one, the others fall-backs;
  // the face is set to `px` pixels.
  TTF_Font* font(int face, int px);
  int lineSkip(int px);
  const Cached* render(int face, int px, const std::string& s);
  // The face that draws `cp` in the style: the game's own when it has it.
  int faceFor(bool bold, char32_t cp);
  // `s` cut where the face that draws it changes.
  void splitByFace(bool bold, const std::string& s, std::vector<std::pair<int, std::string>>& out);

  SDL_Renderer* mRenderer;
  FontConfigUse mFontConfig;  // before the faces it finds
  // One font per style, read from its file as needed and set to each size
  // when it is used: a font opened per size holds its own copy of the
  // file's tables and shaping data (a third of a megabyte each).
  struct Face {
    TTF_Font* font = nullptr;
    int px = 0;  // the size it is set to
    std::string file;  // with the face index, for fall-backs
  };
  std::vector<Face> mFaces;  // regular, bold, then fall-backs as they are needed
  std::unordered_map<uint64_t, int> mFaceFor;  // style and character -> face; -1: none has it
  std::map<int, int> mLineSkips;  // px -> line height in pixels
  std::unordered_map<std::string, Cached> mCache;
  std::unordered_map<std::string, float> mWidths;  // "b|r" px ':' word -> pixels
  engine::DebugLog* mLog = nullptr;
  uint64_t mFrame = 0;
  size_t mLastLines = 0, mMeasured = 0;
  bool mWarned = false;
};

// Splits `s` into pieces that each end after a space (the last may not).
std::vector<std::string> splitWords(const std::string& s);

}  // namespace zepo::window
