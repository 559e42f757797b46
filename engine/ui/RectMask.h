#pragma once
#include "engine/Component.h"

namespace engine {

// What this object's children draw is cut to the object's rectangle (a
// scrolled view's content).
class RectMask final : public Cloneable<RectMask> {};

}  // namespace engine
