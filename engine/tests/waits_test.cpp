/*
 * Checks delayed calls, coroutines and due-time queries on a headless device whose clock the tests
 * move by hand, so results can be compared as exact frame numbers. Host writes a label and the
 * current frame count into a list the test owns, and the tests compare its entries with a frame
 * noted beforehand. step moves by frames and advance by seconds, at 60 frames a second, so
 * advance(0.5) is 30 frames. The later tests ask the device whether it needs a frame at once and
 * when its next wait falls due.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "engine/Device.h"
#include "engine/ExtensionUtils.h"
#include "engine/HeadlessDriver.h"

using namespace engine;

namespace {

using Fired = std::vector<std::pair<std::string, unsigned long long>>;

class Host : public Component {
 public:
  explicit Host(Fired& f) : fired(f) {}
  Fired& fired;  // kept by the test, so it outlives the component
  void mark(const std::string& what) { fired.push_back({what, device().clock().frameCount()}); }

  // Started at frame f0, this marks "begin" at f0, "after 0.5" at f0 + 30 and "next frame" at f0 +
  // 31. inner begins in that same frame, waits 15 frames, and both its end and "after inner" fall
  // on f0 + 46. Changing a wait here shifts the frames the coroutine test expects.
  Task steps() {
    mark("begin");
    co_await seconds(0.5);
    mark("after 0.5");
    co_await nextFrame();
    mark("next frame");
    co_await inner();
    mark("after inner");
  }
  Task inner() {
    mark("inner begin");
    co_await seconds(0.25);
    mark("inner end");
  }
};

// Member order matters: each initialiser uses the members above it, and destruction runs in
// reverse, so the device and its components go before the list that Host refers to.
struct Fixture : ::testing::Test {
  Fired fired;
  Device d;
  HeadlessDriver drv{d};
  GameObject& obj = d.create("host");
  Host& host = obj.addComponent<Host>(fired);
  unsigned long long frame() const { return d.clock().frameCount(); }
};

TEST_F(Fixture, DelayedCallFiresInTheRightFrame) {
  host.bindMethod(engine::Method{"hideSkipAnim"}, [this] { host.mark("hide"); });
  drv.step(10);
  const unsigned long long f0 = frame();
  // No callable is passed, so the name must already be bound; the call finds the method through
  // bindMethod.
  host.invoke(engine::Method{"hideSkipAnim"}, 0.9);
  EXPECT_TRUE(host.isInvoking(engine::Method{"hideSkipAnim"}));
  // One frame short of the 54 that 0.9 s takes, to prove that the call does not come early.
  drv.step(53);
  EXPECT_TRUE(host.fired.empty());
  drv.step();
  ASSERT_EQ(host.fired.size(), 1u);
  EXPECT_EQ(host.fired[0].second, f0 + 54) << "0.9 s at 60 fps is 54 frames";
  EXPECT_FALSE(host.isInvoking(engine::Method{"hideSkipAnim"}));
}

TEST_F(Fixture, CancelByNameLeavesOthers) {
  host.invoke(engine::Method{"a"}, 0.1, [this] { host.mark("a"); });
  host.invoke(engine::Method{"b"}, 0.1, [this] { host.mark("b"); });
  // A second call under the same name, with a later due time: cancelling "a" must drop both, not
  // just the first.
  host.invoke(engine::Method{"a"}, 0.2, [this] { host.mark("a2"); });
  host.cancelInvoke(engine::Method{"a"});
  EXPECT_FALSE(host.isInvoking(engine::Method{"a"}));
  EXPECT_TRUE(host.isInvoking(engine::Method{"b"}));
  drv.advance(1);
  ASSERT_EQ(host.fired.size(), 1u);
  EXPECT_EQ(host.fired[0].first, "b");
  host.invoke(engine::Method{"c"}, 0.1, [this] { host.mark("c"); });
  // Without a name, every pending call of the host is dropped, so "c" never adds a second entry.
  host.cancelInvoke();
  drv.advance(1);
  EXPECT_EQ(host.fired.size(), 1u);
  host.invoke(engine::Method{"missing"}, 0.1);  // no bound method: a debug line, no call
  EXPECT_TRUE(d.log().contains("missing"));
}

TEST_F(Fixture, DelayedCallsRunInDueOrderAndDieWithOwner) {
  host.invoke(engine::Method{"late"}, 0.3, [this] { host.mark("late"); });
  host.invoke(engine::Method{"early"}, 0.1, [this] { host.mark("early"); });
  // Due at the same time as "early" but scheduled after it, so equal due times must keep the order
  // of scheduling.
  host.invoke(engine::Method{"same"}, 0.1, [this] { host.mark("same"); });
  drv.advance(0.5);
  ASSERT_EQ(host.fired.size(), 3u);
  EXPECT_EQ(host.fired[0].first, "early");
  EXPECT_EQ(host.fired[1].first, "same");
  EXPECT_EQ(host.fired[2].first, "late");

  int runs = 0;
  // Counts in a local variable, which can still be read once the host has been destroyed with its
  // object.
  host.invoke(engine::Method{"x"}, 0.1, [&] { ++runs; });
  obj.destroy();
  drv.advance(0.5);
  EXPECT_EQ(runs, 0);
}

TEST_F(Fixture, CoroutineWaitsSecondsFramesAndNestedTasks) {
  drv.step();
  const unsigned long long f0 = frame();
  host.startCoroutine(host.steps());
  ASSERT_EQ(host.fired.size(), 1u) << "runs at once up to its first wait";
  EXPECT_EQ(host.fired[0].second, f0);
  drv.advance(0.5);
  ASSERT_EQ(host.fired.size(), 2u);
  EXPECT_EQ(host.fired[1].second, f0 + 30);
  drv.step();
  ASSERT_EQ(host.fired.size(), 4u);
  EXPECT_EQ(host.fired[2].first, "next frame");
  EXPECT_EQ(host.fired[2].second, f0 + 31);
  EXPECT_EQ(host.fired[3].first, "inner begin");
  // 15 frames end the inner wait, and the outer sequence resumes in the same frame, hence two new
  // entries and not one.
  drv.advance(0.25);
  ASSERT_EQ(host.fired.size(), 6u);
  EXPECT_EQ(host.fired[4].first, "inner end");
  EXPECT_EQ(host.fired[5].first, "after inner");
  EXPECT_EQ(host.fired[5].second, f0 + 46);
  drv.step();
  EXPECT_EQ(d.runningCoroutines(), 0u);
}

TEST_F(Fixture, CoroutineStopsWithItsObject) {
  host.startCoroutine(host.steps());
  // The sequence has marked "begin" and is inside its first wait; switching the object off ends it
  // for good rather than pausing it.
  obj.setActive(false);
  drv.advance(1);
  EXPECT_EQ(host.fired.size(), 1u) << "an inactive object's sequences stop";
  obj.setActive(true);
  drv.advance(1);
  EXPECT_EQ(host.fired.size(), 1u) << "and do not come back";
  host.startCoroutine(host.steps());
  obj.destroy();
  drv.advance(1);
  // Read through the fixture's own list, because host went with its object. The two entries are
  // the "begin" marks of the two starts.
  EXPECT_EQ(fired.size(), 2u);
  EXPECT_EQ(d.runningCoroutines(), 0u);
}

TEST_F(Fixture, ZeroWaitStillYieldsAFrame) {
  drv.step();
  // The host comes in as a parameter, not a capture: a coroutine keeps its parameters in its
  // frame, while captures live in the lambda object and would dangle if that died first.
  auto seq = [](Host& h) -> Task {
    co_await seconds(0);
    h.mark("after 0");
  };
  const unsigned long long f0 = frame();
  host.startCoroutine(seq(host));
  EXPECT_TRUE(host.fired.empty());
  drv.step();
  ASSERT_EQ(host.fired.size(), 1u);
  EXPECT_EQ(host.fired[0].second, f0 + 1);
}

TEST_F(Fixture, InvokeDelayedChecksTheInstance) {
  int runs = 0;
  ExtensionUtils::InvokeDelayed(host, [&] { ++runs; }, 0.5);
  drv.advance(0.5);
  EXPECT_EQ(runs, 1);
  // Still pending when the object is destroyed, so the count must stay at 1.
  ExtensionUtils::InvokeDelayed(host, [&] { ++runs; }, 0.5);
  obj.destroy();
  drv.advance(1);
  EXPECT_EQ(runs, 1);
}

// What a sleeping window asks: must the next frame come now, and else when
// does the first wait fall due (seconds from now)?
TEST(Sleep, TheEarliestPendingWaitSetsTheWake) {
  constexpr double kNever = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::function<void(Device&, Host&)> set;
    // Whether a frame is needed at once; dueIn is the wait in seconds from now, infinite when
    // nothing is timed.
    bool animating;
    double dueIn;
  };
  const std::vector<Case> cases = {
      {"nothing waits", [](Device&, Host&) {}, false, kNever},
      {"a delayed call", [](Device&, Host& h) { h.invoke(engine::Method{"later"}, 0.9, [] {}); }, false, 0.9},
      {"the earlier of two calls",
       [](Device&, Host& h) {
         h.invoke(engine::Method{"a"}, 0.3, [] {});
         h.invoke(engine::Method{"b"}, 0.2, [] {});
       },
       false, 0.2},
      {"a cancelled call",
       [](Device&, Host& h) {
         h.invoke(engine::Method{"gone"}, 0.4, [] {});
         h.cancelInvoke(engine::Method{"gone"});
       },
       false, kNever},
      {"a call due now", [](Device&, Host& h) { h.invoke(engine::Method{"now"}, 0, [] {}); }, true, 0},
      {"a sequence waiting seconds",
       [](Device&, Host& h) { h.startCoroutine([]() -> Task { co_await seconds(0.5); }()); }, false, 0.5},
      {"a sequence waiting for the next frame",
       [](Device&, Host& h) { h.startCoroutine([]() -> Task { co_await nextFrame(); }()); }, true, 0},
      {"an outside due time", [](Device& d, Host&) { d.addDueSource([&d] { return d.time() + 2; }); }, false, 2},
      {"a tween",
       [](Device& d, Host& h) {
         // A tween needs frames continuously but has no due time, so it sets animating and leaves
         // the wake infinite.
         d.tweens().moveLocal(h.gameObject(), {1, 1}, 0.5f);
       },
       true, kNever},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own device, so a wait left by one cannot change the answer of the next.
    // The list is declared first in order to outlive it.
    Fired fired;
    Device d;
    HeadlessDriver drv(d);
    Host& host = d.create("host").addComponent<Host>(fired);
    drv.step(3);
    c.set(d, host);
    EXPECT_EQ(d.animating(), c.animating);
    // Infinity minus infinity is NaN, which cannot be compared within a tolerance, so the infinite
    // case is tested separately.
    if (std::isinf(c.dueIn))
      EXPECT_TRUE(std::isinf(d.nextDue()));
    else
      EXPECT_NEAR(d.nextDue() - d.time(), c.dueIn, 1e-9);
  }
}

TEST_F(Fixture, AWaitFallenDueAsksForAFrameUntilItRuns) {
  int runs = 0;
  host.invoke(engine::Method{"x"}, 0.5, [&] { ++runs; });
  d.addDueSource([] { return std::numeric_limits<double>::infinity(); });
  // 27 of the 30 frames pass, leaving 0.05 s: the device can sleep, yet knows when to wake.
  drv.advance(0.45);
  EXPECT_FALSE(d.animating());
  EXPECT_NEAR(d.nextDue() - d.time(), 0.05, 1e-6);
  drv.advance(0.05);
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(d.animating());
  EXPECT_TRUE(std::isinf(d.nextDue())) << "a source with nothing due adds nothing";
  // A due time one second in the past counts as a frame needed now, until the source is removed
  // through its subscription.
  const Subscription s = d.addDueSource([this] { return d.time() - 1; });
  EXPECT_TRUE(d.animating()) << "an outside wait that is overdue";
  d.removeDueSource(s);
  EXPECT_FALSE(d.animating());
}

}  // namespace
