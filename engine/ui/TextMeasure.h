#pragma once
#include <functional>

#include "engine/Device.h"
#include "engine/ui/Text.h"

namespace engine {

// How tall a label's text stands when wrapped to a width, in canvas units.
// The window backend installs the font's own measure; without one (tests)
// an estimate from the character count serves.
struct TextMeasure {
  std::function<float(const Text&, float width)> height;
  // How wide the text stands on one line, unwrapped.
  std::function<float(const Text&)> width;
};

float measureTextHeight(Device& d, const Text& t, float width);
float measureTextWidth(Device& d, const Text& t);

}  // namespace engine
