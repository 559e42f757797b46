#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "backend/window/HeadlessStage.h"
#include "backend/window/MotionPace.h"
#include "backend/window/RadialFills.h"
#include "backend/window/SdlSession.h"
#include "backend/window/tests/DemoTable.h"
#include "backend/window/tests/Pixels.h"
#include "engine/Device.h"
#include "engine/PictureCache.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

using namespace zepo::window;
using namespace zepo::window::testing;
using engine::Color;
using engine::GameObject;
using engine::Image;

namespace {

// A bare screen: a dark grey backdrop the size of the canvas.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sdl.ok()) << sdl.error();
    dev.screens().registerScreen("Blank", [this](engine::Device& d, GameObject& root) {
      auto& bg = d.create("bg", &root);
      bg.setSize({1920, 1080});
      bg.addComponent<Image>("", Color::rgb8(40, 40, 40));
      rootObj = &root;
    });
    dev.screens().load("Blank");
    stage.frame();
  }
  GameObject& rect(const std::string& name, GameObject& parent, engine::Vec3 pos, engine::Vec2 size, Color c) {
    auto& o = dev.create(name, &parent);
    o.setLocalPosition(pos);
    o.setSize(size);
    o.addComponent<Image>("", c);
    return o;
  }
  SDL_Surface* draw() {
    stage.draw();
    return stage.surface();
  }
  SdlSession sdl{false};
  engine::Device dev;
  HeadlessStage stage{dev};
  GameObject* rootObj = nullptr;
};

const Rgb kGrey{40, 40, 40}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0};

}  // namespace

TEST_F(RenderTest, ParentsDrawBeforeChildrenAndSiblingsInOrder) {
  auto& a = rect("a", *rootObj, {-300, 0}, {200, 200}, Color(1, 0, 0));
  rect("child", a, {0, 0}, {100, 100}, Color(0, 0, 1));
  rect("b", *rootObj, {-150, 0}, {200, 200}, Color(0, 1, 0));  // a later sibling covers part of a
  auto& hidden = rect("hidden", *rootObj, {300, 0}, {200, 200}, Color(1, 0, 0));
  hidden.setActive(false);
  SDL_Surface* s = draw();
  EXPECT_TRUE(near(at(s, -380, 0), kRed));
  EXPECT_TRUE(near(at(s, -220, 0), kGreen)) << "b is drawn after a";
  EXPECT_TRUE(near(at(s, -330, 30), kBlue)) << "a's child is drawn over a";
  EXPECT_TRUE(near(at(s, 300, 0), kGrey)) << "inactive objects are not drawn";
}

TEST_F(RenderTest, PositionRotationScaleAndTint) {
  auto& r = rect("r", *rootObj, {200, 100}, {300, 20}, Color(1, 0, 0));
  r.setLocalRotation({0, 0, 90});  // now tall and thin
  auto& s2 = rect("s", *rootObj, {-400, -200}, {50, 50}, Color(0, 0, 1, 0.5f));
  s2.setLocalScale({3, 3, 1});
  SDL_Surface* s = draw();
  EXPECT_TRUE(near(at(s, 200, 220), kRed));
  EXPECT_TRUE(near(at(s, 320, 100), kGrey)) << "turned by 90 degrees, it no longer reaches sideways";
  // Half-transparent blue over grey, 150 units wide after the scale.
  const Rgb mixed = at(s, -400 + 70, -200);
  EXPECT_TRUE(near(mixed, {20, 20, 148}, 6)) << mixed.r << "," << mixed.g << "," << mixed.b;
  EXPECT_TRUE(near(at(s, -400 + 80, -200), kGrey));
}

TEST_F(RenderTest, RadialFillStartsAtTwelveAndRunsClockwise) {
  // A plain rectangle, and a picture (its pixels masked by angle).
  for (const char* sprite : {"", "cards/shape_red"}) {
  SCOPED_TRACE(sprite);
  auto& ring = rect(std::string("ring") + sprite, *rootObj, {0, 0}, {400, 400}, Color(0, 1, 0));
  auto* img = ring.getComponent<Image>();
  img->sprite = sprite;
  img->fillMethod = engine::FillMethod::Radial;
  img->fillAmount = 0.6f;
  SDL_Surface* s = draw();
  struct Probe {
    float turn;  // fraction of a turn from 12 o'clock, clockwise
    bool filled;
  } probes[] = {{0.05f, true}, {0.25f, true}, {0.5f, true}, {0.55f, true}, {0.65f, false}, {0.75f, false},
                {0.95f, false}};
  for (auto& p : probes) {
    const float a = p.turn * 2 * 3.14159265f;
    const Rgb px = at(s, 150 * std::sin(a), 150 * std::cos(a));
    EXPECT_EQ(near(px, kGreen), p.filled) << "at " << p.turn << " of a turn";
  }
  img->fillClockwise = false;
  s = draw();
  EXPECT_FALSE(near(at(s, 150, 0), kGreen)) << "anticlockwise, 3 o'clock is the last quarter";
  EXPECT_TRUE(near(at(s, -150, 0), kGreen));
  ring.setActive(false);
  }
}

TEST_F(RenderTest, LinearFillsCutTheImage) {
  auto& h = rect("h", *rootObj, {-300, 0}, {400, 100}, Color(1, 0, 0));
  h.getComponent<Image>()->fillMethod = engine::FillMethod::Horizontal;
  h.getComponent<Image>()->fillAmount = 0.25f;
  auto& v = rect("v", *rootObj, {300, 0}, {100, 400}, Color(0, 0, 1));
  v.getComponent<Image>()->fillMethod = engine::FillMethod::Vertical;
  v.getComponent<Image>()->fillAmount = 0.5f;
  SDL_Surface* s = draw();
  EXPECT_TRUE(near(at(s, -450, 0), kRed));
  EXPECT_TRUE(near(at(s, -380, 0), kGrey));
  EXPECT_TRUE(near(at(s, 300, -100), kBlue));
  EXPECT_TRUE(near(at(s, 300, 100), kGrey));
}

TEST_F(RenderTest, RichTextColoursAlignsAndBolds) {
  auto& label = dev.create("label", rootObj);
  label.setSize({1200, 200});
  label.addComponent<engine::Text>("<align=left><#ff0000>RRR</color> <#00ff00>GGG</color></align>", 80);
  SDL_Surface* s = draw();
  auto count = [&](float x0, float x1, Rgb want) {
    int n = 0;
    for (float x = x0; x < x1; x += 2)
      for (float y = -40; y < 40; y += 2)
        if (near(at(s, x, y), want, 40)) ++n;
    return n;
  };
  // Left-aligned: the red run starts at the box's left edge, green follows.
  EXPECT_GT(count(-600, -450, kRed), 50);
  EXPECT_EQ(count(-600, -450, kGreen), 0);
  EXPECT_GT(count(-400, -100, kGreen), 50);
  EXPECT_EQ(count(-400, -100, kRed), 0);
  EXPECT_EQ(count(300, 600, kRed) + count(300, 600, kGreen), 0) << "nothing at the right edge";

  label.getComponent<engine::Text>()->text = "<align=right><b>WWWW</b></align>";
  s = draw();
  const Rgb white{255, 255, 255};
  EXPECT_EQ(count(-600, 0, white), 0);
  const int boldInk = count(300, 600, white);
  EXPECT_GT(boldInk, 50);
  label.getComponent<engine::Text>()->text = "<align=right>WWWW</align>";
  s = draw();
  EXPECT_LT(count(300, 600, white), boldInk) << "bold text has more ink";
}

TEST_F(RenderTest, PlainTextShowsMarkupInsteadOfObeyingIt) {
  auto& label = dev.create("label", rootObj);
  label.setSize({1600, 200});
  auto& t = label.addComponent<engine::Text>("<color=#ff0000><b>R", 60);
  t.mode = engine::TextMode::Plain;
  SDL_Surface* s = draw();
  int red = 0, inkLeft = 0;
  for (float x = -800; x < 800; x += 2)
    for (float y = -40; y < 40; y += 2) {
      if (near(at(s, x, y), kRed, 60)) ++red;
      if (x < -60 && !near(at(s, x, y), kGrey, 30)) ++inkLeft;
    }
  EXPECT_EQ(red, 0) << "the colour tag is text here";
  EXPECT_GT(inkLeft, 50) << "the tags are drawn, left of the centre";
}

TEST_F(RenderTest, AMaskCutsWhatItsChildrenDrawToItsRectangle) {
  auto& view = rect("view", *rootObj, {0, 0}, {200, 200}, Color(0, 0, 1));
  view.addComponent<engine::RectMask>();
  rect("content", view, {0, 150}, {100, 400}, Color(1, 0, 0));  // reaches far above the view
  rect("beside", *rootObj, {0, 300}, {20, 20}, Color(0, 1, 0));  // not a child: not cut
  SDL_Surface* s = draw();
  EXPECT_TRUE(near(at(s, 0, 80), kRed)) << "inside the view";
  EXPECT_TRUE(near(at(s, 30, 230), kGrey)) << "above the view the child is cut away";
  EXPECT_TRUE(near(at(s, 0, 300), kGreen));
  // It follows the view when it moves (the chat panel slides).
  view.setLocalPosition({400, 0, 0});
  s = draw();
  EXPECT_TRUE(near(at(s, 400, 80), kRed));
  EXPECT_TRUE(near(at(s, 400, 230), kGrey));
  EXPECT_TRUE(near(at(s, 0, 80), kGrey));
}

TEST_F(RenderTest, AWordWiderThanItsBoxBreaksAndTheFontMeasuresTheLines) {
  auto& label = dev.create("label", rootObj);
  label.setSize({300, 400});
  auto& t = label.addComponent<engine::Text>(std::string(60, 'W'), 40);
  t.mode = engine::TextMode::Plain;
  SDL_Surface* s = draw();
  int outside = 0, inside = 0;
  for (float y = -200; y < 200; y += 2)
    for (float x = -600; x < 600; x += 3) {
      const bool ink = !near(at(s, x, y), kGrey, 30);
      if (ink && (x < -160 || x > 160)) ++outside;
      if (ink && x > -150 && x < 150) ++inside;
    }
  EXPECT_EQ(outside, 0) << "the word is broken to the box's width";
  EXPECT_GT(inside, 100);
  // Game code asks the font how tall the lines stand: more than one line.
  ASSERT_TRUE(static_cast<bool>(dev.context<engine::TextMeasure>().height)) << "the stage measures with its font";
  const float h = engine::measureTextHeight(dev, t, 300);
  EXPECT_GT(h, 40 * 3);
  t.text = "W";
  EXPECT_LT(engine::measureTextHeight(dev, t, 300), 40 * 2);
}

TEST_F(RenderTest, TheCanvasIsLetterboxedIntoOtherShapes) {
  engine::Device d2;
  HeadlessStage square(d2, 600, 600);
  d2.screens().registerScreen("S", [](engine::Device& d, GameObject& root) {
    auto& bg = d.create("bg", &root);
    bg.setSize({1920, 1080});
    bg.addComponent<Image>("", Color(1, 1, 1));
  });
  d2.screens().load("S");
  square.frame();
  square.draw();
  SDL_Surface* s = square.surface();
  EXPECT_TRUE(near(pixel(s, 300, 10), {0, 0, 0})) << "a bar above the canvas";
  EXPECT_TRUE(near(pixel(s, 300, 590), {0, 0, 0})) << "and one below";
  EXPECT_TRUE(near(pixel(s, 300, 300), {255, 255, 255}));
  EXPECT_TRUE(near(pixel(s, 2, 300), {255, 255, 255})) << "the canvas spans the whole width";
}

// What waits off the stage (a panel parked past its right edge) stays out
// of the bars; a backdrop larger than the canvas may still fill them.
TEST_F(RenderTest, NothingButTheBackdropShowsInTheBars) {
  engine::Device d2;
  HeadlessStage wide(d2, 1100, 450);
  d2.screens().registerScreen("S", [](engine::Device& d, GameObject& root) {
    auto& bg = d.create("bg", &root);
    bg.setSize({2600, 1080});  // wider than the canvas
    bg.addComponent<Image>("", Color::rgb8(40, 40, 40));
    auto& parked = d.create("parked", &root);
    parked.setLocalPosition({960 + 200, 0, 0});
    parked.setSize({600, 600});
    parked.addComponent<Image>("", Color(1, 0, 0));
  });
  d2.screens().load("S");
  wide.frame();
  wide.draw();
  SDL_Surface* s = wide.surface();
  // 1100x450: the canvas is 800 wide between 150-pixel bars; the panel
  // spans pixels 908 to 1158, the backdrop 8 to 1091.
  EXPECT_TRUE(near(pixel(s, 930, 225), {255, 0, 0})) << "the panel's part on the stage";
  EXPECT_TRUE(near(pixel(s, 951, 225), {40, 40, 40})) << "none of it from the bar's first pixel";
  EXPECT_TRUE(near(pixel(s, 1000, 225), {40, 40, 40})) << "the backdrop, not the panel, in the bar";
  EXPECT_TRUE(near(pixel(s, 1095, 225), {0, 0, 0})) << "past the backdrop, black";
}

TEST_F(RenderTest, MissingSpritesDrawNothingAndAreLoggedOnce) {
  auto& o = rect("o", *rootObj, {0, 0}, {300, 300}, Color(1, 0, 0));
  o.getComponent<Image>()->sprite = "nothing/here";
  SDL_Surface* s = draw();
  draw();
  EXPECT_TRUE(near(at(s, 0, 0), kGrey));
  EXPECT_EQ(dev.log().count("sprite not found: nothing/here"), 1u);
}

TEST_F(RenderTest, TheSignatureChangesOnlyWhenTheFrameWould) {
  auto& o = rect("o", *rootObj, {0, 0}, {100, 100}, Color(1, 0, 0));
  Presenter& p = stage.presenter();
  EXPECT_TRUE(p.prepare());
  p.draw();
  EXPECT_FALSE(p.prepare()) << "nothing moved";
  o.setLocalPosition({1, 0});
  EXPECT_TRUE(p.prepare());
  p.draw();
  o.getComponent<Image>()->color = Color(0, 1, 0);
  EXPECT_TRUE(p.prepare());
  p.draw();
  o.getComponent<Image>()->fillAmount = 0.5f;
  o.getComponent<Image>()->fillMethod = engine::FillMethod::Radial;
  EXPECT_TRUE(p.prepare());
}

TEST(DemoTable, RendersWithEveryPictureAndLooksLikeATable) {
  SdlSession sdl(false);
  ASSERT_TRUE(sdl.ok()) << sdl.error();
  engine::Device d;
  HeadlessStage stage(d);
  demo::registerDemo(d);
  d.screens().load("DemoTable");
  stage.frame();
  stage.draw();
  SDL_Surface* s = stage.surface();
  for (auto& line : d.log().lines()) EXPECT_EQ(line.find("sprite"), std::string::npos) << line;
  EXPECT_GT(distinctColours(s), 200u) << "a real picture, not a flat fill";
  // The first card of the hand is a red 3: its face is red between the symbols.
  const Rgb face = at(s, -213 - 45, -390 + 20);
  EXPECT_GT(face.r, 180);
  EXPECT_LT(face.g, 110);
  std::string err;
  const char* out = std::getenv("ZEPO_DEMO_SHOT");
  if (out) {
    EXPECT_TRUE(stage.shot(out, err)) << err;
  }
}

TEST(IncrementalDrawing, MatchesAFullRedrawAfterChanges) {
  SdlSession sdl(false);
  ASSERT_TRUE(sdl.ok()) << sdl.error();
  engine::Device d;
  HeadlessStage stage(d);
  demo::registerDemo(d);
  d.screens().load("DemoTable");
  stage.frame();
  stage.draw();
  GameObject* root = d.roots().back().get();
  // A card flies and turns, a badge goes, a label changes, and a card moves
  // to the front of its hand. (A new tint would redraw everything.)
  auto* card = root->find("Hand0")->child(2);
  card->setLocalPosition({300, 400});
  card->setLocalRotation({0, 0, 33});
  root->find("SkipBadge")->setActive(false);
  root->find("Banner")->getComponent<engine::Text>()->text = "Kate plays a <b>skip</b>";
  root->find("Hand0")->child(0)->toFront();
  stage.draw();
  EXPECT_LT(stage.presenter().tree().lastRedrawnArea(), 1920LL * 1080) << "only the changed parts";
  SDL_Surface* inc = SDL_DuplicateSurface(stage.surface());
  stage.presenter().invalidate();
  stage.draw();
  SDL_Surface* full = stage.surface();
  long long differ = 0;
  for (int y = 0; y < full->h; ++y)
    for (int x = 0; x < full->w; ++x)
      // SDL's scaled copies sample up to half a pixel differently when
      // clipped, which shifts anti-aliased edges by a few dozen levels; a
      // stale or missing object differs by far more.
      if (!near(pixel(inc, x, y), pixel(full, x, y), 64)) {
        if (differ < 5) {
          const Rgb a = pixel(inc, x, y), b = pixel(full, x, y);
          ADD_FAILURE() << "at " << x << "," << y << ": " << a.r << "," << a.g << "," << a.b << " vs " << b.r << ","
                        << b.g << "," << b.b;
        }
        ++differ;
      }
  SDL_FreeSurface(inc);
  EXPECT_EQ(differ, 0) << "pixels that the incremental frame got wrong";
}

TEST_F(RenderTest, LargeTurnedPicturesAreDrawn) {
  // The software triangle filler cannot take these in one piece.
  auto& o = dev.create("big", rootObj);
  o.setSize({900, 900});
  o.setLocalRotation({0, 0, 17});
  o.addComponent<Image>("table/tint", Color(1, 0, 0));
  auto& w = dev.create("wild", rootObj);
  w.setSize({700, 700});
  w.setLocalRotation({0, 0, 0.01f});
  w.addComponent<Image>("anim/wild_3");
  SDL_Surface* s = draw();
  EXPECT_GT(distinctColours(s), 20u);
}

TEST_F(RenderTest, DownloadedPicturesShowFromTheDevicesCache) {
  zepo::Picture p;
  p.width = p.height = 2;
  for (int i = 0; i < 4; ++i) p.rgba.insert(p.rgba.end(), {0, 0, 255, 255});
  dev.context<zepo::PictureCache>().put("web:http://127.0.0.1/me.png", std::move(p));
  auto& o = rect("pic", *rootObj, {0, 0}, {300, 300}, Color(1, 1, 1));
  o.getComponent<Image>()->sprite = "web:http://127.0.0.1/me.png";
  SDL_Surface* s = draw();
  EXPECT_TRUE(near(at(s, 0, 0), kBlue)) << "the cached picture is drawn";
}

// A picture drawn at its own size (copied, not scaled): left half red,
// right half blue, and mirrored or turned half round as its object is.
TEST_F(RenderTest, PicturesAtTheirOwnSizeFollowMirrorsAndHalfTurns) {
  zepo::Picture p;
  p.width = 40;
  p.height = 20;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      // The top-left quarter is green, so a flip upside down shows too.
      const bool green = x < 20 && y < 10;
      const bool left = x < 20;
      p.rgba.insert(p.rgba.end(), {static_cast<uint8_t>(green ? 0 : left ? 255 : 0),
                                   static_cast<uint8_t>(green ? 255 : 0), static_cast<uint8_t>(left ? 0 : 255), 255});
    }
  dev.context<zepo::PictureCache>().put("web:http://127.0.0.1/halves.png", std::move(p));
  struct Case {
    const char* what;
    engine::Vec3 rotation, scale;
    Rgb topLeft, bottomLeft, topRight;
  };
  const Case cases[] = {
      {"as it is", {0, 0, 0}, {1, 1, 1}, kGreen, kRed, kBlue},
      {"half a turn", {0, 0, 180}, {1, 1, 1}, kBlue, kBlue, kRed},
      {"left to right", {0, 0, 0}, {-1, 1, 1}, kBlue, kBlue, kGreen},
      {"upside down", {0, 0, 0}, {1, -1, 1}, kRed, kGreen, kBlue},
  };
  auto& o = rect("halves", *rootObj, {101, 51}, {40, 20}, Color(1, 1, 1));
  o.getComponent<Image>()->sprite = "web:http://127.0.0.1/halves.png";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    o.setLocalRotation(c.rotation);
    o.setLocalScale(c.scale);
    SDL_Surface* s = draw();
    EXPECT_TRUE(near(at(s, 101 - 15, 51 + 5), c.topLeft));
    EXPECT_TRUE(near(at(s, 101 - 15, 51 - 5), c.bottomLeft));
    EXPECT_TRUE(near(at(s, 101 + 15, 51 + 5), c.topRight));
    EXPECT_TRUE(near(at(s, 101 + 25, 51), kGrey)) << "nothing drawn beside it";
  }
  // Drawn at twice its size, it is stretched the same ways.
  o.setSize({80, 40});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("twice as large, ") + c.what);
    o.setLocalRotation(c.rotation);
    o.setLocalScale(c.scale);
    SDL_Surface* s = draw();
    EXPECT_TRUE(near(at(s, 101 - 30, 51 + 10), c.topLeft));
    EXPECT_TRUE(near(at(s, 101 - 30, 51 - 10), c.bottomLeft));
    EXPECT_TRUE(near(at(s, 101 + 30, 51 + 10), c.topRight));
    EXPECT_TRUE(near(at(s, 101 + 45, 51), kGrey)) << "nothing drawn beside it";
  }
}

// A turn timer running down: each frame draws again only the slice it
// gave up, and the frame is what a full redraw makes.
TEST_F(RenderTest, ARadialFillRunningDownRedrawsOnlyItsSlice) {
  auto& ring = rect("ring", *rootObj, {-300, 100}, {190, 190}, Color(1, 1, 1));
  Image* img = ring.getComponent<Image>();
  img->sprite = "ui/timer_ring";
  img->fillMethod = engine::FillMethod::Radial;
  img->fillAmount = 0.97f;
  draw();
  const long long whole = 194LL * 194;
  for (float fill : {0.96f, 0.9f, 0.74f, 0.5f, 0.26f, 0.12f, 0.01f}) {
    SCOPED_TRACE(fill);
    img->fillAmount = fill;
    stage.draw();
    const long long redrawn = stage.presenter().tree().lastRedrawnArea();
    EXPECT_GT(redrawn, 0);
    if (fill == 0.96f) {
      EXPECT_LT(redrawn * 4, whole) << "a small step redraws a small slice";
    }
    SDL_Surface* inc = SDL_DuplicateSurface(stage.surface());
    stage.presenter().invalidate();
    stage.draw();
    long long differ = 0;
    for (int y = 0; y < inc->h; ++y)
      for (int x = 0; x < inc->w; ++x)
        if (!near(pixel(inc, x, y), pixel(stage.surface(), x, y), 2)) ++differ;
    SDL_FreeSurface(inc);
    EXPECT_EQ(differ, 0) << "pixels the slice left stale";
  }
}

// A turn timer on whole pixels is drawn again when its rim has moved by a
// pixel, not on every frame; whatever the frames in between did, what it
// shows then is what a fresh frame shows.
TEST_F(RenderTest, ATurnTimerIsDrawnAgainOnlyWhenItsRimMovesAPixel) {
  auto& ring = rect("ring", *rootObj, {-300, 100}, {190, 190}, Color(1, 1, 1));
  auto& other = rect("other", *rootObj, {400, -200}, {40, 40}, Color(0, 0, 1));
  Image* img = ring.getComponent<Image>();
  img->sprite = "ui/timer_ring";
  img->fillMethod = engine::FillMethod::Radial;
  // One pixel at the rim of a 190-pixel ring; fills are set between steps.
  const float steps = std::ceil(2 * 3.1415927f * 95);
  auto at = [steps](float k) { return k / steps; };
  img->fillAmount = at(477.5f);
  Presenter& p = stage.presenter();
  p.prepare();
  p.draw();
  auto stale = [&] {
    SDL_Surface* inc = SDL_DuplicateSurface(stage.surface());
    p.invalidate();
    p.prepare();
    p.draw();
    long long differ = 0;
    for (int y = 0; y < inc->h; ++y)
      for (int x = 0; x < inc->w; ++x)
        if (!near(pixel(inc, x, y), pixel(stage.surface(), x, y), 2)) ++differ;
    SDL_FreeSurface(inc);
    return differ;
  };

  img->fillAmount = at(477.2f);
  EXPECT_FALSE(p.prepare()) << "less than a pixel at the rim";
  img->fillAmount = at(476.5f);
  EXPECT_TRUE(p.prepare());
  p.draw();
  EXPECT_EQ(stale(), 0);

  // Drawn for another item while the ring has moved by less than a pixel;
  // the ring's next step still redraws all that it gave up since.
  img->fillAmount = at(476.1f);
  other.setLocalPosition({420, -200});
  EXPECT_TRUE(p.prepare());
  p.draw();
  img->fillAmount = at(475.5f);
  EXPECT_TRUE(p.prepare());
  p.draw();
  EXPECT_EQ(stale(), 0);

  // Running down as in a 15 s turn at 60 frames a second.
  int drawn = 0;
  for (int f = 0; f < 120; ++f) {
    img->fillAmount -= 1.0f / 900;
    if (p.prepare()) {
      p.draw();
      ++drawn;
    }
  }
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, 100) << "a 190-pixel ring steps about 600 times a turn, not 900";
  img->fillAmount = std::floor(img->fillAmount * steps - 1) / steps + at(0.5f);
  EXPECT_TRUE(p.prepare());
  p.draw();
  EXPECT_EQ(stale(), 0);
}

// A mask brought from one fill to the next shows what a fresh one shows:
// down, up, and with a new tint.
TEST(RadialFills, AMaskMadeStepByStepIsTheFreshOne) {
  SdlSession sdl(false);
  ASSERT_TRUE(sdl.ok()) << sdl.error();
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(r, nullptr);
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 37, 29, 32, SDL_PIXELFORMAT_ARGB8888);
  for (int y = 0; y < src->h; ++y)
    for (int x = 0; x < src->w; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(src->pixels) + y * src->pitch)[x] =
          static_cast<uint32_t>((x * 7 + y * 3) % 256) << 24 | static_cast<uint32_t>(x * 6) << 16 |
          static_cast<uint32_t>(y * 8) << 8 | 99;
  auto texels = [](SDL_Texture* t) {
    void* px = nullptr;
    int pitch = 0, w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    std::vector<uint32_t> out;
    if (SDL_LockTexture(t, nullptr, &px, &pitch) != 0) return out;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) out.push_back(reinterpret_cast<const uint32_t*>(static_cast<uint8_t*>(px) + y * pitch)[x]);
    SDL_UnlockTexture(t);
    return out;
  };
  struct Step {
    float fill;
    SDL_Color tint;
  };
  const SDL_Color white{255, 255, 255, 255}, amber{250, 180, 20, 200};
  const Step steps[] = {{0.9f, white}, {0.85f, white}, {0.4f, white}, {0.7f, white}, {0.7f, amber}, {0.2f, amber}, {1, amber}};
  RadialFills stepped(r);
  for (const Step& st : steps) {
    SCOPED_TRACE(st.fill);
    SDL_Texture* a = stepped.masked(src, 1, st.fill, true, st.tint);
    RadialFills fresh(r);
    SDL_Texture* b = fresh.masked(src, 1, st.fill, true, st.tint);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(texels(a) == texels(b));
  }
  SDL_FreeSurface(src);
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(target);
}

TEST(TurnedImages, ResamplingFollowsTheTurn) {
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(src, nullptr);
  static_cast<uint32_t*>(src->pixels)[0] = 0xffff0000;  // left: red
  static_cast<uint32_t*>(src->pixels)[1] = 0xff0000ff;  // right: blue
  // A quarter turn: local x (the picture's width) runs down the pixels.
  const engine::Affine m{0, 1, -1, 0, 10.5f, 10};
  int x0 = 0, y0 = 0;
  SDL_Surface* out = resampleTurned(src, m, 1, 0.5f, {255, 255, 255, 255}, &x0, &y0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->w, 1);
  EXPECT_EQ(out->h, 2);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(y0, 9);
  const auto* px = static_cast<const uint32_t*>(out->pixels);
  const int stride = out->pitch / 4;
  EXPECT_EQ(px[0], 0xffff0000u) << "the left end on top";
  EXPECT_EQ(px[stride], 0xff0000ffu);
  SDL_FreeSurface(out);
  // A tint is part of the result; outside the picture stays clear.
  out = resampleTurned(src, m, 1, 0.5f, {0, 255, 255, 128}, &x0, &y0);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(static_cast<const uint32_t*>(out->pixels)[0], 0x80000000u);
  SDL_FreeSurface(out);
  SDL_FreeSurface(src);
}

TEST_F(RenderTest, TurnedPicturesAreDrawnAsTurned) {
  auto& o = dev.create("card", rootObj);
  o.setSize({100, 300});
  o.setLocalRotation({0, 0, 90});
  o.addComponent<Image>("cards/face", Color(1, 0, 0));
  SDL_Surface* s = draw();
  EXPECT_GT(at(s, 120, 0).r, 180) << "lying across";
  EXPECT_LT(at(s, 120, 0).g, 60);
  EXPECT_TRUE(near(at(s, 0, 120), kGrey)) << "not standing up";
  EXPECT_LE(stage.presenter().tree().lastTriangles(), 2u) << "the backdrop only: the card is a copy, not cells";
}

TEST_F(RenderTest, PicturesOffTheTargetAreNotMadeUntilTheyComeIntoView) {
  // A panel slid out to the right, as the chat panel waits.
  auto& panel = dev.create("panel", rootObj);
  panel.setSize({640, 840});
  panel.setLocalPosition({1400, 0});
  panel.addComponent<Image>("ui/panel");
  draw();
  auto& sprites = stage.presenter().sprites();
  EXPECT_EQ(sprites.textureCount(), 0u) << "nothing of it shows";
  panel.setLocalPosition({500, 0});  // slid in
  SDL_Surface* s = draw();
  EXPECT_EQ(sprites.textureCount(), 1u);
  const Rgb c = at(s, 500, 0);
  EXPECT_FALSE(near(c, kGrey)) << "drawn once it is in view";
  EXPECT_GT(c.b, c.r + 20) << "the panel's blue";
}

TEST_F(RenderTest, ABackdropWhosePixelsWereLetGoIsMadeAgainTheSame) {
  // The table's bottom: its backdrop and the colour tint over it.
  for (const char* sprite : {"BG1", "table/tint"}) {
    auto& o = dev.create(sprite, rootObj);
    o.setSize({1920, 1080});
    o.addComponent<Image>(sprite);
  }
  auto* tint = rootObj->children().back()->getComponent<Image>();
  tint->color = Color(0.9f, 0.2f, 0.2f, 1);
  SDL_Surface* first = SDL_DuplicateSurface(draw());
  auto& sprites = stage.presenter().sprites();
  sprites.releasePixels("BG1");
  sprites.releasePixels("table/tint");
  tint->color = Color(0.2f, 0.2f, 0.9f, 1);  // a fade's step: laid again
  SDL_Surface* blue = draw();
  EXPECT_GT(at(blue, -940, 520).b, at(blue, -940, 520).r) << "the new tint shows";
  tint->color = Color(0.9f, 0.2f, 0.2f, 1);
  SDL_Surface* again = draw();
  ASSERT_EQ(first->w, again->w);
  long differ = 0;
  for (int y = 0; y < first->h; ++y)
    for (int x = 0; x < first->w; ++x) differ += !near(pixel(first, x, y), pixel(again, x, y), 0);
  EXPECT_EQ(differ, 0);
  SDL_FreeSurface(first);
}

TEST_F(RenderTest, WhatLaterOpaqueItemsCoverIsLeftOut) {
  // Under a blue square: a red one inside it, a green one sticking out, a
  // card face under its own back, and a label.
  rect("under", *rootObj, {0, 0}, {100, 100}, Color(1, 0, 0));
  rect("out", *rootObj, {150, 0}, {200, 100}, Color(0, 1, 0));
  auto& t = dev.create("label", rootObj);
  t.setSize({100, 40});
  t.addComponent<engine::Text>("hidden", 20);
  rect("over", *rootObj, {0, 0}, {300, 300}, Color(0, 0, 1));
  auto& card = dev.create("card", rootObj);
  card.setLocalPosition({-500, 0});
  card.setSize({120, 176});
  card.setLocalRotation({0, 0, -60});
  auto& face = dev.create("face", &card);
  face.setSize({120, 176});
  face.addComponent<Image>("cards/face", Color(1, 0, 0));
  auto& back = dev.create("back", &card);
  back.setSize({120, 176});
  back.addComponent<Image>("cards/back");
  SDL_Surface* s = draw();
  EXPECT_EQ(stage.presenter().tree().lastHidden(), 3u) << "the red square, the label and the face";
  EXPECT_TRUE(near(at(s, 0, 0), kBlue));
  EXPECT_TRUE(near(at(s, 220, 0), kGreen)) << "what sticks out is drawn";
  const Rgb b = at(s, -500 + 61, 35);  // towards the card's top, off the logo
  EXPECT_LT(b.r, 120) << "the back is on top";
  EXPECT_GT(b.b, b.r);
}

TEST_F(RenderTest, TextLayoutIsBoundedByTheBoxNotTheText) {
  // The redirect message's box: 900 x 260 at 40 units, drawn 1:1.
  const engine::Vec2 box{900, 260};
  struct Case {
    const char* what;
    std::string text;
    bool rich;
  };
  const Case cases[] = {
      {"100,000 spaces", std::string(100000, ' '), true},
      {"40,000 spaces then a word", std::string(40000, ' ') + "end", true},
      {"one word of 100,000 letters", std::string(100000, 'x'), true},
      {"50,000 short words", [] {
         std::string s;
         for (int i = 0; i < 50000; ++i) s += "ab ";
         return s;
       }(), true},
      {"100,000 line breaks", std::string(100000, '\n') + "x", false},
      {"50,000 '<' then '>'", std::string(50000, '<') + ">", true},
  };
  TextRenderer& tr = stage.presenter().text();
  ASSERT_TRUE(tr.fontsLoaded());
  for (const Case& c : cases) {
    engine::Text t(c.text, 40);
    t.mode = c.rich ? engine::TextMode::Rich : engine::TextMode::Plain;
    const auto pieces = tr.layout(t, box, 1.0f);
    EXPECT_LE(tr.lastLines(), 6u) << c.what << ": no more lines than fit";
    EXPECT_LE(tr.lastMeasured(), 1000u) << c.what << ": the work stays within the box";
    for (auto& p : pieces) EXPECT_LE(p.size.x, box.x + 2 * 40) << c.what;
  }
  // Ordinary text still wraps onto lines and keeps every word.
  engine::Text t("one two three four five six seven eight nine ten eleven twelve", 40);
  tr.layout(t, {300, 400}, 1.0f);
  EXPECT_GE(tr.lastLines(), 3u);
  EXPECT_LE(tr.lastLines(), 8u);
}

namespace {

// What changes on a 1920x1080 target from one 1/60 s frame to the next,
// and how soon the next frame is needed once that has gone on a while.
TEST_F(RenderTest, ASlowMotionIsSteppedAPixelAtATimeAndAnyOtherChangeAtFullRate) {
  constexpr double kFrame = 1.0 / 60;
  auto& box = rect("box", *rootObj, {0, 0}, {100, 100}, Color(1, 0, 0));
  auto& ring = rect("ring", *rootObj, {-400, 0}, {190, 190}, Color(1, 1, 1));
  Image* fill = ring.getComponent<Image>();
  fill->fillMethod = engine::FillMethod::Radial;
  fill->fillAmount = 0.9f;
  const float rim = std::ceil(2 * 3.1415927f * 95);
  struct Case {
    const char* what;
    std::function<void(int frame)> change;
    double lo, hi;
  };
  auto moveBy = [&](float px) { return [&box, px](int k) { box.setLocalPosition({px * k, 0, 0}); }; };
  const std::vector<Case> cases = {
      {"nothing changes", [](int) {}, MotionPace::kSlowest, MotionPace::kSlowest},
      {"half a pixel a frame", moveBy(0.5f), 2 * kFrame * 0.99, 2 * kFrame * 1.01},
      {"a pixel and a half a frame", moveBy(1.5f), kFrame, kFrame},
      {"a turn timer's rim, 0.4 pixels a frame",
       [&](int k) { fill->fillAmount = 0.9f - 0.4f * static_cast<float>(k) / rim; }, 2.5 * kFrame * 0.99,
       2.5 * kFrame * 1.01},
      {"a tint fading", [&](int k) { box.getComponent<Image>()->color.a = 1 - 0.001f * static_cast<float>(k); }, kFrame,
       kFrame},
      {"a picture turning slowly", [&](int k) { box.setLocalRotation({0, 0, 0.01f * static_cast<float>(k)}); }, kFrame,
       kFrame},
      {"a picture shown and hidden", [&](int k) { ring.setActive(k % 2 == 0); }, kFrame, kFrame},
  };
  Presenter& p = stage.presenter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionPace pace;
    double last = 0;
    for (int k = 0; k < 20; ++k) {
      c.change(k);
      p.prepare();
      const double next = pace.next(p.items(), kFrame, false);
      // A motion that speeds up is caught: the wait grows by half at most.
      if (k > 0) {
        EXPECT_LE(next, last * 1.5 + 1e-9);
      }
      last = next;
    }
    EXPECT_GE(last, c.lo);
    EXPECT_LE(last, c.hi);
    box.setLocalPosition({0, 0, 0});
    box.setLocalRotation({0, 0, 0});
    box.getComponent<Image>()->color.a = 1;
    ring.setActive(true);
    fill->fillAmount = 0.9f;
  }
  // Something the items cannot show yet (a tween made, input) asks for
  // the next frame at once, however still the screen is.
  MotionPace pace;
  for (int k = 0; k < 10; ++k) {
    p.prepare();
    pace.next(p.items(), kFrame, false);
  }
  p.prepare();
  EXPECT_EQ(pace.next(p.items(), kFrame, true), kFrame);
}

}  // namespace
