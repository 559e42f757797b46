#pragma once
#include "engine/Component.h"

namespace zepo {

// Lays out the avatar strip by its scroll list's position: the child
// "Content" slides by the scrolled distance, and the entries outside the
// strip's width are hidden (nothing clips the drawing).
class AvatarStrip : public engine::Component {
 public:
  float spacing = 200;  // between entries' centres

  AvatarStrip() { wantUpdates(); }
  // Moves only while the scroll list moves, and that one asks for frames.
  bool needsFrames() const override { return false; }

 protected:
  void update(float dt) override;
};

}  // namespace zepo
