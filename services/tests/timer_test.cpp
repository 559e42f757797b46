#include <gtest/gtest.h>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "services/Timer.h"

using namespace engine;

namespace zepo {
namespace {

// One seat's ring on a child of its timer. The ring only draws the time
// left that the table gives it; the turn's clock is the table's.
struct RingFixture : ::testing::Test {
  Device d;
  HeadlessDriver drv{d};
  Timer& timer = makeTimer(d, 2);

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
  void SetUp() override { drv.step(); }
  Image& ring() { return *timer.timerImage; }
  bool ringShown() { return ring().gameObject().activeInHierarchy(); }
};

TEST_F(RingFixture, DrawsTheTimeLeftItIsGiven) {
  EXPECT_FALSE(ringShown()) << "hidden until started";
  timer.startTimer();
  EXPECT_TRUE(ringShown());
  EXPECT_FLOAT_EQ(ring().fillAmount, 1);
  EXPECT_FLOAT_EQ(Timer::getTimer(d), 15);
  struct Case {
    double left;
    float fill;
  };
  for (Case c : {Case{15, 1}, Case{10, 10.0f / 15}, Case{0.45, 0.03f}, Case{20, 1}}) {
    SCOPED_TRACE(c.left);
    timer.showTimeLeft(c.left);
    EXPECT_NEAR(ring().fillAmount, c.fill, 1e-6);
    EXPECT_FLOAT_EQ(Timer::getTimer(d), static_cast<float>(c.left));
    EXPECT_TRUE(timer.coolingDown);
  }
}

// A ring run out stays shown, empty, until the table stops or restarts it;
// what the table draws on it after that changes nothing.
TEST_F(RingFixture, RunOutStaysShownEmpty) {
  timer.startTimer();
  timer.showTimeLeft(-0.7);
  EXPECT_FLOAT_EQ(ring().fillAmount, 0);
  EXPECT_TRUE(ringShown());
  EXPECT_FALSE(timer.coolingDown);
  EXPECT_LT(Timer::getTimer(d), 0) << "the frame's time was taken off";
  timer.showTimeLeft(5);
  EXPECT_FLOAT_EQ(ring().fillAmount, 0);
  timer.startTimer();
  EXPECT_FLOAT_EQ(ring().fillAmount, 1);
  EXPECT_TRUE(timer.coolingDown);
}

TEST_F(RingFixture, StopHidesAndResetsTheSharedTime) {
  Timer& other = makeTimer(d, 1);
  drv.step();
  timer.startTimer();
  timer.showTimeLeft(10);
  other.stopTimer();  // any seat's stop resets the shared time
  EXPECT_FLOAT_EQ(Timer::getTimer(d), 15);
  timer.stopTimer();
  EXPECT_FALSE(timer.coolingDown);
  EXPECT_FALSE(ringShown());
  EXPECT_FLOAT_EQ(ring().fillAmount, 1);
  timer.showTimeLeft(3);  // stopped: nothing drawn
  EXPECT_FALSE(ringShown());
  EXPECT_FLOAT_EQ(Timer::getTimer(d), 15);
}

TEST_F(RingFixture, PausesAreLogged) {
  drv.pauseApp(3);
  EXPECT_TRUE(d.log().contains("PAUSE********* True"));
  EXPECT_TRUE(d.log().contains("PAUSE********* False"));
}

TEST(RingDevices, SharedTimeBelongsToItsDevice) {
  Device a, b;
  HeadlessDriver da{a}, db{b};
  Timer& ta = RingFixture::makeTimer(a, 0);
  RingFixture::makeTimer(b, 0);
  da.step();
  db.step();
  ta.startTimer();
  ta.showTimeLeft(4);
  EXPECT_FLOAT_EQ(Timer::getTimer(a), 4);
  EXPECT_FLOAT_EQ(Timer::getTimer(b), 0) << "b's shared time is untouched";
}

}  // namespace
}  // namespace zepo
