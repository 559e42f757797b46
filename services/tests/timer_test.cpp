/*
 * Checks the 15-second turn timer by stepping a headless device frame by frame. Listeners note the
 * frame and seat of each warning and time-out, and the expected frame numbers follow from seconds
 * times frame rate. The ring's fill shows one timer's remaining share, while Timer::getTimer reads
 * a time shared by the timers of a device. Restarting, stopping, app pauses and a second device
 * are covered as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "services/Timer.h"

using namespace engine;

namespace zepo {
namespace {

// One seat's timer with its ring on a child, and the frames on which each
// event came, counted from the frame before the start.
struct TimerFixture : ::testing::Test {
  Device d;
  HeadlessDriver drv{d};
  // Declared after the device and driver, because members are initialised in order and the timer
  // is created inside `d`.
  Timer& timer = makeTimer(d, 2);
  std::vector<unsigned long long> aboutToEnd, timeOuts;
  std::vector<int32_t> seats;
  unsigned long long f0 = 0;

  // Static, so tests that bring their own device can build the same timer without the fixture.
  static Timer& makeTimer(Device& dev, int32_t seat) {
    auto& seatObj = dev.create("timer" + std::to_string(seat));
    auto& t = seatObj.addComponent<Timer>();
    auto& ring = dev.create("ring", &seatObj);
    auto& img = ring.addComponent<Image>();
    img.fillMethod = FillMethod::Radial;
    t.timerImage = ring.getRef<Image>();
    t.mId = seat;
    return t;
  }
  // Subscribes before the first step, so no event can be missed.
  void SetUp() override {
    Timer::onTimerAboutToEnd(d).subscribe([this](int32_t s) {
      aboutToEnd.push_back(d.clock().frameCount() - f0);
      seats.push_back(s);
    });
    Timer::onTimeOut(d).subscribe([this](int32_t s) {
      timeOuts.push_back(d.clock().frameCount() - f0);
      seats.push_back(s);
    });
    drv.step();  // starts the component
  }
  void start() {
    // Taken just before the start, so the first frame that counts down is number 1.
    f0 = d.clock().frameCount();
    timer.startTimer();
  }
  Image& ring() { return *timer.timerImage; }
  bool ringShown() { return ring().gameObject().activeInHierarchy(); }
};

TEST_F(TimerFixture, StartsHiddenUntilStarted) {
  EXPECT_FALSE(ringShown());
  start();
  EXPECT_TRUE(ringShown());
  EXPECT_FLOAT_EQ(ring().fillAmount, 1);
  EXPECT_TRUE(timer.coolingDown);
  EXPECT_FLOAT_EQ(Timer::getTimer(d), 15);
}

// The turn lasts exactly 15 s whatever the frame rate; the warning comes on
// each frame of the last 0.45 s, then one time-out.
TEST(TimerFrames, FifteenSecondsAtEveryFrameRate) {
  struct Case {
    double fps;
    unsigned long long timeOutFrame, firstWarningFrame;
  };
  // The time-out frame is 15 times the rate, and the warning begins once 0.45 s or less is left.
  // At 60 fps that is 27 frames, so 900 - 27 = 873. At 30 fps frame 436 still leaves 14/30 = 0.467
  // s and frame 437 leaves 0.433 s, so 437 is the first.
  for (Case c : {Case{60, 900, 873}, Case{30, 450, 437}, Case{50, 750, 728}, Case{144, 2160, 2096}}) {
    Device d;
    HeadlessDriver drv{d, 1.0 / c.fps};
    Timer& t = TimerFixture::makeTimer(d, 3);
    std::vector<unsigned long long> warn, out;
    std::vector<int32_t> seats;
    Timer::onTimerAboutToEnd(d).subscribe([&](int32_t s) {
      warn.push_back(d.clock().frameCount());
      seats.push_back(s);
    });
    Timer::onTimeOut(d).subscribe([&](int32_t s) {
      out.push_back(d.clock().frameCount());
      seats.push_back(s);
    });
    drv.step();
    const auto f0 = d.clock().frameCount();
    t.startTimer();
    float lastFill = 1;
    bool shrinking = true;
    // Runs three seconds past the time-out, to frame 1080 at 60 fps, so that a repeated time-out
    // would show up in the count.
    for (unsigned long long i = 0; i < c.timeOutFrame + 3 * static_cast<unsigned long long>(c.fps); ++i) {
      drv.step();
      const float fill = t.timerImage->fillAmount;
      if (fill > lastFill) shrinking = false;
      lastFill = fill;
    }
    SCOPED_TRACE(c.fps);
    EXPECT_TRUE(shrinking);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0] - f0, c.timeOutFrame);
    ASSERT_FALSE(warn.empty());
    EXPECT_EQ(warn.front() - f0, c.firstWarningFrame);
    EXPECT_EQ(warn.back() - f0, c.timeOutFrame - 1) << "warnings run up to the time-out";
    // With the first and last frame fixed above, this count leaves no room for a gap or a double:
    // at 60 fps, 27 warnings on frames 873 to 899.
    EXPECT_EQ(warn.size(), c.timeOutFrame - c.firstWarningFrame) << "one per frame, no gaps";
    for (int32_t s : seats) EXPECT_EQ(s, 3);
    // Reached zero: stays shown at fill 0 and stopped.
    EXPECT_FLOAT_EQ(t.timerImage->fillAmount, 0);
    EXPECT_TRUE(t.timerImage->gameObject().activeInHierarchy());
    EXPECT_FALSE(t.coolingDown);
  }
}

TEST_F(TimerFixture, FrameLongerThanTheTimeLeftGoesStraightToTimeOut) {
  start();
  drv.advance(14);
  // One second is left and the frame takes 2.5 s, so the time jumps from 1 to -1.5 and skips the
  // warning window.
  d.step(2.5);
  EXPECT_TRUE(aboutToEnd.empty());
  ASSERT_EQ(timeOuts.size(), 1u);
  // The fill stops at 0 although the shared time goes below it.
  EXPECT_FLOAT_EQ(ring().fillAmount, 0);
  EXPECT_LT(Timer::getTimer(d), 0) << "the frame's time was taken off";
}

TEST_F(TimerFixture, StartOnARunningTimerRestartsSilently) {
  start();
  drv.advance(14.8);  // inside the warning window
  const size_t warned = aboutToEnd.size();
  EXPECT_GT(warned, 0u);
  // Also moves f0, so the time-out below is counted from the restart.
  start();
  EXPECT_EQ(aboutToEnd.size(), warned);
  EXPECT_TRUE(timeOuts.empty());
  EXPECT_DOUBLE_EQ(timer.onlineTimer, 15);
  EXPECT_FLOAT_EQ(ring().fillAmount, 1);
  drv.advance(15);
  ASSERT_EQ(timeOuts.size(), 1u);
  EXPECT_EQ(timeOuts[0], 900u) << "a full 15 s from the restart";
}

TEST_F(TimerFixture, StopHidesAndSilencesAndResetsTheSharedTime) {
  Timer& other = makeTimer(d, 1);
  // Starts the second timer's component before it is used.
  drv.step();
  start();
  drv.advance(5);
  EXPECT_NEAR(Timer::getTimer(d), 10, 1e-3);
  EXPECT_NEAR(ring().fillAmount, 10.0f / 15, 1e-3);

  other.stopTimer();  // any seat's stop resets the shared time
  EXPECT_FLOAT_EQ(Timer::getTimer(d), 15);

  timer.stopTimer();
  EXPECT_FALSE(timer.coolingDown);
  EXPECT_FALSE(ringShown());
  EXPECT_FLOAT_EQ(ring().fillAmount, 1);
  timer.stopTimer();  // again: still stopped and hidden
  EXPECT_FALSE(ringShown());
  // Longer than a whole turn, so a timer that was still counting would have timed out.
  drv.advance(20);
  EXPECT_TRUE(aboutToEnd.empty());
  EXPECT_TRUE(timeOuts.empty());
  EXPECT_FLOAT_EQ(Timer::getTimer(d), 15);
}

// Time in the background counts against the running turn.
TEST_F(TimerFixture, PauseTakesTheRealTimeAwayFromTheTurn) {
  struct Case {
    double pause;
    unsigned long long timeOutAfterResume;  // frames
  };
  // Ten seconds are left when the pause begins. A pause of 20 s overdraws them and the first frame
  // times out; 3 s leaves 7 s, or 420 frames at 60 fps; 9.5 s leaves 0.5 s, or 30 frames.
  for (Case c : {Case{20, 1}, Case{3, 420}, Case{9.5, 30}}) {
    SCOPED_TRACE(c.pause);
    // The cases share one timer, so the events of the case before have to go.
    aboutToEnd.clear();
    timeOuts.clear();
    start();
    drv.advance(5);  // 10 s left
    // Emptied so that the two lines found below come from this pause.
    d.log().clear();
    drv.pauseApp(c.pause);
    EXPECT_TRUE(d.log().contains("PAUSE********* True"));
    EXPECT_TRUE(d.log().contains("PAUSE********* False"));
    EXPECT_NEAR(timer.onlineTimer, 10 - c.pause, 1e-6);
    // Counts from the resume instead of the start.
    f0 = d.clock().frameCount();
    drv.advance(12);
    ASSERT_EQ(timeOuts.size(), 1u);
    EXPECT_EQ(timeOuts[0], c.timeOutAfterResume);
  }
}

TEST_F(TimerFixture, PauseWhileStoppedIsUndoneByTheNextStart) {
  timer.stopTimer();
  drv.pauseApp(6);
  // The pause is taken off a stopped timer too: 15 - 6 = 9.
  EXPECT_NEAR(timer.onlineTimer, 9, 1e-6);
  drv.advance(1);
  EXPECT_TRUE(timeOuts.empty()) << "a stopped timer does not count";
  start();
  EXPECT_DOUBLE_EQ(timer.onlineTimer, 15);
  // Had the start kept the 9 s, the time-out would have come within this stretch.
  drv.advance(14.9);
  EXPECT_TRUE(timeOuts.empty());
}

TEST(TimerDevices, EventsBelongToTheirDevice) {
  Device a, b;
  HeadlessDriver da{a}, db{b};
  Timer& ta = TimerFixture::makeTimer(a, 0);
  TimerFixture::makeTimer(b, 0);
  int onA = 0, onB = 0;
  Timer::onTimeOut(a).subscribe([&](int32_t) { ++onA; });
  Timer::onTimeOut(b).subscribe([&](int32_t) { ++onB; });
  da.step();
  db.step();
  ta.startTimer();
  // Both devices run past 15 s, but only a's timer was started.
  da.advance(16);
  db.advance(16);
  EXPECT_EQ(onA, 1);
  EXPECT_EQ(onB, 0);
  EXPECT_FLOAT_EQ(Timer::getTimer(b), 0) << "b's shared time is untouched";
}

}  // namespace
}  // namespace zepo
