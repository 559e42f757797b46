#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/Text.h"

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

 private:
  bool mSeen = false;
  engine::TextAlign mAlign = engine::TextAlign::Center;  // the label's own, while the text fits
};

}  // namespace zepo
