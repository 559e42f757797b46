#pragma once

namespace engine {
class Device;
}

namespace zepo::web {

// The device's sound through the page's Web Audio (page.js). Browsers allow
// sound only after the player's first tap: until then effects are dropped,
// and looping music starts at that tap.
void installWebAudio(engine::Device& d);

}  // namespace zepo::web
