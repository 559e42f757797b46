#include "frontend/DialogStack.h"

#include <algorithm>

namespace zepo {

namespace {
void remove(std::vector<engine::ObjRef>& list, const engine::GameObject& layer) {
  std::erase_if(list, [&](const engine::ObjRef& r) { return r.get() == &layer; });
}
}  // namespace

void DialogStack::prune(std::vector<engine::ObjRef>& list) {
  // A layer switched off some other way (a completion step, a new screen)
  // is no longer on screen.
  std::erase_if(list, [](const engine::ObjRef& r) { return !r || !r->activeInHierarchy(); });
}

void DialogStack::opened(engine::GameObject& layer) {
  remove(mOpen, layer);
  remove(mClosing, layer);
  mOpen.push_back(layer.ref());
}

void DialogStack::closing(engine::GameObject& layer) {
  remove(mOpen, layer);
  remove(mClosing, layer);
  if (layer.activeInHierarchy()) mClosing.push_back(layer.ref());
}

engine::GameObject* DialogStack::top() {
  prune(mOpen);
  return mOpen.empty() ? nullptr : mOpen.back().get();
}

bool DialogStack::anyOnScreen() {
  prune(mOpen);
  prune(mClosing);
  return !mOpen.empty() || !mClosing.empty();
}

}  // namespace zepo
