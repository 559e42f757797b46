#include "match/ChatLogView.h"

#include <algorithm>

#include "engine/Device.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"

namespace zepo {

void ChatLogView::update(float) {
  auto* list = gameObject().getComponent<engine::ScrollList>();
  auto* content = gameObject().find("Content");
  auto* textObj = content ? content->find("Text") : nullptr;
  auto* text = textObj ? textObj->getComponent<engine::Text>() : nullptr;
  if (!list || !text) return;
  const engine::Vec2 view = gameObject().size();
  const float width = textObj->size().x;
  // Measured again only when the log changed; lines appended (each starts
  // on a line of its own) add their own height.
  if (text->text != mMeasured) {
    const std::string& now = text->text;
    const bool appended = !mMeasured.empty() && now.size() > mMeasured.size() &&
                          now.compare(0, mMeasured.size(), mMeasured) == 0 && now[mMeasured.size()] == '\n';
    if (appended) {
      engine::Text part = *text;
      part.text = now.substr(mMeasured.size());
      mHeight += engine::measureTextHeight(device(), part, width);
    } else {
      mHeight = engine::measureTextHeight(device(), *text, width);
    }
    mMeasured = now;
  }
  // The first lines stand at the top; once the log outgrows the view it
  // scrolls, position 0 showing its end.
  const float h = std::max(view.y, mHeight);
  textObj->setSize({width, mHeight});
  textObj->setLocalPosition({textObj->localPosition().x, (h - mHeight) / 2, 0});
  list->scrollRange = {0, h - view.y};
  content->setLocalPosition({0, (h - view.y) / 2 * (1 - 2 * list->normalizedPosition.y), 0});
}

}  // namespace zepo
