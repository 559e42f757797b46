#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace zepo {

// A spinner: turns its object steadily at `Speed` degrees per second about
// the x, y and z axes.
class Loader : public engine::Component {
 public:
  engine::Vec3 Speed{0, 20, 0};

  Loader() { wantUpdates(); }

 protected:
  void start() override;
  void update(float dt) override;

 private:
  engine::GameObject* mTransform = nullptr;
};

// Euler angles (degrees; applied z, then x, then y) of the rotation `a`
// followed, in its own frame, by `b`.
engine::Vec3 composeEuler(engine::Vec3 a, engine::Vec3 b);

}  // namespace zepo
