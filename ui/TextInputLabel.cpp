#include "ui/TextInputLabel.h"

#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

namespace zepo {

void TextInputLabel::update(float) {
  auto* in = gameObject().getComponent<engine::TextInput>();
  auto* label = gameObject().find("Text");
  auto* t = label ? label->getComponent<engine::Text>() : nullptr;
  if (!in || !t) return;
  const bool empty = in->text().empty();
  std::string shown = empty && !in->focused() ? in->placeholder : in->text();
  if (in->focused()) shown += "|";
  // The typed text is the player's own, never markup.
  t->mode = engine::TextMode::Plain;
  t->text = shown;
  t->color = empty && !in->focused() ? placeholderColor : textColor;
}

}  // namespace zepo
