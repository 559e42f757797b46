#pragma once
#include "engine/Component.h"
#include "engine/Input.h"

namespace engine {

// A scrolled view: the position of its content is normalised (0 at the
// start, 1 at the end, per axis). A drag moves it; let go, it coasts with
// its velocity, which decays by `deceleration` per second.
class ScrollList : public Cloneable<ScrollList>, public PointerTarget {
 public:
  Vec2 normalizedPosition{0, 1};
  Vec2 velocity{0, 0};
  float deceleration = 0.135f;  // fraction of the velocity left after 1 s
  bool horizontal = true;
  bool vertical = true;
  bool inertia = true;
  // Content length beyond the view along each axis, canvas units; a drag of
  // that far moves the position from 0 to 1.
  Vec2 scrollRange{1000, 1000};

  ScrollList() { wantUpdates(); }
  void onDrag(Vec2 delta) override;
  // The wheel moves the content as a drag would, without coasting.
  void onScroll(Vec2 delta) override;
  void onPointerDown() override { velocity = {0, 0}; mDragging = true; }
  void onPointerUp() override { mDragging = false; }

 bool needsFrames() const override { return mDragging || velocity.x != 0 || velocity.y != 0; }

 protected:
  void update(float dt) override;

 private:
  Vec2 mLastDrag{0, 0};
  float mDragDt = 0;
  bool mDragging = false;
};

}  // namespace engine
