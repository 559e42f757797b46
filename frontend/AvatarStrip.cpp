/*
 * Recomputes the whole strip from the scroll position on each update, so no offset builds up
 * between frames.
 */
#include "frontend/AvatarStrip.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/ui/ScrollList.h"

namespace zepo {

void AvatarStrip::update(float) {
  auto* list = gameObject().getComponent<engine::ScrollList>();
  auto* content = gameObject().find("Content");
  if (!list || !content) return;
  const float view = gameObject().size().x;
  // With view 1200, spacing 200 and range 1200, x runs from -500 at position 0 to -1700 at
  // position 1, which puts the twelfth entry at 500.
  const float first = -view / 2 + spacing / 2;
  const float x = first - list->normalizedPosition.x * list->scrollRange.x;
  content->setLocalPosition({x, 0, 0});
  for (size_t i = 0; i < content->childCount(); ++i) {
    auto* e = content->child(i);
    const float cx = x + e->localPosition().x;
    e->setActive(std::fabs(cx) + e->size().x / 2 <= view / 2 + 1);
  }
}

}  // namespace zepo
