#pragma once
#include <nlohmann/json.hpp>

namespace engine {
class Device;
class GameObject;
}  // namespace engine

namespace zepo::window {

// The objects below `root` in drawing order: path, active (in the
// hierarchy), world position and canvas position, world rotation, scale
// (relative to the canvas: 1 is drawn at its size), size, and the sprite
// and tint, label text, or the input text when there is one.
nlohmann::json dumpTree(const engine::GameObject& root);
// The current screen's tree: {"screen": name, "objects": [...]}.
nlohmann::json dumpScreen(engine::Device& d);

}  // namespace zepo::window
