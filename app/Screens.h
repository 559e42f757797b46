#pragma once
#include <string>

namespace engine {
class Device;
}

namespace zepo::app {

// Registers every screen of the app with the device.
void registerScreens(engine::Device& d);
// The screen the app opens on: the title screen, or straight into a local
// game while there is no title screen.
std::string firstScreen(engine::Device& d);

}  // namespace zepo::app
