#pragma once
#include <cstdint>

#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/ui/Image.h"
#include "table/TableState.h"

namespace zepo {

// A seat's turn countdown, drawn as a shrinking ring. The table starts the
// timer of the seat whose turn begins and stops the others.
//
// Put the ring on its own object (a child, say): stopping hides the ring's
// object, and the timer itself must stay active to hear app pauses.
class Timer : public engine::Component {
 public:
  static constexpr float kTurnSeconds = static_cast<float>(table::kTurnSeconds);
  // Fill fraction at or below which the turn is about to end (the last 0.45 s).
  static constexpr float kAboutToEndFill = 0.03f;

  // Raised once when a running timer reaches zero, with its seat.
  static engine::Event<int32_t>& onTimeOut(engine::Device& d);
  // Raised on every frame while a running timer is in its last 3 %, with its seat.
  static engine::Event<int32_t>& onTimerAboutToEnd(engine::Device& d);
  // Seconds left on the timer that counted down last (shared by all timers).
  static float getTimer(engine::Device& d);

  engine::Ref<engine::Image> timerImage;  // the ring; hidden while stopped
  bool coolingDown = false;               // running
  // Seconds left. Kept in double so that float frame lengths summed over a
  // whole turn still end on the frame where 15 s have passed.
  double onlineTimer = kTurnSeconds;
  double timeBeforePause = 0;  // real-time clock when the app was paused
  double timeAfterPause = 0;   // real-time clock when the app came back
  int32_t mId = 0;             // the seat, reported with both events

  Timer() { wantUpdates(); }

  void startTimer();
  void stopTimer();
  bool needsFrames() const override { return coolingDown; }

 protected:
  void start() override;
  void update(float dt) override;
  void onAppPause(bool paused) override;

 private:
  void setRing(float fill, bool shown);
  static float& waitTime(engine::Device& d);
};

}  // namespace zepo
