#pragma once
#include "engine/Component.h"

namespace zepo {

// Ends the app when the back key (Escape) goes down.
class QuitOnEscapeOrBack : public engine::Component {
 public:
  QuitOnEscapeOrBack() { wantUpdates(); }
  // Only the back key is looked for, and a key press wakes a window.
  bool needsFrames() const override { return false; }

 protected:
  void update(float dt) override;
};

}  // namespace zepo
