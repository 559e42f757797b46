#include "engine/Screens.h"

#include "engine/Device.h"

namespace engine {

bool Screens::load(const std::string& name) {
  if (!has(name)) {
    mDevice.log().debug("loadScreen: no screen named " + name);
    return false;
  }
  mPending = name;
  return true;
}

void Screens::applyPending() {
  const std::string name = std::move(mPending);
  mPending.clear();
  auto roots = mDevice.roots();
  for (auto& r : roots)
    if (!r->mPersistent) mDevice.destroyNow(*r);
  mCurrent = name;
  GameObject& root = mDevice.create(name);
  root.setActive(false);
  root.setLocalScale({kCanvasScale, kCanvasScale, 1});
  mBuilders.at(name)(mDevice, root);
  root.setActive(true);
  for (auto& w : mOnTop)
    if (auto o = w.lock(); o && o->isAlive()) o->toFront();
}

void Screens::keepOnTop(GameObject& root) { mOnTop.push_back(root.weak_from_this()); }

}  // namespace engine
