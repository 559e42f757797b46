#pragma once
#include <functional>
#include <string>

#include "assets/SpriteNames.h"
#include "engine/ui/Layout.h"

namespace zepo {

// The one look of every screen built in code, the title's: rounded panels,
// coloured buttons with bold labels that sink while pressed, dialogs that
// dim what lies behind, and a spinner for waits.
struct LookBuilder : engine::LayoutBuilder {
  // A button; its label is the child `labelName` (none when `label` is empty).
  engine::GameObject& button(const std::string& name, engine::GameObject* parent, const std::string& label,
                             engine::Vec3 pos, engine::Vec2 size, std::function<void()> onClick = {},
                             const std::string& sprite = sprites::kButton, const std::string& labelName = "label");
  // A dialog: a dimming layer that catches taps, holding the "dlg" panel
  // with a bold "title" (none when `title` is empty); built switched off,
  // the panel at scale 0.
  engine::GameObject& dialog(const std::string& name, engine::GameObject* parent, const std::string& title,
                             engine::Vec2 panelSize);
  // A rounded panel.
  engine::GameObject& panel(const std::string& name, engine::GameObject* parent, engine::Vec3 pos, engine::Vec2 size,
                            bool taps = false);
  // A bold heading.
  engine::GameObject& heading(const std::string& name, engine::GameObject* parent, const std::string& s,
                              engine::Vec3 pos, engine::Vec2 size, float fontSize = 44);
  // A one-line text input on a name plate; what is typed shows in its
  // plain-text child "Text".
  engine::GameObject& textInput(const std::string& name, engine::GameObject* parent, const std::string& placeholder,
                                engine::Vec3 pos, engine::Vec2 size);
  // A spinner that turns while it is on.
  engine::GameObject& spinner(const std::string& name, engine::GameObject* parent, engine::Vec3 pos,
                              engine::Vec2 size = {110, 110});
};

}  // namespace zepo
