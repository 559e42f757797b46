/*
 * Shrinks and restores the object from the scale read once in start, so repeated presses do not
 * add up.
 */
#include "ui/ButtonTap.h"

#include "engine/GameObject.h"

namespace zepo {

void ButtonTap::start() {
  const engine::Vec3 s = gameObject().localScale();
  scaleX = s.x;
  scaleY = s.y;
  scaleZ = s.z;
}

void ButtonTap::onPointerDown() {
  gameObject().setLocalScale({scaleX - scaleX * 0.15f, scaleY - scaleY * 0.15f, scaleZ - scaleZ * 0.15f});
}

void ButtonTap::onPointerUp() { gameObject().setLocalScale({scaleX, scaleY, scaleZ}); }

}  // namespace zepo
