/*
 * Checks how sprite names, SVG text and strings become pixels, using SDL's software renderer so
 * that results can be read straight from memory. Sprite tests hand a renderer to a SpriteLibrary,
 * ask for a picture at a drawn size, and compare what comes back with a reference or with another
 * of the library's calls. Text tests do the same with a TextRenderer, against SDL_ttf's own
 * measurements. The target has to be declared before the object that draws with it: destruction
 * runs in reverse, and textures must go before their renderer. Tests that rely on strips skip
 * themselves when fewer than two hardware threads are reported.
 */
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <cstdlib>
#include <string>
#include <vector>

#include "assets/SpriteNames.h"
#include "backend/window/Backdrop.h"
#include "backend/window/Presenter.h"
#include "backend/window/SdlSession.h"
#include "backend/window/SpriteLibrary.h"
#include "backend/window/FontFinder.h"
#include "backend/window/TextRenderer.h"
#include "engine/Device.h"

using namespace zepo::window;

namespace {

// A renderer that draws into a plain memory surface. The session member is built before the
// constructor body runs and destroyed after the destructor body, so the surface and the renderer
// live wholly inside it.
struct SoftwareTarget {
  SoftwareTarget() {
    surface = SDL_CreateRGBSurfaceWithFormat(0, 256, 256, 32, SDL_PIXELFORMAT_ARGB8888);
    renderer = SDL_CreateSoftwareRenderer(surface);
  }
  ~SoftwareTarget() {
    // The renderer goes first because it still refers to the surface it draws into.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  SdlSession sdl{false};
  SDL_Surface* surface = nullptr;
  SDL_Renderer* renderer = nullptr;
};

}  // namespace

TEST(SpriteNames, EveryNameTheGameUsesHasAPicture) {
  namespace s = zepo::sprites;
  std::vector<std::string> names = {s::kCardFace,      s::kCardBack,       s::kCardState,     s::kPlusTwoCorner,
                                    s::kPlusFourCorner, s::kPlusFourDraw,  s::kWild,          s::kTableTint,
                                    s::kPlusTwoBadge,  s::kPlusFourBadge,  s::kSkipBadge,     s::kCaughtBadge,
                                    s::kZepoCall,      s::kZepoButton,     s::kDirectionCW,   s::kDirectionCCW,
                                    s::kTimerRing,     s::kSeatGlow,       s::kAvatarFrame,   s::kPanel,
                                    s::kButton,        s::kBanner,         s::kChatIcon,      s::kMenuIcon,
                                    s::kLogo,          s::kNamePlate,      s::kGreenButton,   s::kBlueButton,
                                    s::kYellowButton,  s::kRedButton,      s::kGreyButton,    s::kRoundButton,
                                    s::kCloseButton,   s::kHintArrow,      s::kArrowButton,   s::kAvatarMarker,
                                    s::kToggleOn,      s::kSpinner,        s::kPlacePanel,    s::kCrown,
                                    s::kRibbon};
  for (auto* n : s::kRankSymbols) names.push_back(n);
  for (auto* n : s::kColorShapes) names.push_back(n);
  for (auto* n : s::kBackgrounds) names.push_back(n);
  for (auto* n : s::kColorButtons) names.push_back(n);
  // Clip frames are numbered from 0, so the last name ends in kClipFrames - 1; the avatars below
  // run from 1 to 12 inclusive.
  for (int i = 0; i < s::kClipFrames; ++i) {
    names.push_back(s::kWildClipPrefix + std::to_string(i));
    names.push_back(s::kColorClipPrefix + std::to_string(i));
  }
  for (int i = 1; i <= 12; ++i) names.push_back(s::kAvatarPrefix + std::to_string(i));

  // The folder a build reads by default is this checkout's own (through
  // the build folder's link to it).
  unsetenv("ZEPO_ASSETS_DIR");
  // The variable is cleared before the default paths are asked for, so a value set in the caller's
  // environment cannot decide the folder.
  engine::Device d;
  const std::string assets = defaultPaths(d).assets;
  std::error_code ec;
  // canonical() resolves links, so the build folder's link and the checkout's real folder compare
  // equal although their spellings differ.
  EXPECT_EQ(std::filesystem::canonical(assets, ec), std::filesystem::canonical(ZEPO_TEST_ASSETS, ec)) << assets;
  SoftwareTarget t;
  SpriteLibrary lib(t.renderer, assets);
  for (auto& n : names) {
    const SpriteLibrary::Tex* tex = lib.get(n, 64, 64);
    ASSERT_NE(tex, nullptr) << n;
    // Only the longer side is held to 64: a picture that keeps its proportions in a square box may
    // well be smaller along the other side.
    EXPECT_GE(std::max(tex->w, tex->h), 64) << n << " is rasterised at least as large as it is drawn";
  }
}

// Slashes between parts, spaces and brackets are accepted. A leading or trailing slash, a doubled
// slash, a "." or ".." part, a backslash and a semicolon each make the name invalid. A new rule in
// validName needs a row here for both outcomes.
TEST(SpriteLibrary, NamesThatCouldLeaveTheAssetsFolderAreRefused) {
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"cards/face", true}, {"avatars/12", true},  {"Image (2)", true}, {"../etc/passwd", false},
               {"/etc/passwd", false}, {"a//b", false},     {"a/./b", false},    {"", false},
               {"cards/face/", false}, {"a\\b", false},     {"a;b", false}};
  for (auto& c : cases) EXPECT_EQ(SpriteLibrary::validName(c.name), c.ok) << c.name;
}

TEST(SpriteLibrary, SvgsAreRasterisedAtTheDrawnSizeAndReused) {
  SoftwareTarget t;
  SpriteLibrary lib(t.renderer, ZEPO_TEST_ASSETS);
  const auto* small = lib.get("cards/face", 120, 176);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->h, 176);
  // The height is matched exactly, while the width follows from the picture's proportions and may
  // round a pixel either way.
  EXPECT_NEAR(small->w, 120, 1);
  // The count is taken after the first request, so an unchanged count proves that the repeat made
  // no second texture.
  const size_t before = lib.textureCount();
  lib.get("cards/face", 120, 176);  // the same size again
  EXPECT_EQ(lib.textureCount(), before);
  // Ten sizes from 12 x 17.6 up to 120 x 176. Keeping each one would leave about ten textures,
  // well over the limit of six checked next.
  for (int i = 1; i <= 10; ++i) lib.get("cards/face", 12.0f * i, 17.6f * i);  // a scale animation
  EXPECT_LE(lib.textureCount(), 6u) << "only the last few sizes are kept";
  // The aspect is width over height of the picture itself, 240 / 352 or about 0.682, whatever
  // sizes were rasterised before.
  EXPECT_NEAR(lib.aspect("cards/face"), 240.0f / 352, 1e-3);
  // Sizes are bounded at both ends: a request for 1 still gives at least 16, and 5000 is cut to
  // 4096.
  EXPECT_TRUE(SpriteLibrary::bucketFor(1) >= 16);
  EXPECT_EQ(SpriteLibrary::bucketFor(5000), 4096);
}

TEST(SpriteLibrary, PicturesInMemoryComeBeforeFiles) {
  SoftwareTarget t;
  SpriteLibrary lib(t.renderer, ZEPO_TEST_ASSETS);
  // Eight pixels by four at four bytes each, 128 bytes. Every byte is 255, so the alpha is full
  // everywhere, which is why the texture is expected to be opaque.
  std::vector<uint8_t> px(4 * 8 * 4, 255);
  bool present = true;
  // The lookup captures by reference, so changing `present` later changes its answer without
  // registering it again. Returning false sends the library on to its files.
  lib.setPictureLookup([&](const std::string& name, PictureView& out) {
    if (!present || name != "avatars/3") return false;
    out = {8, 4, px.data()};
    return true;
  });
  const auto* pic = lib.get("avatars/3", 100, 100);
  ASSERT_NE(pic, nullptr);
  // The picture keeps its own 8 x 4 although 100 x 100 was asked for: pixels from memory are not
  // resampled to the drawn size, unlike SVGs.
  EXPECT_EQ(pic->w, 8);
  EXPECT_EQ(pic->h, 4);
  EXPECT_TRUE(pic->opaque);
  EXPECT_FLOAT_EQ(lib.aspect("avatars/3"), 2.0f);
  present = false;  // gone from memory: the file is used again
  const auto* file = lib.get("avatars/3", 100, 100);
  ASSERT_NE(file, nullptr);
  // Name and size are the same as in the first request, so a width of 8 here would mean that the
  // texture made from memory was still being served.
  EXPECT_NE(file->w, 8);
}

TEST(SvgSize, ReadsWidthAndHeightOrTheViewBox) {
  float w = 0, h = 0;
  // The viewBox says 1 x 1 on purpose: width and height win when both forms are present.
  EXPECT_TRUE(svgNaturalSize(R"(<svg xmlns="x" width="240" height="352" viewBox="0 0 1 1">)", w, h));
  EXPECT_FLOAT_EQ(w, 240);
  EXPECT_FLOAT_EQ(h, 352);
  // Three traps in one: a prologue before the svg tag, a comma between the viewBox numbers, and a
  // stroke-width that must not be read as the width. The size has to come out as 100 x 50.
  EXPECT_TRUE(svgNaturalSize(R"(<?xml?><svg viewBox="0 0 100,50" stroke-width="3">)", w, h));
  EXPECT_FLOAT_EQ(w, 100);
  EXPECT_FLOAT_EQ(h, 50);
  EXPECT_FALSE(svgNaturalSize("<svg>", w, h));
  EXPECT_FALSE(svgNaturalSize("not svg", w, h));
}

// Each space closes a piece and stays in it, so the second of two spaces becomes a piece of its
// own. Joining the pieces gives back the original text, spacing included.
TEST(TextWrap, SplitsAfterSpaces) {
  EXPECT_EQ(splitWords("a bc  d"), (std::vector<std::string>{"a ", "bc ", " ", "d"}));
  EXPECT_TRUE(splitWords("").empty());
}

TEST(SpriteLibrary, LargePicturesMadeInStripsMatchOneGoAndStandInsServeScaling) {
  // The backdrop, as the table and the title screen draw it.
  std::ifstream f(std::string(ZEPO_TEST_ASSETS) + "/BG1.svg", std::ios::binary);
  const std::string svg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(svg.empty());
  SDL_Surface* strips = rasteriseInStrips(svg, 1920, 1080, 1920);
  // hardware_concurrency() may also return 0 when the count is unknown, which skips the comparison
  // as well.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: made in one go";
  ASSERT_NE(strips, nullptr);
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  // The reference is drawn in a single call into a 1920 x 1920 box. SDL_image keeps the
  // proportions, so a wide picture is limited by its width.
  SDL_Surface* raw = IMG_LoadSizedSVG_RW(rw, 1920, 1920);
  // The loader does not take over the stream, so it is closed here.
  SDL_RWclose(rw);
  ASSERT_NE(raw, nullptr);
  // Both surfaces must pack their channels alike before their pixels can be compared as 32-bit
  // words.
  SDL_Surface* whole = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  ASSERT_EQ(strips->w, whole->w);
  ASSERT_EQ(strips->h, whole->h);
  int worst = 0;
  for (int y = 0; y < whole->h; ++y)
    for (int x = 0; x < whole->w; ++x) {
      // Rows are found by pitch, in bytes, because a surface may pad its rows beyond width times
      // four.
      const auto a = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(strips->pixels) + y * strips->pitch)[x];
      const auto b = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(whole->pixels) + y * whole->pitch)[x];
      // Each step of 8 bits picks one of the four channels, so `worst` ends as the largest
      // difference in a single channel, not a sum over the pixel.
      for (int k = 0; k < 32; k += 8)
        worst = std::max(worst, std::abs(static_cast<int>((a >> k) & 0xff) - static_cast<int>((b >> k) & 0xff)));
    }
  EXPECT_LE(worst, 2) << "no seams between the strips";
  SDL_FreeSurface(strips);
  SDL_FreeSurface(whole);

  // While scaled, another size stands in; at rest, its own size is made.
  SoftwareTarget t;
  SpriteLibrary lib(t.renderer, ZEPO_TEST_ASSETS);
  ASSERT_NE(lib.get("cards/face", 120, 176), nullptr);
  bool standIn = false;
  // 130 / 120 is a growth of about 8 percent, close enough for the 176-high texture to stand in
  // while scaling is flagged.
  const auto* step = lib.get("cards/face", 130, 190.7f, true, &standIn);
  ASSERT_NE(step, nullptr);
  EXPECT_TRUE(standIn);
  EXPECT_EQ(step->h, 176);
  standIn = false;
  const auto* rest = lib.get("cards/face", 130, 190.7f, false, &standIn);
  ASSERT_NE(rest, nullptr);
  EXPECT_FALSE(standIn);
  // The height of 190.7 is rounded to 191, so the picture was made anew and not taken from the
  // 176-high one.
  EXPECT_EQ(rest->h, 191);
  // Growing from far smaller (a badge scaled in from nothing), the small
  // size would show as blocks: the size drawn is made instead.
  SpriteLibrary grow(t.renderer, ZEPO_TEST_ASSETS);
  ASSERT_NE(grow.get("badges/caught", 12, 12), nullptr);
  standIn = false;
  // From 12 to 100 is more than eightfold, so a new size is made even though scaling is flagged.
  const auto* bigger = grow.get("badges/caught", 100, 100, true, &standIn);
  ASSERT_NE(bigger, nullptr);
  EXPECT_FALSE(standIn);
  EXPECT_EQ(bigger->h, 100);
  // 120 is 1.2 times the 100 just made, inside the limit of a quarter, so that texture is returned
  // and its height stays 100.
  const auto* near = grow.get("badges/caught", 120, 120, true, &standIn);
  ASSERT_NE(near, nullptr);
  EXPECT_TRUE(standIn) << "a size within a quarter still stands in";
  EXPECT_EQ(near->h, 100);
}

TEST(TextRenderer, SizesTakenInTurnMeasureAndRenderAsAFontOpenedAtThatSize) {
  // One font per style serves every size: a size must not leak into the next.
  SoftwareTarget t;
  const std::string fonts = "/usr/share/fonts/truetype/dejavu";
  TextRenderer text(t.renderer, fonts);
  ASSERT_TRUE(text.fontsLoaded());
  struct Case {
    const char* text;
    int px;
    bool bold;
  };
  // The order matters. The regular style goes 18, 40, 18 and the bold one 72, 18, 40, so a size
  // left over from an earlier case would show in a later measurement.
  const Case cases[] = {
      {"Play Online", 18, false}, {"ZEPO!", 72, true},   {"Kate wins", 18, true},
      {"Play With Friends", 40, false}, {"ZEPO! again", 18, false}, {"GUEST", 40, true},
  };
  for (const Case& c : cases) {
    // The reference is opened afresh for each case and closed again, so it carries no state from
    // one size to the next.
    TTF_Font* ref = TTF_OpenFont((fonts + (c.bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf")).c_str(), c.px);
    ASSERT_NE(ref, nullptr);
    // Hinting changes glyph advances, so the reference needs the same setting as the renderer or
    // the widths could differ.
    TTF_SetFontHinting(ref, TTF_HINTING_LIGHT);
    int w = 0, h = 0;
    TTF_SizeUTF8(ref, c.text, &w, &h);
    const int skip = TTF_FontLineSkip(ref);
    TTF_CloseFont(ref);
    engine::Text label(c.text, static_cast<float>(c.px));
    label.bold = c.bold;
    float height = 0;
    const auto pieces = text.layout(label, {0, 0}, 1.0f, &height);
    ASSERT_EQ(pieces.size(), 1u) << c.text;
    EXPECT_FLOAT_EQ(pieces[0].size.x, static_cast<float>(w)) << c.text;
    EXPECT_FLOAT_EQ(pieces[0].size.y, static_cast<float>(h)) << c.text;
    // The height of the layout is the font's line skip, which is a different measure from the text
    // height compared above.
    EXPECT_FLOAT_EQ(height, static_cast<float>(skip)) << c.text;
  }
}

TEST(TextRenderer, FontsComeThroughFontconfigAndCharactersTheGameFontLacksFromAFontThatHasThem) {
  SoftwareTarget t;
  TextRenderer text(t.renderer, "");
  const auto own = findFont("DejaVu Sans", false);
  ASSERT_TRUE(own) << "fontconfig finds the game's font";
  EXPECT_NE(own->path.find("DejaVuSans.ttf"), std::string::npos) << own->path;
  const auto cjk = findFontFor("DejaVu Sans", false, U'你');
  if (!cjk) GTEST_SKIP() << "no font on this system has Chinese characters (scripts/install-deps installs one)";
  for (char32_t cp : {U'你', U'こ', U'ン', U'日'}) {
    const auto f = findFontFor("DejaVu Sans", false, cp);
    ASSERT_TRUE(f);
    // A font file can be a collection of several faces, so the index found along with the path is
    // needed to open the right one.
    TTF_Font* font = TTF_OpenFontIndex(f->path.c_str(), 20, f->index);
    ASSERT_NE(font, nullptr) << f->path;
    EXPECT_TRUE(TTF_GlyphIsProvided32(font, cp)) << f->path << " has U+" << std::hex << static_cast<int>(cp);
    TTF_CloseFont(font);
  }
  EXPECT_EQ(findFontFor("DejaVu Sans", false, U'a')->path, own->path) << "the game's own first";
  ASSERT_TRUE(text.fontsLoaded());
  struct Case {
    const char* line;
    // The counts carry over from case to case because one renderer serves them all: the Chinese
    // line raises it from 2 to 3, and the Japanese lines reuse that third face.
    size_t faces;   // open after it
    size_t pieces;  // one per face change
  };
  const Case cases[] = {
      {"Kate: hello", 2, 1},
      {"Ann: 你好，今天玩吗？", 3, 2},
      {"Bob: こんにちは、カードゲーム", 3, 2},
      {"日本語 and English 中文", 3, 3},
  };
  for (const Case& c : cases) {
    engine::Text label(c.line, 30);
    label.mode = engine::TextMode::Plain;
    // The box is 2000 wide so that these lines do not wrap, leaving a change of face as the only
    // reason for a new piece. The last case goes fall-back, game font, fall-back and gives three.
    const auto pieces = text.layout(label, {2000, 0}, 1.0f);
    EXPECT_EQ(text.facesOpen(), c.faces) << c.line;
    EXPECT_EQ(pieces.size(), c.pieces) << c.line;
    for (auto& p : pieces) EXPECT_GT(p.size.x, 0) << c.line;
  }
  // A Chinese character drawn from the game's font would be its empty box:
  // the fall-back draws something else.
  engine::Text one("你", 40);
  TTF_Font* dejavu = TTF_OpenFont(own->path.c_str(), 40);
  int boxW = 0, boxH = 0;
  // The game's font has no such glyph, so this measures the width of the box it would draw in its
  // place.
  TTF_SizeUTF8(dejavu, "你", &boxW, &boxH);
  TTF_CloseFont(dejavu);
  const auto pieces = text.layout(one, {0, 0}, 1.0f);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_NE(static_cast<int>(pieces[0].size.x), boxW);

  // A line without spaces goes on right after the name, breaking between
  // characters, each line inside the box.
  engine::Text chat("Bob: こんにちは、カードゲームをしましょう。よろしくお願いします。", 30);
  chat.align = engine::TextAlign::Left;
  const float boxWidth = 400;
  float height = 0;
  const auto wrapped = text.layout(chat, {boxWidth, 1}, 1.0f, &height);
  // At least three pieces: the name, the kana beside it, and one or more continuation lines.
  ASSERT_GE(wrapped.size(), 3u);
  EXPECT_FLOAT_EQ(wrapped[1].topLeft.y, wrapped[0].topLeft.y) << "the kana start on the name's line";
  std::map<float, float> right;  // line top -> right edge
  // Pieces of one line share a top, so each entry keeps the furthest right edge reached on that
  // line.
  for (auto& p : wrapped) right[p.topLeft.y] = std::max(right[p.topLeft.y], p.topLeft.x + p.size.x);
  EXPECT_GE(right.size(), 2u);
  // Positions count from the middle of the box, so its right edge lies at 400 / 2 = 200; the half
  // pixel allows for rounding.
  for (auto& [top, edge] : right) EXPECT_LE(edge, boxWidth / 2 + 0.5f) << "a line wider than the box";
}

TEST(SpriteLibrary, ALayerComesInTheLeastItNeedsAndCompositesAsItsFullPixels) {
  // White all over as its alpha, opaque all over as its colours, anything
  // else whole; small ones made in one go, full-size ones in strips.
  SoftwareTarget t;
  SpriteLibrary lib(t.renderer, ZEPO_TEST_ASSETS);
  enum class Form { Alpha, Rgb, Full };
  struct Case {
    const char* sprite;
    Form form;
    float w, h;
  };
  for (const Case c : {Case{"table/tint", Form::Alpha, 480, 270}, Case{"BG1", Form::Rgb, 480, 270},
                       Case{"cards/back", Form::Full, 184, 270}, Case{"table/tint", Form::Alpha, 1920, 1080},
                       Case{"BG1", Form::Rgb, 1920, 1080}, Case{"cards/back", Form::Full, 736, 1080}}) {
    SCOPED_TRACE(std::string(c.sprite) + " at " + std::to_string(static_cast<int>(c.w)));
    SpriteLibrary::LayerPixels layer;
    ASSERT_TRUE(lib.layerPixels(c.sprite, c.w, c.h, layer));
    // Just one of the three pixel pointers may be set, and these checks pin down which. A layer
    // that fell back to whole pixels would still composite correctly, so only they would notice
    // the extra memory.
    EXPECT_EQ(layer.alpha != nullptr, c.form == Form::Alpha);
    EXPECT_EQ(layer.rgb != nullptr, c.form == Form::Rgb);
    EXPECT_EQ(layer.argb != nullptr, c.form == Form::Full);
    EXPECT_EQ(layer.opaque, c.form == Form::Rgb);
    SDL_Surface* full = lib.pixels(c.sprite, c.w, c.h);
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(layer.w, full->w);
    ASSERT_EQ(layer.h, full->h);
    // Laid over a backdrop, tinted or not, either form gives the same pixels.
    const SDL_Rect all{0, 0, full->w, full->h};
    // One tint changes the colours and is partly transparent; the other is plain white at full
    // alpha, which leaves the picture as it is.
    for (const SDL_Color tint : {SDL_Color{230, 40, 40, 200}, SDL_Color{255, 255, 255, 255}}) {
      std::vector<uint32_t> a(static_cast<size_t>(full->w) * full->h), b(a.size());
      // A layer without pixels fills its rectangle with its colour, which gives the translucent
      // layers something to blend with.
      BackdropLayer base{nullptr, nullptr, 0, {40, 90, 200, 255}, all};
      BackdropLayer fromFull{full, nullptr, 0, tint, all};
      BackdropLayer fromLayer{layer.argb, layer.alpha, layer.alphaPitch, tint, all, layer.opaque, layer.rgb,
                              layer.rgbPitch};
      // The buffers have no padding between rows, so the pitch is the width times four bytes.
      compositeBackdrop({base, fromFull}, a.data(), full->w * 4, full->w, full->h, all, {14, 22, 30, 255});
      compositeBackdrop({base, fromLayer}, b.data(), full->w * 4, full->w, full->h, all, {14, 22, 30, 255});
      // The match is exact, with no tolerance: the compact form has to go through the same
      // arithmetic as the full pixels.
      EXPECT_TRUE(a == b) << "tint alpha " << int{tint.a};
      // Guards against two blank results comparing equal. At 480 x 270 the index is 64800 + 240,
      // which is row 135, column 240, the middle of the picture.
      EXPECT_NE(a.front(), a[a.size() / 2 + full->w / 2]) << "not a plain colour";
      // Alone at the bottom, an opaque layer's colours are its rows.
      if (c.form == Form::Rgb && tint.a == 255) {
        std::vector<uint32_t> alone(a.size());
        // An opaque layer at full alpha hides what lies under it, so leaving out the base must not
        // change a single pixel.
        compositeBackdrop({fromLayer}, alone.data(), full->w * 4, full->w, full->h, all, {14, 22, 30, 255});
        EXPECT_TRUE(alone == a);
      }
    }
  }
}

TEST(SpriteLibrary, APictureWhoseStripsChangeFormIsKeptInTheFormOfTheWhole) {
  // Strips come top first: the first that the form kept so far cannot hold
  // turns what was kept into the form that can.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: made in one go";
  const std::string dir = ::testing::TempDir() + "/zepo_layer_assets";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    const char* top;     // the upper 800 rows
    const char* bottom;  // the rest
    bool rgb;            // else whole
  };
  // Half-transparent white fits in alpha alone until a colour arrives, and opaque colour fits
  // without alpha until a transparent part arrives; both end whole. Opaque white followed by
  // opaque colour still needs no alpha, so it ends as colours only.
  for (const Case c : {Case{"white_then_colour", R"(fill="#ffffff" fill-opacity="0.5")", R"(fill="#c03020")", false},
                       Case{"opaque_then_seen_through", R"(fill="#c03020")", R"(fill="#20c030" fill-opacity="0.5")", false},
                       Case{"opaque_white_then_colour", R"(fill="#ffffff")", R"(fill="#c03020")", true}}) {
    SCOPED_TRACE(c.name);
    // The natural size equals the size asked for, so nothing is scaled and the change falls
    // exactly at row 800 of 1080, well below the first strip.
    const std::string svg =
        std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080" viewBox="0 0 1920 1080">)") +
        R"(<rect width="1920" height="800" )" + c.top + "/>" + R"(<rect y="800" width="1920" height="280" )" +
        c.bottom + "/></svg>";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the library reads it.
    std::ofstream(dir + "/" + c.name + ".svg") << svg;
    SoftwareTarget t;
    SpriteLibrary lib(t.renderer, dir);
    SpriteLibrary::LayerPixels layer;
    ASSERT_TRUE(lib.layerPixels(c.name, 1920, 1080, layer));
    EXPECT_EQ(layer.argb == nullptr, c.rgb);
    EXPECT_EQ(layer.rgb != nullptr, c.rgb);
    EXPECT_EQ(layer.alpha, nullptr);
    // The reference comes from the same strip rasteriser but stays in full pixels, so a difference
    // can only come from the change of form. This surface is the test's own and is freed below.
    SDL_Surface* whole = rasteriseInStrips(svg, 1920, 1080, 1920);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(layer.w, whole->w);
    ASSERT_EQ(layer.h, whole->h);
    const SDL_Rect all{0, 0, whole->w, whole->h};
    std::vector<uint32_t> a(static_cast<size_t>(whole->w) * whole->h), b(a.size());
    const BackdropLayer base{nullptr, nullptr, 0, {40, 90, 200, 255}, all};
    compositeBackdrop({base, {whole, nullptr, 0, {255, 255, 255, 255}, all}}, a.data(), whole->w * 4, whole->w,
                      whole->h, all, {14, 22, 30, 255});
    compositeBackdrop({base, {layer.argb, nullptr, 0, {255, 255, 255, 255}, all, layer.opaque, layer.rgb, layer.rgbPitch}},
                      b.data(), whole->w * 4, whole->w, whole->h, all, {14, 22, 30, 255});
    EXPECT_TRUE(a == b);
    SDL_FreeSurface(whole);
  }
  std::filesystem::remove_all(dir);
}

TEST(SpriteLibrary, ABigPictureMadeIntoItsTextureStripByStripHasThePicturesPixels) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: made in one go";
  SdlSession sdl{false};
  // The shared 256 x 256 target is too small here; 1600 x 1100 holds the whole 1560 x 1014 panel.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1600, 1100, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  {
    // The enclosing block ends the library's life, and its textures with it, before the renderer
    // is destroyed.
    SpriteLibrary lib(r, ZEPO_TEST_ASSETS);
    const auto* tex = lib.get("ui/panel", 1560, 1014);  // a dialog's panel at full screen
    ASSERT_NE(tex, nullptr);
    SDL_Surface* px = lib.pixels("ui/panel", 1560, 1014);
    ASSERT_NE(px, nullptr);
    ASSERT_EQ(tex->w, px->w);
    ASSERT_EQ(tex->h, px->h);
    EXPECT_FALSE(tex->opaque) << "rounded corners";
    EXPECT_GT(tex->solidInset, 0);
    // Without blending, the copy writes colour and alpha as they are, so the target holds the
    // texture's own pixels.
    SDL_SetTextureBlendMode(tex->tex, SDL_BLENDMODE_NONE);
    // Source and destination have the same size, so no scaling filter touches the pixels.
    const SDL_Rect dst{0, 0, tex->w, tex->h};
    SDL_RenderCopy(r, tex->tex, nullptr, &dst);
    // SDL may queue drawing commands; the flush makes sure they have run before the target's
    // memory is read directly.
    SDL_RenderFlush(r);
    long differ = 0;
    for (int y = 0; y < px->h; ++y)
      for (int x = 0; x < px->w; ++x) {
        const auto a = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(px->pixels) + y * px->pitch)[x];
        const auto b = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(target->pixels) + y * target->pitch)[x];
        differ += a != b;
      }
    EXPECT_EQ(differ, 0);
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}
