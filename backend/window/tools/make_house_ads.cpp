// Draws the house ads for the game's own modes with the game's art and
// fonts, as PNG files, into a folder:
//   zepo-make-house-ads OUT_DIR
// Each is drawn on the canvas by the off-screen stage; the banner is the
// band at the bottom of its canvas.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "assets/SpriteNames.h"
#include "backend/window/HeadlessStage.h"
#include "backend/window/Presenter.h"
#include "backend/window/SdlSession.h"
#include "engine/Device.h"
#include "engine/ui/Layout.h"

using engine::Color;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

constexpr int kOutW = 960, kOutH = 540;  // half the canvas: small files
// The canvas is 1920 wide, and 1920 * 60 / 468 is about 246.
constexpr float kBannerBand = 246;       // canvas units at the bottom, 468x60 in shape

struct Art : engine::LayoutBuilder {
  GameObject& label(GameObject* parent, const std::string& s, Vec3 pos, float size, bool bold,
                    Color c = Color::white()) {
    auto& o = text("text", parent, s, pos, {1800, size * 1.6f}, size, c);
    o.getComponent<engine::Text>()->bold = bold;
    return o;
  }
  // A card face: colour 0..3, rank 0..12.
  GameObject& card(GameObject* parent, int colour, int rank, Vec3 pos, float angle, float h = 300) {
    // The same index picks the tint here and the picture in kColorShapes, so the two lists have to
    // stay in the same order.
    static const Color colours[4] = {Color::rgb8(230, 57, 57), Color::rgb8(52, 168, 83), Color::rgb8(50, 110, 220),
                                     Color::rgb8(245, 196, 40)};
    auto& c = image("card", parent, zepo::sprites::kCardFace, pos, {h * 2 / 3, h}, false, colours[colour]);
    c.setLocalRotation({0, 0, angle});
    // The shape and the rank are children of the card, so they turn with it, and their sizes
    // follow its height. At the default 300 the card is 200 wide, the shape 150 and the rank 108.
    image("shape", &c, zepo::sprites::kColorShapes[colour], {}, {h * 0.5f, h * 0.5f});
    image("rank", &c, zepo::sprites::kRankSymbols[rank], {}, {h * 0.36f, h * 0.36f}, false, colours[colour]);
    return c;
  }
  void fan(GameObject* parent, Vec3 at, float h, std::initializer_list<std::pair<int, int>> cards) {
    const int n = static_cast<int>(cards.size());
    int i = 0;
    for (auto [col, rank] : cards) {
      // t is the card's distance from the middle of the fan: four cards get -1.5, -0.5, 0.5 and
      // 1.5, and five get -2 to 2.
      const float t = static_cast<float>(i++) - (static_cast<float>(n) - 1) / 2;
      // Cards further out sit lower and lean outwards. With h = 380 and t = -1.5, the first of
      // four lies 239.4 left of the centre and 34.2 below it, turned by 13.5 degrees.
      card(parent, col, rank, {at.x + t * h * 0.42f, at.y - std::abs(t) * h * 0.06f, 0}, -t * 9, h);
    }
  }
};

struct Creative {
  const char* file;
  bool banner;
  std::function<void(Art&, GameObject&)> draw;
};

bool save(zepo::window::HeadlessStage& stage, const std::string& path, bool banner) {
  stage.draw();
  SDL_Surface* full = stage.surface();
  // Canvas units are scaled to output rows: 246 * 540 / 1080 = 123.
  const int h = banner ? static_cast<int>(kBannerBand * kOutH / 1080.0f) : kOutH;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, kOutW, h, 32, SDL_PIXELFORMAT_ARGB8888);
  // The rows are taken from the bottom of the surface, from 417 on for the banner. For a full
  // picture h equals kOutH, so the copy starts at 0.
  SDL_Rect src{0, kOutH - h, kOutW, h};
  SDL_BlitSurface(full, &src, out, nullptr);
  std::string err;
  const bool ok = zepo::window::savePng(out, path, err);
  if (!ok) std::fprintf(stderr, "%s\n", err.c_str());
  // Only the copy is freed, whether or not it was saved; the full surface comes from the stage.
  SDL_FreeSurface(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // A wrong call returns 2, while a failure to start SDL or to save a picture returns 1.
  if (argc != 2) {
    std::fprintf(stderr, "usage: zepo-make-house-ads OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Color night = Color::rgb8(24, 28, 58), wine = Color::rgb8(92, 24, 48), teal = Color::rgb8(14, 84, 88),
              gold = Color::rgb8(255, 209, 51);
  const Creative creatives[] = {
      {"interstitial.png", false,
       [&](Art& a, GameObject& r) {
         a.image("bg", &r, "", {}, {1920, 1080}, false, night);
         a.image("logo", &r, zepo::sprites::kLogo, {-560, 300}, {560, 243});
         a.label(&r, "PLAY WITH FRIENDS", {-430, 40}, 80, true, gold);
         a.label(&r, "Make a private room, share its five-letter code,", {-430, -90}, 44, false);
         a.label(&r, "and play game after game at the same table.", {-430, -150}, 44, false);
         a.fan(&r, {560, -40}, 380, {{0, 7}, {2, 12}, {3, 10}, {1, 3}});
       }},
      {"exit-interstitial.png", false,
       [&](Art& a, GameObject& r) {
         a.image("bg", &r, "", {}, {1920, 1080}, false, wine);
         a.label(&r, "ONE MORE GAME?", {0, 330}, 110, true, gold);
         a.label(&r, "Three computer players are still at the table.", {0, 200}, 48, false);
         a.fan(&r, {0, -170}, 420, {{3, 9}, {0, 11}, {1, 0}, {2, 5}, {0, 12}});
       }},
      {"rewarded.png", false,
       [&](Art& a, GameObject& r) {
         a.image("bg", &r, "", {}, {1920, 1080}, false, teal);
         a.image("logo", &r, zepo::sprites::kLogo, {0, 330}, {520, 226});
         a.label(&r, "PLAY ONLINE", {0, 120}, 100, true, gold);
         a.label(&r, "Two to four players, matched at random. Call ZEPO before your last card!", {0, 10}, 42, false);
         a.fan(&r, {0, -300}, 340, {{1, 12}, {1, 4}, {2, 4}, {3, 4}});
       }},
      {"video.png", false,
       [&](Art& a, GameObject& r) {
         a.image("bg", &r, zepo::sprites::kBackgrounds[0], {}, {1920, 1080});
         a.label(&r, "A QUICK LOCAL GAME", {0, 360}, 96, true, gold);
         a.label(&r, "You against three computer players, no waiting.", {0, 250}, 46, false);
         a.fan(&r, {0, -120}, 440, {{0, 1}, {0, 2}, {0, 10}, {0, 11}, {0, 12}});
       }},
      {"banner.png", true,
       [&](Art& a, GameObject& r) {
         // The origin is the centre of the canvas and y grows upwards, so the bottom edge is -540
         // and the band's middle is at -540 + 123 = -417. Anything placed outside the band is cut
         // off when the picture is saved.
         const float y = -540 + kBannerBand / 2;
         a.image("bg", &r, "", {0, y}, {1920, kBannerBand}, false, night);
         a.image("logo", &r, zepo::sprites::kLogo, {-760, y}, {420, 182});
         a.label(&r, "Play online with friends", {90, y + 10}, 96, true, gold);
       }},
  };

  // Declared outside the loop so that the session outlives every stage built in it.
  zepo::window::SdlSession sdl(false);
  if (!sdl.ok()) {
    std::fprintf(stderr, "SDL did not start: %s\n", sdl.error().c_str());
    return 1;
  }
  for (const auto& c : creatives) {
    // Each picture gets a device and a stage of its own, so nothing from the one before is left on
    // the canvas.
    engine::Device d;
    // The game's art from this source tree unless told otherwise.
    if (const char* env = std::getenv("ZEPO_ASSETS_DIR"); !env || !*env)
      d.settings().set("assets-dir", ZEPO_SOURCE_DIR "/assets");
    zepo::window::HeadlessStage stage(d, kOutW, kOutH);
    // The callback keeps a reference to c, which stays valid because the array outlives the
    // device. The screen has to be registered before it can be loaded by name.
    d.screens().registerScreen("Creative", [&c](engine::Device& dev, GameObject& root) {
      Art a{dev};
      c.draw(a, root);
    });
    d.screens().load("Creative");
    stage.frame();
    // The first failure ends the run, and pictures already written stay in the folder.
    if (!save(stage, dir + "/" + c.file, c.banner)) return 1;
    std::printf("%s/%s\n", dir.c_str(), c.file);
  }
  return 0;
}
