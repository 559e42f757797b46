#pragma once
#include <string>

#include "engine/Device.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace engine {

// Small helpers for building a screen's object tree in code.
struct LayoutBuilder {
  Device& d;

  GameObject& node(const std::string& name, GameObject* parent, Vec3 pos = {}, Vec2 size = {100, 100}) {
    auto& o = d.create(name, parent);
    o.setLocalPosition(pos);
    o.setSize(size);
    return o;
  }
  GameObject& image(const std::string& name, GameObject* parent, const std::string& sprite, Vec3 pos, Vec2 size,
                    bool taps = false, Color c = Color::white()) {
    auto& o = node(name, parent, pos, size);
    o.addComponent<Image>(sprite, c, taps);
    return o;
  }
  GameObject& text(const std::string& name, GameObject* parent, const std::string& s, Vec3 pos, Vec2 size,
                   float fontSize = 36, Color c = Color::white()) {
    auto& o = node(name, parent, pos, size);
    o.addComponent<Text>(s, fontSize, c);
    return o;
  }
  // A label for names and outside text: markup in it is shown, not obeyed.
  GameObject& plainText(const std::string& name, GameObject* parent, const std::string& s, Vec3 pos, Vec2 size,
                        float fontSize = 36, Color c = Color::white()) {
    auto& o = text(name, parent, s, pos, size, fontSize, c);
    o.getComponent<Text>()->mode = TextMode::Plain;
    return o;
  }
};

}  // namespace engine
