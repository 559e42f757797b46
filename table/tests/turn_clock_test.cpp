// The turn's clock: the deadline in the state, read frame by frame.
#include <gtest/gtest.h>

#include "table/TurnClock.h"

using namespace zepo::table;

namespace {

// A turn lasts exactly 15 s whatever the frame rate and however long the
// table has been open: the warning on each frame of the last 0.45 s, then
// the time-out once. Frames are counted from the one that began the turn,
// the clock summed frame by frame as the device sums it.
TEST(TurnClock, FifteenSecondsAtEveryFrameRate) {
  struct Case {
    double fps;
    int timeOutFrame, firstWarningFrame;
  };
  for (double startAt : {0.0, 1.0 / 3, 3600.25}) {
    for (Case c : {Case{60, 900, 873}, Case{30, 450, 437}, Case{50, 750, 728}, Case{144, 2160, 2096}}) {
      SCOPED_TRACE(::testing::Message() << c.fps << " fps from " << startAt);
      TableState s;
      double now = startAt;
      startTurnClock(s, now);
      const double dt = 1.0 / c.fps;
      int firstWarning = -1, timeOut = -1, warnings = 0;
      for (int f = 1; f <= c.timeOutFrame + 10 && timeOut < 0; ++f) {
        now += dt;
        switch (turnTimeAt(s, now)) {
          case TurnTime::Running: EXPECT_LT(firstWarning, 0) << "running again after a warning"; break;
          case TurnTime::AboutToEnd:
            if (firstWarning < 0) firstWarning = f;
            ++warnings;
            break;
          case TurnTime::RunOut: timeOut = f; break;
        }
      }
      EXPECT_EQ(timeOut, c.timeOutFrame);
      EXPECT_EQ(firstWarning, c.firstWarningFrame);
      EXPECT_EQ(warnings, c.timeOutFrame - c.firstWarningFrame) << "one per frame, no gaps";
    }
  }
}

TEST(TurnClock, AFrameLongerThanTheTimeLeftRunsItOut) {
  TableState s;
  startTurnClock(s, 100);
  EXPECT_EQ(turnTimeAt(s, 114), TurnTime::Running);
  EXPECT_EQ(turnTimeAt(s, 116.5), TurnTime::RunOut);
  EXPECT_DOUBLE_EQ(timeLeft(s, 116.5), -1.5);
}

TEST(TurnClock, ARestartGivesTheFullTurnAgain) {
  TableState s;
  startTurnClock(s, 10);
  EXPECT_EQ(turnTimeAt(s, 24.8), TurnTime::AboutToEnd);
  startTurnClock(s, 24.8);
  EXPECT_EQ(turnTimeAt(s, 24.8), TurnTime::Running);
  EXPECT_DOUBLE_EQ(timeLeft(s, 24.8), kTurnSeconds);
  EXPECT_DOUBLE_EQ(s.deadline, 39.8);
}

}  // namespace
