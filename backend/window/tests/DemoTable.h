#pragma once
#include "engine/GameObject.h"

namespace engine {
class Device;
}

namespace zepo::window::demo {

// A table-like screen for exercising the renderer: a background and its
// tint, the deck and a pile of turned cards, a hand of seven face-up cards
// fanned at the bottom, backs at the other seats (turned at the sides),
// avatars with a timer ring at 60 % radial fill, badges, buttons, and
// labels with rich-text tags. Objects are named so scripts can tap them.
void buildTable(engine::Device& d, engine::GameObject& root);
// Registers it as the screen "DemoTable".
void registerDemo(engine::Device& d);

// One card: a face-up coloured card (color 0..3, rank 0..12) or a black
// one (color 4, rank 13 or 14); faceUp false shows its back.
engine::GameObject& makeCard(engine::Device& d, engine::GameObject& parent, int color, int rank, bool faceUp);

}  // namespace zepo::window::demo
