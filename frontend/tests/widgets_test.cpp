/*
 * Checks small interface components one at a time on a headless device. Apart from the plain Euler
 * angle check, each test builds its own Stage, so no state passes between tests. A test adds its
 * component, lets the driver run frames or time, feeds input where needed, and then reads the
 * result from the transform, the tween count, the quit flag or the shown text. Most take a first
 * step before measuring, so that the component has started.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "frontend/ArrowMove.h"
#include "frontend/QuitOnEscapeOrBack.h"
#include "ui/ButtonTap.h"
#include "ui/Loader.h"

using namespace zepo;
using engine::Vec3;

namespace {

// Members are initialised in the order declared: the driver and the canvas both use the device, so
// it has to stay first.
struct Stage {
  engine::Device d;
  engine::HeadlessDriver drv{d};
  engine::GameObject& canvas = d.create("canvas");
  Stage() { canvas.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1}); }
};

void expectNear(Vec3 a, Vec3 b, float tol, const char* what) {
  EXPECT_NEAR(a.x, b.x, tol) << what;
  EXPECT_NEAR(a.y, b.y, tol) << what;
  EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace

TEST(Loader, SpinsAtItsSpeed) {
  Stage s;
  auto& o = s.d.create("spinner", &s.canvas);
  auto& l = o.addComponent<Loader>();
  s.drv.step();
  const Vec3 before = o.localRotation();
  s.drv.advance(1.0);
  // The default speed is 20 degrees a second about y, so one second adds 20 to whatever angle the
  // first step left.
  expectNear(o.localRotation(), before + Vec3{0, 20, 0}, 0.01f, "the default turns about y");
  l.Speed = {0, 0, -90};
  // Back to no rotation, so the final reading is the new turn alone: -90 degrees a second for 2
  // seconds gives -180.
  o.setLocalRotation({});
  s.drv.advance(2.0);
  expectNear(o.localRotation(), {0, 0, -180}, 0.01f, "in the plane, and past a half turn");
}

TEST(Loader, TurnsComposeInTheObjectsOwnFrame) {
  // Euler angles apply z, then x, then y; a turn multiplied on the right
  // acts first, in the object's own frame.
  expectNear(composeEuler({45, 0, 0}, {0, 0, 30}), {45, 0, 30}, 0.01f, "x then its own z");
  // The turn about x acts inside the frame already turned about y, which is the order the angles
  // are applied in, so both values come through unchanged.
  expectNear(composeEuler({0, 30, 0}, {45, 0, 0}), {45, 30, 0}, 0.01f, "y then its own x");
  expectNear(composeEuler({10, 20, 30}, {0, 0, 0.0f}), {10, 20, 30}, 0.01f, "nothing added");
}

TEST(ButtonTap, SinksWhilePressedFromItsOwnScale) {
  Stage s;
  auto& o = s.d.create("btn", &s.canvas);
  o.setSize({200, 100});
  o.setLocalScale({2, 1, 1});
  o.addComponent<engine::Image>();
  int clicks = 0;
  o.addComponent<engine::Button>().onClick.subscribe([&] { ++clicks; });
  o.addComponent<ButtonTap>();
  s.drv.step();
  s.d.input().pointerDown({0, 0});
  s.drv.step();
  // Pressing multiplies the button's own scale by 0.85: 2 becomes 1.7 and 1 becomes 0.85. The
  // uneven starting scale would expose a press that sets a fixed size instead.
  expectNear(o.localScale(), {1.7f, 0.85f, 0.85f}, 1e-5f, "pressed");
  s.d.input().pointerUp({0, 0});
  s.drv.step();
  expectNear(o.localScale(), {2, 1, 1}, 1e-6f, "released");
  EXPECT_EQ(clicks, 1) << "the shrunk button still takes the tap";
}

TEST(ArrowMove, BobsOutAndBackForAsLongAsItLives) {
  Stage s;
  auto& o = s.d.create("arrow", &s.canvas);
  o.addComponent<ArrowMove>();
  s.drv.step();
  s.drv.advance(0.5);
  expectNear(o.localPosition(), {-13, 8, 0}, 0.01f, "out");
  s.drv.advance(0.5);
  // A full bob takes one second. Only y returns to 0; x stays at the -13 it has reached.
  expectNear(o.localPosition(), {-13, 0, 0}, 0.01f, "down, x kept");
  s.drv.advance(0.5);
  expectNear(o.localPosition(), {-13, 8, 0}, 0.01f, "and again");
  o.destroy();
  // The bob repeats without end, so its tween has to go with the object. A second later none may
  // be left.
  s.drv.advance(1.0);
  EXPECT_EQ(s.d.tweens().count(), 0u) << "nothing runs on after the arrow is gone";
}

TEST(QuitOnEscapeOrBack, EndsTheAppOnTheBackKey) {
  Stage s;
  s.d.create("quitter", &s.canvas).addComponent<QuitOnEscapeOrBack>();
  // A second without a key press shows that the component does not quit on its own.
  s.drv.advance(1.0);
  EXPECT_FALSE(s.d.quitRequested());
  s.drv.pressBack();
  s.drv.step();
  EXPECT_TRUE(s.d.quitRequested());
}

#include "engine/ui/TextInput.h"
#include "engine/ui/TextMeasure.h"
#include "ui/Look.h"

namespace {

TEST(TextInputLabel, ALineLongerThanTheFieldScrollsSidewaysToKeepTheCaretInView) {
  Stage s;
  LookBuilder b{s.d};
  auto& field = b.textInput("Input", &s.canvas, "Say something", {0, 0}, {400, 90});
  auto* in = field.getComponent<engine::TextInput>();
  auto* label = field.find("Text");
  auto* t = label->getComponent<engine::Text>();
  in->focus();
  const std::string shortLine = "hello";
  const std::string longLine = "a line far longer than the one-line field can hold, typed to its very end";
  struct Case {
    const std::string& typed;
    bool scrolls;
  } cases[] = {{shortLine, false}, {longLine, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    in->setText(c.typed);
    s.drv.step();
    ASSERT_FALSE(t->text.empty());
    EXPECT_EQ(t->text.back(), '|') << "the caret";
    // Takes off the caret mark, leaving only the part of the typed line that is visible.
    const std::string shown = t->text.substr(0, t->text.size() - 1);
    EXPECT_LE(engine::measureTextWidth(s.d, *t), label->size().x) << "one line, inside the field";
    ASSERT_LE(shown.size(), c.typed.size());
    // The visible part must be the tail of what was typed: this compares the last shown.size()
    // bytes of the line with it.
    EXPECT_EQ(c.typed.compare(c.typed.size() - shown.size(), shown.size(), shown), 0) << "the end is shown";
    EXPECT_EQ(shown.size() < c.typed.size(), c.scrolls);
    EXPECT_EQ(t->align, c.scrolls ? engine::TextAlign::Right : engine::TextAlign::Center);
    if (c.scrolls) {
      // As much as fits: one character more would not.
      engine::Text more = *t;
      // The tail with one more byte in front. The long line is plain ASCII, so one byte is one
      // character here.
      more.text = c.typed.substr(c.typed.size() - shown.size() - 1) + "|";
      EXPECT_GT(engine::measureTextWidth(s.d, more), label->size().x);
    }
  }
  // Characters of several bytes are never cut in half.
  in->setText(std::string(60, 'x') + "你好世界");
  s.drv.step();
  EXPECT_NE(t->text.find("你好世界|"), std::string::npos);
}

}  // namespace
