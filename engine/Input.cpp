/*
 * Turns pointer, key, text and wheel events into calls on scene components, one batch per
 * dispatch(). The public event methods only append to mQueue, so no component code runs until
 * dispatch() passes the events to handle() in arrival order. A pointer event finds its object by
 * searching the scene from the front for an image under the point, then climbing to the first
 * object with an enabled PointerTarget. Down stores that object in mPressed, and drags and the
 * release go to it wherever the pointer is by then.
 */
#include "engine/Input.h"

#include <cmath>

#include "engine/Device.h"
#include "engine/ui/Image.h"
#include "engine/ui/TextInput.h"

namespace engine {

TextInput* focusedTextInput(Device& d);

void Input::pointerDown(Vec2 p) { mQueue.push_back({Kind::Down, p, {}}); }
void Input::pointerMove(Vec2 p) { mQueue.push_back({Kind::Move, p, {}}); }
void Input::pointerUp(Vec2 p) { mQueue.push_back({Kind::Up, p, {}}); }
void Input::backKey() { mQueue.push_back({Kind::Back, {}, {}}); }
void Input::typeText(const std::string& t) { mQueue.push_back({Kind::Text, {}, t}); }
void Input::backspace() { mQueue.push_back({Kind::Backspace, {}, {}}); }
void Input::submit() { mQueue.push_back({Kind::Submit, {}, {}}); }
void Input::scroll(Vec2 p, Vec2 delta) { mQueue.push_back({Kind::Scroll, p, {}, delta}); }

namespace {

// Edges count as inside: with a size of 100 by 40, local (50, -20) hits and (51, 0) misses.
bool hits(const GameObject& o, Vec2 p) {
  const Vec2 l = o.toLocal(p);
  const Vec2 s = o.size();
  return std::fabs(l.x) <= s.x / 2 && std::fabs(l.y) <= s.y / 2;
}

// Reverse drawing order: later children are drawn over earlier ones, and
// children over their parent.
GameObject* topmost(const GameObject& o, Vec2 p) {
  const auto& kids = o.children();
  for (size_t i = kids.size(); i-- > 0;) {
    GameObject& c = *kids[i];
    // Skipping a child skips its whole subtree.
    if (!c.activeInHierarchy() || !c.isAlive()) continue;
    if (auto* r = topmost(c, p)) return r;
  }
  // Reached only when no child was hit. Children are not clipped to this rectangle, so one that
  // sticks out can still be hit there.
  if (auto* img = o.getComponent<Image>(); img && img->raycastTarget && img->isActiveAndEnabled() && hits(o, p))
    return const_cast<GameObject*>(&o);
  return nullptr;
}

std::vector<PointerTarget*> targetsOf(GameObject& o) {
  std::vector<PointerTarget*> out;
  for (auto& c : o.components())
    if (auto* t = dynamic_cast<PointerTarget*>(c.get()); t && c->isActiveAndEnabled()) out.push_back(t);
  return out;
}

}  // namespace

GameObject* Input::hitTest(Vec2 p) const { return topmost(mDevice.sceneRoot(), canvasToWorld(p)); }

GameObject* Input::pointerTargetAt(Vec2 p) const {
  for (GameObject* o = hitTest(p); o; o = o->parent())
    if (!targetsOf(*o).empty()) return o;
  return nullptr;
}

void Input::dispatch() {
  mBackThisFrame = false;
  // The queue is taken first, so an event pushed by a handler waits for the next dispatch() and
  // does not grow the vector being looped over.
  auto q = std::move(mQueue);
  mQueue.clear();
  for (auto& e : q) handle(e);
}

void Input::handle(const Ev& e) {
  switch (e.kind) {
    case Kind::Down: {
      mLastPos = e.pos;
      GameObject* t = pointerTargetAt(e.pos);
      TextInput* focused = focusedTextInput(mDevice);
      // Pressing anything but the focused input ends its edit, before the new target hears of the
      // press.
      if (focused && (!t || t->getComponent<TextInput>() != focused)) focused->endEdit();
      mPressed = t ? t->ref() : ObjRef{};
      if (t)
        for (auto* pt : targetsOf(*t)) pt->onPointerDown();
      break;
    }
    case Kind::Move: {
      // The delta is since the last Down or Move, not since the press: moves to x = 10 and then 15
      // give 5 the second time.
      const Vec2 d = e.pos - mLastPos;  // canvas units
      mLastPos = e.pos;
      if (auto* t = mPressed.get())
        for (auto* pt : targetsOf(*t)) pt->onDrag(d);
      break;
    }
    case Kind::Up: {
      GameObject* pressed = mPressed.get();
      mPressed.reset();
      if (!pressed) break;
      for (auto* pt : targetsOf(*pressed)) pt->onPointerUp();
      // The hit test runs after onPointerUp, so if a handler has just put another target in front,
      // no click follows.
      if (pressed->isAlive() && pointerTargetAt(e.pos) == pressed)
        for (auto* pt : targetsOf(*pressed)) pt->onPointerClick();
      break;
    }
    case Kind::Back: mBackThisFrame = true; break;
    case Kind::Text:
      if (auto* f = focusedTextInput(mDevice)) f->type(e.text);
      break;
    case Kind::Backspace:
      if (auto* f = focusedTextInput(mDevice)) f->backspace();
      break;
    case Kind::Submit:
      if (auto* f = focusedTextInput(mDevice)) f->submit();
      break;
    case Kind::Scroll:
      if (GameObject* t = pointerTargetAt(e.pos))
        for (auto* pt : targetsOf(*t)) pt->onScroll(e.delta);
      break;
  }
}

}  // namespace engine
