/*
 * Checks tweens against a clock that moves in fixed steps of 1/60 s, so that durations turn into
 * exact frame counts. The tests start a tween, step or advance the driver, then compare the value
 * with the easing curve or with the end value. They also cover delays, completion and chaining,
 * the end of a tween along with its target, and the signals a window uses to pace its frames.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Image.h"

using namespace engine;

namespace {

struct TweenFixture : ::testing::Test {
  Device d;
  HeadlessDriver drv{d};
  GameObject& o = d.create("o");
};

TEST_F(TweenFixture, MoveReachesEndExactlyAndCompletesOnce) {
  int done = 0;
  unsigned long long doneFrame = 0;
  const auto f0 = d.clock().frameCount();
  d.tweens().moveLocal(o, {300, -120}, 0.3f).onComplete([&] {
    ++done;
    doneFrame = d.clock().frameCount();
  });
  // 0.3 s is 18 steps of 1/60 s: after 17 the object is still on its way, and the 18th must land
  // on the end value itself, not near it.
  drv.step(17);
  EXPECT_EQ(done, 0);
  EXPECT_NE(o.localPosition(), Vec3(300, -120));
  drv.step();
  EXPECT_EQ(done, 1);
  EXPECT_EQ(doneFrame, f0 + 18) << "0.3 s later, not a frame sooner";
  EXPECT_EQ(o.localPosition(), Vec3(300, -120));
  // A further second shows that completion does not repeat and that the finished tween is no
  // longer counted.
  drv.advance(1);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(d.tweens().count(), 0u);
}

TEST_F(TweenFixture, EasingShapesTheMiddle) {
  struct Case {
    Ease ease;
    float atHalf;
  };
  for (Case c : {Case{Ease::Linear, 0.5f}, Case{Ease::InQuad, 0.25f}, Case{Ease::OutQuad, 0.75f},
                 Case{Ease::InOutQuad, 0.5f}}) {
    GameObject& g = d.create("g");
    g.setLocalPosition({0, 0});
    d.tweens().moveLocal(g, {100, 0}, 1.0f).setEase(c.ease);
    // Halfway, InQuad gives 0.5 * 0.5 = 0.25 and OutQuad 1 - 0.25 = 0.75, so x is about 25 or 75.
    drv.advance(0.5);
    EXPECT_NEAR(g.localPosition().x, c.atHalf * 100, 0.5) << static_cast<int>(c.ease);
    // Takes the time to 1.1 s, past the end, where the value must stay put.
    drv.advance(0.6);
    EXPECT_FLOAT_EQ(g.localPosition().x, 100);
  }
  // The first half of InOutQuad is 2 * t * t, so 0.25 gives 0.125. The default ease has the 0.75
  // of OutQuad at the middle.
  EXPECT_NEAR(applyEase(Ease::InOutQuad, 0.25f), 0.125f, 1e-6);
  EXPECT_NEAR(applyEase(kDefaultEase, 0.5f), 0.75f, 1e-6);
}

TEST_F(TweenFixture, DelayReadsStartValueLate) {
  d.tweens().moveWorldX(o, 100, 0.5f).setDelay(0.5f).setEase(Ease::Linear);
  drv.advance(0.25);
  o.setLocalPosition({50, 7});  // moved before the tween begins
  drv.advance(0.5);
  // The tween began at 0.5 s and read x = 50 then. At 0.75 s half of its own 0.5 s has passed, so
  // x is 50 + 50 / 2 = 75; y was never its concern.
  EXPECT_NEAR(o.worldPosition().x, 75, 0.5);
  EXPECT_FLOAT_EQ(o.worldPosition().y, 7);
  drv.advance(0.5);
  EXPECT_FLOAT_EQ(o.worldPosition().x, 100);
}

TEST_F(TweenFixture, RotateScaleColourAndPunch) {
  auto& img = o.addComponent<Image>();
  img.color = Color(1, 1, 1, 1);
  d.tweens().rotateLocal(o, -180, 0.8f);
  d.tweens().scale(o, {0, 0, 0}, 0.5f);
  // A colour is reached through a getter and a setter, while `o` is the object the tween belongs
  // to.
  d.tweens().color(o, [&] { return img.color; }, [&](Color c) { img.color = c; }, Color(0, 0, 1, 0), 0.5f);
  drv.advance(0.4);
  EXPECT_LT(o.localRotation().z, 0) << "0 to -180 turns the negative way";
  drv.advance(0.4);
  EXPECT_FLOAT_EQ(o.localRotation().z, -180);
  EXPECT_EQ(o.localScale(), Vec3(0, 0, 0));
  EXPECT_EQ(img.color, Color(0, 0, 1, 0));

  GameObject& b = d.create("badge");
  bool wentUp = false, wentBelow = false;
  // 0.9 s is 54 steps: the loop watches 53 of them for the swing, and the one after it must land
  // exactly on the starting scale.
  d.tweens().punchScale(b, {1, 1, 1}, 0.9f, 7, 1);
  for (int i = 0; i < 53; ++i) {
    drv.step();
    wentUp |= b.localScale().x > 1.3f;
    wentBelow |= b.localScale().x < 0.9f;
  }
  drv.step();
  EXPECT_TRUE(wentUp);
  EXPECT_TRUE(wentBelow) << "elasticity 1 swings back past the start";
  EXPECT_EQ(b.localScale(), Vec3(1, 1, 1)) << "a punch ends where it began";
}

TEST_F(TweenFixture, TweenDiesWithTargetAndKillCanComplete) {
  int done = 0;
  d.tweens().moveLocal(o, {10, 10}, 0.5f).onComplete([&] { ++done; });
  // Ending the target drops the tween without its completion, so `done` stays 0.
  o.destroy();
  drv.advance(1);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(d.tweens().count(), 0u);

  GameObject& g = d.create("g");
  d.tweens().moveLocal(g, {10, 10}, 0.5f).onComplete([&] { ++done; });
  EXPECT_TRUE(d.tweens().isTweening(g));
  // With true, the tween jumps to its end value and completes inside this call, with no step
  // needed. Without it, as below, the tween just stops.
  d.tweens().killTweensOf(g, true);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(g.localPosition(), Vec3(10, 10));
  d.tweens().moveLocal(g, {20, 20}, 0.5f).onComplete([&] { ++done; });
  d.tweens().killTweensOf(g);
  drv.advance(1);
  EXPECT_EQ(done, 1);
}

TEST_F(TweenFixture, CompletionCanChainTweens) {
  // The ArrowMove pattern: each leg starts the next from its completion.
  int legs = 0;
  // Captured by reference, so a completion runs this same function again; it has to outlive the
  // steps below.
  std::function<void()> leg = [&] {
    ++legs;
    d.tweens().moveLocalY(o, legs % 2 ? 8.0f : 0.0f, 0.5f).onComplete(leg);
  };
  leg();
  // The first leg starts at once and others at 0.5, 1.0, 1.5 and 2.0 s, five in all. A single
  // frame lost between legs would push the last one out of this time.
  drv.advance(2.0);
  EXPECT_EQ(legs, 5);
}

}  // namespace

namespace {

// A window that paces its frames by what moves must hear when a motion may
// start or stop, and how soon the next does.
TEST_F(TweenFixture, TellsWhenAMotionMayStartOrStopAndHowSoonTheNextOneDoes) {
  EXPECT_TRUE(std::isinf(d.tweens().untilNextChange()));
  // The counter's value means nothing by itself; it is compared with an earlier reading.
  const auto made = d.tweens().changes();
  d.tweens().moveLocal(o, {100, 0}, 0.5f).setDelay(0.25f);
  EXPECT_GT(d.tweens().changes(), made) << "made";
  EXPECT_NEAR(d.tweens().untilNextChange(), 0.25, 1e-4) << "its delay runs out";
  drv.step(6);  // 0.1 s
  auto seen = d.tweens().changes();
  EXPECT_NEAR(d.tweens().untilNextChange(), 0.15, 1e-3);
  // 18 steps make 0.3 s. The tween ends at 0.25 + 0.5 = 0.75 s, so 0.45 s remain.
  drv.step(12);  // past the delay
  EXPECT_GT(d.tweens().changes(), seen) << "begun";
  EXPECT_NEAR(d.tweens().untilNextChange(), 0.45, 1e-3) << "its end";
  seen = d.tweens().changes();
  drv.step(2);
  EXPECT_EQ(d.tweens().changes(), seen) << "running on";
  drv.advance(1);
  EXPECT_GT(d.tweens().changes(), seen) << "ended";
  EXPECT_TRUE(std::isinf(d.tweens().untilNextChange()));
}

}  // namespace
