// The window loop in a real window on a virtual display: when nothing
// moves it sleeps, and it wakes for work handed over from another thread
// and for the next wait that falls due, on time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "backend/window/SdlSession.h"
#include "backend/window/WindowStage.h"
#include "backend/window/tests/VirtualDisplay.h"
#include "engine/Device.h"
#include "engine/ui/Image.h"

namespace fs = std::filesystem;
using namespace zepo;
using Clock = std::chrono::steady_clock;

namespace {

// Stands for the main queue: a frame runs what another thread handed over.
class Host : public engine::Component {
 public:
  std::atomic<bool> handedOver{false};
  std::function<void()> onHandOver;
  Host() { wantUpdates(); }
  bool needsFrames() const override { return false; }

 protected:
  void update(float) override {
    if (handedOver.exchange(false) && onHandOver) onHandOver();
  }
};

class WindowLoop : public ::testing::Test {
 protected:
  fs::path dir = fs::path(::testing::TempDir()) / ("zepo_window_loop_" + std::to_string(getpid()));
  std::unique_ptr<test::VirtualDisplay> display;
  engine::Device dev;
  std::unique_ptr<window::SdlSession> sdl;
  std::unique_ptr<window::WindowStage> stage;
  Host* host = nullptr;
  Clock::time_point t0;

  void SetUp() override {
    const auto xvfb = test::onPath("Xvfb");
    if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): no display for a window";
    fs::remove_all(dir);
    fs::create_directories(dir);
    display = std::make_unique<test::VirtualDisplay>(*xvfb, dir, "640x360x24");
    ASSERT_FALSE(display->display.empty()) << test::fileText(dir / "xvfb.log");
    setenv("DISPLAY", display->display.c_str(), 1);
    sdl = std::make_unique<window::SdlSession>(true);
    ASSERT_TRUE(sdl->ok()) << sdl->error();
    window::WindowOptions opt;
    opt.width = 320;
    opt.height = 180;
    opt.renderer = "software";
    stage = std::make_unique<window::WindowStage>(dev, opt);
    ASSERT_TRUE(stage->error().empty()) << stage->error();
    host = &dev.create("host").addComponent<Host>();
    // Until the first frame is shown the loop does not sleep.
    for (int i = 0; i < 5; ++i) stage->frame();
    ASSERT_GE(stage->firstFrameSeconds(), 0);
    t0 = Clock::now();
  }
  void TearDown() override {
    stage.reset();
    sdl.reset();
    display.reset();
    fs::remove_all(dir);
  }
  double since() const { return std::chrono::duration<double>(Clock::now() - t0).count(); }
  // Hands work over from another thread `after` seconds from now, as the
  // room connection's thread does; the hand-over time lands in `at`.
  std::thread handOverLater(double after, double& at) {
    return std::thread([this, after, &at] {
      std::this_thread::sleep_for(std::chrono::duration<double>(after));
      at = since();
      host->handedOver = true;
      dev.wake();
    });
  }
};

// Frames that ran in a span: far fewer than 60 a second means the loop slept.
constexpr unsigned long long kFewFrames = 12;

TEST_F(WindowLoop, WorkHandedOverFromAnotherThreadWakesAnIdleWindowAtOnce) {
  double posted = -1, ran = -1;
  host->onHandOver = [&] { ran = since(); };
  const auto frames = dev.clock().frameCount();
  std::thread t = handOverLater(0.3, posted);
  stage->run(1.5);
  t.join();
  ASSERT_GE(ran, 0) << "the hand-over waited for input that never came";
  EXPECT_LT(ran - posted, 0.15);
  EXPECT_LT(dev.clock().frameCount() - frames, kFewFrames) << "the window slept around it";
}

// Each kind of wait, alone in an idle window: it runs when due, not later
// (allowing for a loaded machine) and not before.
TEST_F(WindowLoop, AnIdleWindowWakesForItsNextWaitWhenItIsDue) {
  struct Case {
    const char* what;
    double due;
    std::function<void(Host&, double& ran)> start;
  };
  auto stamp = [this](double& ran) { ran = since(); };
  const std::vector<Case> cases = {
      {"a delayed call", 0.5, [stamp](Host& h, double& ran) { h.invoke(engine::Method{"later"}, 0.5, [&ran, stamp] { stamp(ran); }); }},
      {"a step sequence's wait", 0.4,
       [stamp](Host& h, double& ran) {
         h.startCoroutine([](double& r, decltype(stamp) s) -> engine::Task {
           co_await engine::seconds(0.4);
           s(r);
         }(ran, stamp));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double ran = -1;
    stage->run(0.05);
    t0 = Clock::now();
    const auto frames = dev.clock().frameCount();
    c.start(*host, ran);
    stage->run(c.due + 0.5);
    ASSERT_GE(ran, 0) << "never woke for it";
    EXPECT_GT(ran, c.due - 0.03);
    EXPECT_LT(ran, c.due + 0.15);
    EXPECT_LT(dev.clock().frameCount() - frames, kFewFrames) << "the window slept until then";
  }
}

// Woken early by the network, the window keeps the time it slept: the call
// due later still comes on time.
TEST_F(WindowLoop, AWakeBeforeADelayedCallLeavesTheCallOnTime) {
  double posted = -1, handled = -1, called = -1;
  host->onHandOver = [&] { handled = since(); };
  host->invoke(engine::Method{"later"}, 0.8, [&] { called = since(); });
  std::thread t = handOverLater(0.3, posted);
  stage->run(1.4);
  t.join();
  ASSERT_GE(handled, 0);
  EXPECT_LT(handled - posted, 0.15);
  ASSERT_GE(called, 0);
  EXPECT_GT(called, 0.8 - 0.03);
  EXPECT_LT(called, 0.8 + 0.15);
}

// A slow motion alone on screen (a hint arrow bobbing): the window runs
// as many frames as it takes to move it a pixel at a time, not 60 a second.
TEST_F(WindowLoop, ASlowMotionRunsFewerFramesButMovesAPixelAtATime) {
  // 320 pixels for the canvas's 1920 units: 40 pixels in 2 s.
  constexpr float kUnitsPerPixel = 1920.0f / 320;
  auto& root = dev.create("root");
  root.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1});
  auto& dot = dev.create("dot", &root);
  dot.setSize({30, 30});
  dot.addComponent<engine::Image>("", engine::Color(1, 0, 0));
  stage->run(0.1);
  std::vector<float> xs;
  dev.onFrameEnd([&] { xs.push_back(dot.localPosition().x); });
  dev.tweens().moveLocal(dot, {40 * kUnitsPerPixel, 0, 0}, 2).setEase(engine::Ease::Linear);
  stage->run(2.1);
  ASSERT_GT(xs.size(), 2u);
  EXPECT_FLOAT_EQ(xs.back(), 40 * kUnitsPerPixel) << "the motion ran to its end";
  EXPECT_LT(xs.size(), 90u) << "full rate would be some 126 frames";
  float most = 0;
  for (size_t i = 1; i < xs.size(); ++i) most = std::max(most, (xs[i] - xs[i - 1]) / kUnitsPerPixel);
  EXPECT_LE(most, 1.5f) << "pixels in one frame";
}

}  // namespace
