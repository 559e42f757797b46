/*
 * Draws one seat's ring and keeps the device's shared time left beside it. startTimer begins with
 * stopTimer and then shows the full ring. showTimeLeft updates both values until the time runs
 * out, when it clears coolingDown and so ignores further calls until the next startTimer.
 */
#include "services/Timer.h"

#include <algorithm>
#include <string>

#include "table/TurnClock.h"

namespace zepo {

namespace {
struct TimerStatics {
  float waitTime = 0;
};
}  // namespace

float& Timer::waitTime(engine::Device& d) { return d.context<TimerStatics>().waitTime; }
float Timer::getTimer(engine::Device& d) { return waitTime(d); }

void Timer::setRing(float fill, bool shown) {
  engine::Image* ring = timerImage.get();
  if (!ring) return;
  ring->fillAmount = fill;
  ring->gameObject().setActive(shown);
}

void Timer::startTimer() {
  stopTimer();
  setRing(1, true);
  coolingDown = true;
  waitTime(device()) = kTurnSeconds;
}

void Timer::stopTimer() {
  coolingDown = false;
  setRing(1, false);
  waitTime(device()) = kTurnSeconds;
}

void Timer::showTimeLeft(double seconds) {
  if (!coolingDown) return;
  // Stored as given, so it may be negative or above the turn length; only the fill is held to 0 to
  // 1. With a 15-second turn, 10 left fills 0.667 and 20 left fills 1.
  waitTime(device()) = static_cast<float>(seconds);
  const bool atZero = seconds <= table::kClockSlack;
  const float fill = atZero ? 0.0f : std::clamp(static_cast<float>(seconds / kTurnSeconds), 0.0f, 1.0f);
  if (engine::Image* ring = timerImage.get()) ring->fillAmount = fill;
  if (atZero) coolingDown = false;
}

void Timer::start() {
  // Stopped until the table starts it: no ring.
  if (!coolingDown)
    if (engine::Image* ring = timerImage.get()) ring->gameObject().setActive(false);
}

void Timer::onAppPause(bool paused) {
  device().log().debug(std::string("PAUSE********* ") + (paused ? "True" : "False"));
}

}  // namespace zepo
