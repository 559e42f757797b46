#pragma once
#include <string>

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
  // What the label was last fitted to, and what it showed then.
  struct Fit {
    std::string text;
    float room = -1, fontSize = 0, ppu = 0;
    bool bold = false;
    bool operator==(const Fit&) const = default;
  };
  struct Fitted {
    std::string text;
    bool scrolled = false;  // the front was cut off, the end shows
  };
  Fitted fit(engine::Text& t, const std::string& body, const std::string& caret, float room);

  Fit mFit;
  Fitted mFitted;
  bool mSeen = false;
  engine::TextAlign mAlign = engine::TextAlign::Center;  // the label's own, while the text fits
};

}  // namespace zepo
