#pragma once
#include "engine/GameObject.h"

namespace zepo {

// Size of a card on the canvas.
inline constexpr float kCardWidth = 120, kCardHeight = 176;

// Builds the card template under `parent`: a switched-off object carrying a
// Card, with the face handles as children (face down, enabled look).
engine::GameObject& buildCardTemplate(engine::Device& d, engine::GameObject* parent);

}  // namespace zepo
