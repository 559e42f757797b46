/*
 * Moves a normalised position by drag, wheel or leftover velocity, clamped to 0..1. A drag also
 * sets the velocity, which update() spends once the pointer is up.
 */
#include "engine/ui/ScrollList.h"

#include <algorithm>
#include <cmath>

#include "engine/Device.h"

namespace engine {

void ScrollList::onDrag(Vec2 delta) {
  // The position runs against the drag: 200 units of a 1000 range change it by 0.2. An axis
  // without range stays put.
  Vec2 d{horizontal && scrollRange.x > 0 ? -delta.x / scrollRange.x : 0,
         vertical && scrollRange.y > 0 ? -delta.y / scrollRange.y : 0};
  normalizedPosition.x = std::clamp(normalizedPosition.x + d.x, 0.0f, 1.0f);
  normalizedPosition.y = std::clamp(normalizedPosition.y + d.y, 0.0f, 1.0f);
  const float dt = std::max(device().clock().deltaTime(), 1e-3f);
  velocity = d * (1.0f / dt);
}

void ScrollList::onScroll(Vec2 delta) {
  velocity = {0, 0};
  if (horizontal && scrollRange.x > 0)
    normalizedPosition.x = std::clamp(normalizedPosition.x - delta.x / scrollRange.x, 0.0f, 1.0f);
  if (vertical && scrollRange.y > 0)
    normalizedPosition.y = std::clamp(normalizedPosition.y - delta.y / scrollRange.y, 0.0f, 1.0f);
}

void ScrollList::update(float dt) {
  if (mDragging || !inertia) return;
  if (velocity.x == 0 && velocity.y == 0) return;
  normalizedPosition.x = std::clamp(normalizedPosition.x + velocity.x * dt, 0.0f, 1.0f);
  normalizedPosition.y = std::clamp(normalizedPosition.y + velocity.y * dt, 0.0f, 1.0f);
  // A power of dt makes the decay independent of the frame rate.
  const float k = std::pow(std::clamp(deceleration, 0.0f, 1.0f), dt);
  velocity = velocity * k;
  // Decay alone never reaches zero, and needsFrames() would keep asking for frames.
  if (std::fabs(velocity.x) < 1e-3f) velocity.x = 0;
  if (std::fabs(velocity.y) < 1e-3f) velocity.y = 0;
}

}  // namespace engine
