#pragma once
#include "engine/Component.h"

namespace zepo {

// A hint arrow that bobs: out to (-13, 8) and back down to y 0, half a
// second each way, for as long as it lives.
class ArrowMove : public engine::Component {
 protected:
  void start() override;

 private:
  void moveOut();
  void moveBack();
};

}  // namespace zepo
