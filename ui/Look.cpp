/*
 * Builds ready-made widgets by adding behaviour components to plain images and texts. Child names
 * matter here, since other code finds the parts by them: showDlg and hideDlg look for "dlg",
 * TextInputLabel for "Text".
 */
#include "ui/Look.h"

#include <algorithm>

#include "engine/ui/Button.h"
#include "engine/ui/TextInput.h"
#include "ui/ButtonTap.h"
#include "ui/Loader.h"
#include "ui/TextInputLabel.h"

namespace zepo {

using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;
using engine::Vec3;

GameObject& LookBuilder::button(const std::string& name, GameObject* parent, const std::string& label, Vec3 pos,
                                Vec2 size, std::function<void()> onClick, const std::string& sprite,
                                const std::string& labelName) {
  auto& o = image(name, parent, sprite, pos, size, true);
  auto& b = o.addComponent<engine::Button>();
  // An empty function is not subscribed, as calling one would throw.
  if (onClick) b.onClick.subscribe(std::move(onClick));
  o.addComponent<ButtonTap>();
  if (!label.empty()) {
    // Long labels shrink to stay on one line.
    const float fit = (size.x - 50) / (0.62f * static_cast<float>(engine::utf8Length(label)));
    // The width estimate allows 0.62 of the font size per character and 50 units of margin. On a
    // 300 by 100 button, 10 characters allow 40.3, so the height's limit of 36 wins; 20 characters
    // allow 20.2, which is used.
    auto& t = text(labelName, &o, label, {0, 4}, size, std::min(size.y * 0.36f, fit));
    t.getComponent<Text>()->bold = true;
  }
  return o;
}

GameObject& LookBuilder::dialog(const std::string& name, GameObject* parent, const std::string& title,
                                Vec2 panelSize) {
  // Covers the whole canvas, so that the dimming and the tap catching reach everything behind the
  // panel.
  auto& layer = image(name, parent, "", {0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight}, true,
                      Color(0, 0, 0, 0.6f));
  auto& p = panel("dlg", &layer, {0, 0}, panelSize, true);
  if (!title.empty()) heading("title", &p, title, {0, panelSize.y / 2 - 70}, {panelSize.x - 60, 70});
  // Matches the state hideDlg leaves behind, so the first showDlg also grows the panel from
  // nothing.
  p.setLocalScale(Vec3::zero());
  layer.setActive(false);
  return layer;
}

GameObject& LookBuilder::panel(const std::string& name, GameObject* parent, Vec3 pos, Vec2 size, bool taps) {
  return image(name, parent, sprites::kPanel, pos, size, taps);
}

GameObject& LookBuilder::heading(const std::string& name, GameObject* parent, const std::string& s, Vec3 pos,
                                 Vec2 size, float fontSize) {
  auto& o = text(name, parent, s, pos, size, fontSize);
  o.getComponent<Text>()->bold = true;
  return o;
}

GameObject& LookBuilder::textInput(const std::string& name, GameObject* parent, const std::string& placeholder,
                                   Vec3 pos, Vec2 size) {
  auto& o = image(name, parent, sprites::kNamePlate, pos, size, true);
  o.addComponent<engine::TextInput>().placeholder = placeholder;
  o.addComponent<TextInputLabel>();
  // Starts empty; TextInputLabel fills it on update and scrolls within its width, 20 units short
  // of the plate on either side.
  plainText("Text", &o, "", {0, 0}, {size.x - 40, size.y}, size.y * 0.5f);
  return o;
}

GameObject& LookBuilder::spinner(const std::string& name, GameObject* parent, Vec3 pos, Vec2 size) {
  auto& o = image(name, parent, sprites::kSpinner, pos, size);
  // Drawn in the plane, so it turns about z, clockwise.
  o.addComponent<Loader>().Speed = {0, 0, -270};
  return o;
}

}  // namespace zepo
