#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace zepo {

// Shows the text of the one-line input on its object in the child "Text"
// (the placeholder, dimmed, while it is empty; a caret while focused).
class TextInputLabel : public engine::Component {
 public:
  engine::Color textColor = engine::Color::white();
  engine::Color placeholderColor{1, 1, 1, 0.45f};

  TextInputLabel() { wantUpdates(); }
  // Text changes only on input, and input wakes a window.
  bool needsFrames() const override { return false; }

 protected:
  void update(float dt) override;
};

}  // namespace zepo
