// With a banner showing, the table and the result screen keep its strip
// free: every control lies wholly on the canvas, above the banner, and a
// tap at its centre reaches it, at 16:9, 4:3 and 21:9.
#include <algorithm>
#include <string>
#include <vector>

#include "ads/house/HouseOverlay.h"
#include "engine/Display.h"
#include "engine/Input.h"
#include "engine/ui/Button.h"
#include "match/tests/TableFixture.h"

namespace zepo::testing {
namespace {

// An axis-aligned box in canvas units: the origin is the canvas centre and y grows upward, so lo
// is the bottom left corner.
struct Box {
  engine::Vec2 lo, hi;
};

// Takes two opposite corners in the object's own space through the world to the canvas. A turn or
// a negative scale can swap which corner is lower, so min and max per axis sort them again.
Box canvasBox(const engine::GameObject& o) {
  const engine::Vec2 h = o.size() * 0.5f;
  const engine::Vec2 a = engine::worldToCanvas(o.toWorld({-h.x, -h.y}));
  const engine::Vec2 b = engine::worldToCanvas(o.toWorld({h.x, h.y}));
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// An object's own flag says nothing of its ancestors, so the walk climbs to the root: one inactive
// or zero-scaled ancestor hides everything below it.
bool shown(const engine::GameObject& o) {
  for (const engine::GameObject* p = &o; p; p = p->parent())
    if (!p->activeSelf() || p->localScale().x == 0) return false;
  return true;
}

// Depth first, and a hidden object cuts off its whole subtree. Appends to `out` without clearing
// it, so callers pass an empty vector.
void collectButtons(engine::GameObject& o, std::vector<engine::GameObject*>& out) {
  // The closed chat panel waits beside the canvas, as it should.
  if (!shown(o) || o.name() == "Chat") return;
  if (o.getComponent<engine::Button>()) out.push_back(&o);
  for (auto& c : o.children()) collectButtons(*c, out);
}

struct Screen {
  const char* what;
  int w, h;
};
const Screen kScreens[] = {{"16:9", 1280, 720}, {"4:3", 1024, 768}, {"21:9", 2520, 1080}};

struct BannerLayout : TableFixture {
  float strip = 0;
  int handle = 0;
  void showBanner(const Screen& s) {
    const float scale = std::min(s.w / engine::kCanvasWidth, s.h / engine::kCanvasHeight);
    // The display is set before the banner is added, because the banner's size in canvas units
    // depends on it. The scale is the smaller of the two ratios, so the whole canvas fits the
    // screen.
    d.context<engine::DisplayInfo>() = {s.w, s.h, 96, scale};
    handle = HouseOverlay::of(d).addBanner("", "", {468, 60});
    drv.step();
    strip = HouseOverlay::bannerCanvasSize(d, {468, 60}).y;
  }
  // `o` is wholly on the canvas above the banner, and a tap at its centre reaches it.
  void expectClear(engine::GameObject& o, const std::string& name) {
    const Box b = canvasBox(o);
    EXPECT_GE(b.lo.x, -engine::kCanvasWidth / 2 - 0.5f) << name;
    EXPECT_LE(b.hi.x, engine::kCanvasWidth / 2 + 0.5f) << name;
    EXPECT_LE(b.hi.y, engine::kCanvasHeight / 2 + 0.5f) << name;
    EXPECT_GE(b.lo.y, -engine::kCanvasHeight / 2 + strip - 0.5f) << name << " lies under the banner";
    // The half unit of slack above forgives rounding only; the tap test needs none, as it aims at
    // the middle.
    const engine::Vec2 centre = (b.lo + b.hi) * 0.5f;
    engine::GameObject* target = d.input().pointerTargetAt(centre);
    bool reached = false;
    // The tap counts if it hits the control or something inside it, found by climbing from the
    // target, or if the control itself lies inside the target, found by climbing from the control.
    // With no target neither walk succeeds.
    for (auto* t = target; t; t = t->parent()) reached = reached || t == &o;
    for (auto* t = &o; t && !reached; t = t->parent()) reached = t == target;
    EXPECT_TRUE(reached) << name << ": a tap at its centre reaches " << (target ? target->name() : "nothing");
  }
};

TEST_F(BannerLayout, TheHandAndEveryTableControlStayAboveTheBanner) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.what);
    open(4);
    showBanner(s);
    // Without a real strip the checks below would pass with nothing to avoid.
    ASSERT_GT(strip, 30.0f);
    EXPECT_FLOAT_EQ(d.screens().bottomInset(), strip);
    drv.advance(1.0);  // the hand settles
    for (Card* c : seat(0).mCards) {
      const Box b = canvasBox(c->gameObject());
      EXPECT_GE(b.lo.y, -engine::kCanvasHeight / 2 + strip - 0.5f) << "a card of the hand lies under the banner";
    }
    std::vector<engine::GameObject*> controls;
    collectButtons(*d.find("Table"), controls);
    ASSERT_FALSE(controls.empty());
    for (auto* o : controls) expectClear(*o, o->name());
    // The next pass adds its own banner and overwrites the handle, so this one has to go first.
    HouseOverlay::of(d).removeBanner(handle);
  }
}

TEST_F(BannerLayout, TheResultScreensContinueStaysAboveTheBanner) {
  for (const Screen& s : kScreens) {
    SCOPED_TRACE(s.what);
    open(4);
    showBanner(s);
    gs->onGameOver();
    drv.advance(2.0);
    auto* cont = d.find("Table")->find("ResultScreen");
    ASSERT_TRUE(cont && cont->activeSelf());
    std::vector<engine::GameObject*> controls;
    collectButtons(*cont, controls);
    // An empty list would make the loop below pass without testing a single control.
    ASSERT_FALSE(controls.empty());
    for (auto* o : controls) expectClear(*o, o->name());
    HouseOverlay::of(d).removeBanner(handle);
  }
}

TEST_F(BannerLayout, AHiddenOrRemovedBannerGivesTheStripBack) {
  open(4);
  auto& overlay = HouseOverlay::of(d);
  const int h = overlay.addBanner("", "", {320, 50});
  EXPECT_GT(d.screens().bottomInset(), 0.0f);
  // Hiding keeps the handle valid: the same one shows the banner again and finally removes it.
  overlay.setBannerVisible(h, false);
  EXPECT_EQ(d.screens().bottomInset(), 0.0f);
  overlay.setBannerVisible(h, true);
  EXPECT_GT(d.screens().bottomInset(), 0.0f);
  overlay.removeBanner(h);
  EXPECT_EQ(d.screens().bottomInset(), 0.0f);
}

// What covers the table keeps clear of what a player looks at: the result
// panels of the piles (a card turned any way on either), the away label of
// the face on its seat, and both stay on the canvas.
TEST_F(TableFixture, TheResultPanelsClearThePilesAndTheAwayLabelClearsTheFace) {
  for (int seats : {2, 4}) {
    SCOPED_TRACE(std::to_string(seats) + " seats");
    open(seats);
    const float turned = 110;  // half the width of a card at its widest turn, and a little
    for (auto* pile : {gs->mDeck.get(), gs->mDropTarget.get()}) {
      const engine::Vec2 c = engine::worldToCanvas({pile->worldPosition().x, pile->worldPosition().y});
      for (int t = 0; t < 4; ++t) {
        auto* target = gs->mResultScreen->find("Targets/target" + std::to_string(t));
        ASSERT_NE(target, nullptr);
        const Box b = canvasBox(*target);
        const bool clear = b.hi.x < c.x - turned || b.lo.x > c.x + turned || b.hi.y < c.y - turned || b.lo.y > c.y + turned;
        EXPECT_TRUE(clear) << "result panel " << t << " over the pile at " << c.x;
      }
    }
    for (int s = 0; s < seats; ++s) {
      auto* label = gs->mAwayText[static_cast<size_t>(s)].get();
      auto* pic = gs->mProfileImages[static_cast<size_t>(s)].get();
      ASSERT_TRUE(label && pic);
      const Box b = canvasBox(*label), p = canvasBox(*pic);
      EXPECT_GE(b.lo.x, -engine::kCanvasWidth / 2) << s;
      EXPECT_LE(b.hi.x, engine::kCanvasWidth / 2) << s;
      EXPECT_LE(b.hi.y, engine::kCanvasHeight / 2) << s;
      const float faceTop = (p.lo.y + p.hi.y) / 2 + (p.hi.y - p.lo.y) * 0.3f;
      EXPECT_GE(b.lo.y, faceTop) << "seat " << s << ": the label runs across the face";
    }
  }
}

}  // namespace
}  // namespace zepo::testing
