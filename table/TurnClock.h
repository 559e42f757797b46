#pragma once
#include "table/TableState.h"

namespace zepo::table {

// The turn's clock. It runs from the moment the table shows the seat on the
// move (after the last move's effects have played), so its start is the
// caller's: the deadline it sets lives in the state, and whatever draws the
// time left or plays the time-out reads it from there.
inline constexpr double kAboutToEndSeconds = 0.03 * kTurnSeconds;  // the last 0.45 s: no more taps
// Frame lengths come as floats; over a turn their sum lands a few
// microseconds off a threshold. Anything this close has reached it.
inline constexpr double kClockSlack = 1e-5;

enum class TurnTime { Running, AboutToEnd, RunOut };

inline void startTurnClock(TableState& s, double now) { s.deadline = now + kTurnSeconds; }
inline double timeLeft(const TableState& s, double now) { return s.deadline - now; }
inline TurnTime turnTimeAt(const TableState& s, double now) {
  const double left = timeLeft(s, now);
  if (left <= kClockSlack) return TurnTime::RunOut;
  if (left <= kAboutToEndSeconds + kClockSlack) return TurnTime::AboutToEnd;
  return TurnTime::Running;
}

}  // namespace zepo::table
