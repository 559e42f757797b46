#pragma once
#include <cstdint>

#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Ref.h"
#include "engine/ui/Image.h"
#include "table/TableState.h"

namespace zepo {

// A seat's turn countdown, drawn as a shrinking ring. It only draws: the
// turn's deadline lives in the table's state, and the table gives the ring
// the time left each frame and plays the time-out itself.
//
// Put the ring on its own object (a child, say): stopping hides the ring's
// object.
class Timer : public engine::Component {
 public:
  static constexpr float kTurnSeconds = static_cast<float>(table::kTurnSeconds);

  // Seconds left on the turn the ring drew last (shared by all rings), for
  // how long the room may wait for this member while the app is away.
  static float getTimer(engine::Device& d);

  engine::Ref<engine::Image> timerImage;  // the ring; hidden while stopped
  bool coolingDown = false;               // shown, counting down
  int32_t mId = 0;                        // the seat

  void startTimer();
  void stopTimer();
  // Draws `seconds` left of the turn; at or below zero the ring stays shown, empty.
  void showTimeLeft(double seconds);
  bool needsFrames() const override { return false; }

 protected:
  void start() override;
  void onAppPause(bool paused) override;

 private:
  void setRing(float fill, bool shown);
  static float& waitTime(engine::Device& d);
};

}  // namespace zepo
