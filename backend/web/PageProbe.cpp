// What the page's tests (and anyone at the browser's console) can ask the
// running game: its screen as a tree of objects, and where an object lies on
// the canvas, so that a tap can be aimed at it as a player would.
#include <emscripten.h>

#include <string>

#include "backend/web/PageStage.h"
#include "backend/window/ObjectPaths.h"
#include "backend/window/TreeDump.h"
#include "engine/Device.h"
#include "engine/ui/TextInput.h"

namespace zepo::web {
PageStage* currentStage();
}

extern "C" {

// The current screen's objects as JSON (valid until the next call).
EMSCRIPTEN_KEEPALIVE const char* zepo_tree() {
  static std::string text;
  auto* s = zepo::web::currentStage();
  text = s ? zepo::window::dumpScreen(s->device()).dump() : "{}";
  return text.c_str();
}

// The canvas pixel at the centre of the object at `path` (as in scripts:
// "TitleScene/TitleLayout/Play") into xy[0], xy[1]; 0 when there is no such
// active object.
// 1 when a tap at canvas pixel (x, y) would land on a text field: the page
// then brings up the keyboard within the tap itself, as phones require.
EMSCRIPTEN_KEEPALIVE int zepo_text_field_at(float x, float y) {
  auto* s = zepo::web::currentStage();
  if (!s) return 0;
  engine::GameObject* o = s->device().input().pointerTargetAt(s->box().toCanvas({x, y}));
  return o && o->getComponent<engine::TextInput>() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int zepo_where(const char* path, float* xy) {
  auto* s = zepo::web::currentStage();
  if (!s || !path) return 0;
  engine::Device& d = s->device();
  engine::GameObject* root = zepo::window::screenRoot(d);
  engine::GameObject* o = root ? zepo::window::resolvePath(*root, path) : nullptr;
  if (!o) o = zepo::window::resolvePath(d.sceneRoot(), path);
  if (!o || !o->activeInHierarchy()) return 0;
  const engine::Vec3 w = o->worldPosition();
  const engine::Vec2 px = s->box().toPixel(engine::worldToCanvas({w.x, w.y}));
  xy[0] = px.x;
  xy[1] = px.y;
  return 1;
}
}
