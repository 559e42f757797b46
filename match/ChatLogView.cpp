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
  // Measured again only when the log changed.
  if (text->text != mMeasured) {
    mMeasured = text->text;
    mHeight = engine::measureTextHeight(device(), *text, view.x);
  }
  const float h = std::max(view.y, mHeight);
  textObj->setSize({view.x, h});
  list->scrollRange = {0, h - view.y};
  const float y = (h - view.y) / 2 * (1 - 2 * list->normalizedPosition.y);
  content->setLocalPosition({0, y, 0});
}

}  // namespace zepo
