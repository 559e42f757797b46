/*
 * Flattens an object tree into one JSON array, depth first: dumpScreen finds the current screen's
 * root, dumpTree starts at its children, and add appends an entry per living object before
 * descending.
 */
#include "backend/window/TreeDump.h"

#include <cmath>

#include "backend/window/ObjectPaths.h"
#include "engine/Device.h"
#include "engine/Utf8.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

namespace zepo::window {

namespace {

// Rounds to three decimals, so 1.23456 goes through 1235 and becomes 1.235.
float round3(float v) { return std::round(v * 1000.0f) / 1000.0f; }

// Inactive objects are listed too, with "active" false; a dead one is skipped by the caller
// together with its whole subtree.
void add(const engine::GameObject& o, const engine::GameObject& root, nlohmann::json& out) {
  nlohmann::json j;
  // JSON holds only valid UTF-8; a label may have come from anywhere.
  j["path"] = engine::repairUtf8(pathOf(o, root));
  j["active"] = o.activeInHierarchy();
  const engine::Vec3 w = o.worldPosition();
  j["world"] = {round3(w.x), round3(w.y)};
  const engine::Vec2 c = engine::worldToCanvas({w.x, w.y});
  j["canvas"] = {round3(c.x), round3(c.y)};
  j["rotation"] = round3(o.worldRotation());
  const engine::Vec3 s = o.worldScale();
  j["scale"] = {round3(s.x / engine::kCanvasScale), round3(s.y / engine::kCanvasScale)};
  j["size"] = {round3(o.size().x), round3(o.size().y)};
  if (auto* img = o.getComponent<engine::Image>()) {
    j["sprite"] = engine::repairUtf8(img->sprite);
    j["color"] = {round3(img->color.r), round3(img->color.g), round3(img->color.b), round3(img->color.a)};
    // Without a fill method the key is absent, rather than 1.
    if (img->fillMethod != engine::FillMethod::None) j["fill"] = round3(img->fillAmount);
  }
  if (auto* t = o.getComponent<engine::Text>()) j["text"] = engine::repairUtf8(t->text);
  if (auto* in = o.getComponent<engine::TextInput>()) j["input"] = engine::repairUtf8(in->text());
  out.push_back(std::move(j));
  for (auto& ch : o.children())
    if (ch->isAlive()) add(*ch, root, out);
}

}  // namespace

// The root gets no entry itself; starting from an array, not null, makes a childless root give [].
nlohmann::json dumpTree(const engine::GameObject& root) {
  nlohmann::json out = nlohmann::json::array();
  for (auto& ch : root.children())
    if (ch->isAlive()) add(*ch, root, out);
  return out;
}

nlohmann::json dumpScreen(engine::Device& d) {
  nlohmann::json j;
  j["screen"] = d.screens().current();
  engine::GameObject* root = screenRoot(d);
  // With no screen root, "objects" is still an array, just empty.
  j["objects"] = root ? dumpTree(*root) : nlohmann::json::array();
  return j;
}

}  // namespace zepo::window
