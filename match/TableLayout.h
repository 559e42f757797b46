#pragma once
#include "engine/Device.h"

namespace zepo {

// Builds the table's object tree under a screen root: "GameScene" for three
// and four seats, "GameScene_2P" for two. Every object the table names is
// there, laid out on the 1920x1080 canvas.
void buildTable(engine::Device& d, engine::GameObject& root, bool twoSeats);

// Registers both table screens.
void registerTableScreens(engine::Screens& screens);

}  // namespace zepo
