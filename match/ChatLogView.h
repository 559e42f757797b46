#pragma once
#include "engine/Component.h"

namespace zepo {

// Keeps the chat log's text as tall as its wrapped lines and places it in
// the scrolled view: the view's vertical position 1 shows the first line at
// the top, 0 the last line at the bottom.
class ChatLogView : public engine::Component {
 public:
  ChatLogView() { wantUpdates(); }
  bool needsFrames() const override { return false; }

 protected:
  void update(float dt) override;

 private:
  std::string mMeasured;
  float mHeight = 0;
};

}  // namespace zepo
