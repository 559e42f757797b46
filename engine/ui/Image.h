#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

enum class FillMethod { None, Horizontal, Vertical, Radial };

// A picture drawn at its object's size: a named sprite from the app's
// resources (empty: a plain rectangle), a tint and a fill fraction.
class Image final : public Cloneable<Image> {
 public:
  std::string sprite;
  Color color = Color::white();
  float fillAmount = 1.0f;
  FillMethod fillMethod = FillMethod::None;
  bool fillClockwise = true;
  // Takes part in hit tests: a tap on it goes to the nearest pointer target
  // at or above it, and stops there if there is none.
  bool raycastTarget = true;
  // Draws the sprite's natural aspect inside the object's size.
  bool preserveAspect = false;

  Image() = default;
  explicit Image(std::string s, Color c = Color::white(), bool taps = true)
      : sprite(std::move(s)), color(c), raycastTarget(taps) {}
};

}  // namespace engine
