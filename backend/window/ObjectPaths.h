#pragma once
#include <string>
#include <string_view>

namespace engine {
class Device;
class GameObject;
}  // namespace engine

namespace zepo::window {

// Paths of names from the current screen's root, "Table/Hand0/Card[2]":
// each part names a child; "name[i]" is the i-th child of that name (from
// 0), plain "name" the first.

// The root of the screen loaded last, or null.
engine::GameObject* screenRoot(engine::Device& d);
// The object at `path` under `root` (inactive ones too), or null; `reached`
// gets the part of the path that was found.
engine::GameObject* resolvePath(engine::GameObject& root, std::string_view path, std::string* reached = nullptr);
// The path of `o` below `root`, with an index wherever siblings share a name.
std::string pathOf(const engine::GameObject& o, const engine::GameObject& root);

}  // namespace zepo::window
