#include "frontend/ArrowMove.h"

#include "engine/Device.h"

namespace zepo {

void ArrowMove::start() { moveOut(); }

// The tweens die with the object, and their completions with them.
void ArrowMove::moveOut() {
  device().tweens().moveLocal(gameObject(), {-13, 8, 0}, 0.5f).onComplete([this] { moveBack(); });
}

void ArrowMove::moveBack() {
  device().tweens().moveLocalY(gameObject(), 0, 0.5f).onComplete([this] { moveOut(); });
}

}  // namespace zepo
