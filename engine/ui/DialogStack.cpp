#include "engine/ui/DialogStack.h"

#include "engine/Device.h"

namespace engine {

DialogStack& DialogStack::of(Device& d) { return d.context<DialogStack>(); }

void DialogStack::prune() {
  // A layer switched off some other way (a completion step, a new screen)
  // is no longer on screen.
  std::erase_if(mOpen, [](const Open& o) { return !o.layer || !o.layer->activeInHierarchy(); });
  std::erase_if(mClosing, [](const ObjRef& r) { return !r || !r->activeInHierarchy(); });
}

void DialogStack::opened(GameObject& layer, std::function<void()> close) {
  std::erase_if(mOpen, [&](const Open& o) { return o.layer.get() == &layer; });
  std::erase_if(mClosing, [&](const ObjRef& r) { return r.get() == &layer; });
  mOpen.push_back({layer.ref(), std::move(close)});
}

void DialogStack::closing(GameObject& layer) {
  std::erase_if(mOpen, [&](const Open& o) { return o.layer.get() == &layer; });
  std::erase_if(mClosing, [&](const ObjRef& r) { return r.get() == &layer; });
  if (layer.activeInHierarchy()) mClosing.push_back(layer.ref());
}

GameObject* DialogStack::top() {
  prune();
  return mOpen.empty() ? nullptr : mOpen.back().layer.get();
}

bool DialogStack::closeTop() {
  GameObject* layer = top();
  if (!layer) return false;
  // Taken off first: the closer may open another dialog.
  std::function<void()> close = std::move(mOpen.back().close);
  closing(*layer);
  if (close) close();
  return true;
}

bool DialogStack::anyOnScreen() {
  prune();
  return !mOpen.empty() || !mClosing.empty();
}

}  // namespace engine
