#include "services/Timer.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace zepo {

namespace {

struct TimerStatics {
  engine::Event<int32_t> onTimeOut;
  engine::Event<int32_t> onTimerAboutToEnd;
  float waitTime = 0;
};

// Frame lengths come as floats; over a turn their sum lands a few
// microseconds off 15 s. Anything this close to a threshold has reached it.
constexpr double kSlack = 1e-5;

}  // namespace

engine::Event<int32_t>& Timer::onTimeOut(engine::Device& d) { return d.context<TimerStatics>().onTimeOut; }
engine::Event<int32_t>& Timer::onTimerAboutToEnd(engine::Device& d) {
  return d.context<TimerStatics>().onTimerAboutToEnd;
}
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
  onlineTimer = kTurnSeconds;
  waitTime(device()) = kTurnSeconds;
}

void Timer::stopTimer() {
  coolingDown = false;
  setRing(1, false);
  onlineTimer = kTurnSeconds;
  waitTime(device()) = kTurnSeconds;
}

void Timer::start() {
  // Stopped until the table starts it: no ring.
  if (!coolingDown)
    if (engine::Image* ring = timerImage.get()) ring->gameObject().setActive(false);
}

void Timer::update(float dt) {
  if (!coolingDown) return;
  onlineTimer -= dt;
  waitTime(device()) = static_cast<float>(onlineTimer);
  const bool atZero = onlineTimer <= kSlack;
  const float fill = atZero ? 0.0f : std::clamp(static_cast<float>(onlineTimer / kTurnSeconds), 0.0f, 1.0f);
  if (engine::Image* ring = timerImage.get()) ring->fillAmount = fill;
  if (atZero) {
    coolingDown = false;
    onTimeOut(device()).raise(mId);
  } else if (onlineTimer <= kAboutToEndFill * kTurnSeconds + kSlack) {
    onTimerAboutToEnd(device()).raise(mId);
  }
}

void Timer::onAppPause(bool paused) {
  device().log().debug(std::string("PAUSE********* ") + (paused ? "True" : "False"));
  if (paused) {
    timeBeforePause = device().clock().realtime();
  } else {
    // Time in the background counts against the running turn.
    timeAfterPause = device().clock().realtime();
    onlineTimer -= std::abs(timeAfterPause - timeBeforePause);
  }
}

}  // namespace zepo
