/*
 * Swaps screens in two steps: load() only checks and records a name, and applyPending() later
 * tears down the old screen and builds the new one. fitRoot() sizes the root at each build and
 * again when the bottom inset changes.
 */
#include "engine/Screens.h"

#include <algorithm>

#include "engine/Device.h"

namespace engine {

bool Screens::load(const std::string& name) {
  if (!has(name)) {
    mDevice.log().debug("loadScreen: no screen named " + name);
    return false;
  }
  // A second load before the swap replaces the first.
  mPending = name;
  return true;
}

void Screens::applyPending() {
  const std::string name = std::move(mPending);
  mPending.clear();
  // A copy, so destroying roots does not disturb this loop.
  auto roots = mDevice.roots();
  for (auto& r : roots)
    if (!r->mPersistent) mDevice.destroyNow(*r);
  mCurrent = name;
  GameObject& root = mDevice.create(name);
  root.setActive(false);
  mRoot = root.weak_from_this();
  fitRoot(root);
  // at() throws for an unknown name; load() has already checked it.
  mBuilders.at(name)(mDevice, root);
  root.setActive(true);
  for (auto& w : mOnTop)
    if (auto o = w.lock(); o && o->isAlive()) o->toFront();
}

void Screens::setBottomInset(float units) {
  units = std::clamp(units, 0.0f, kCanvasHeight / 2);
  if (units == mBottomInset) return;
  mBottomInset = units;
  if (auto r = mRoot.lock(); r && r->isAlive()) fitRoot(*r);
}

void Screens::fitRoot(GameObject& root) const {
  // Uniform, so nothing is stretched; centred across, lifted by half the strip.
  const float k = kCanvasScale * (kCanvasHeight - mBottomInset) / kCanvasHeight;
  root.setLocalScale({k, k, 1});
  // The shrunken screen is centred, so raising it by half the inset puts its bottom edge exactly
  // on top of the strip.
  root.setLocalPosition({0, mBottomInset / 2 * kCanvasScale, 0});
}

void Screens::keepOnTop(GameObject& root) { mOnTop.push_back(root.weak_from_this()); }

}  // namespace engine
