#pragma once
#include "engine/Component.h"
#include "engine/Input.h"

namespace zepo {

// Press feedback: the object shrinks to 85 % of its own scale while the
// pointer is down on it.
class ButtonTap : public engine::Component, public engine::PointerTarget {
 public:
  float scaleX = 1, scaleY = 1, scaleZ = 1;

  void onPointerDown() override;
  void onPointerUp() override;

 protected:
  void start() override;
};

}  // namespace zepo
