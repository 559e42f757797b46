/*
 * Turns a component's own switch and its object's state into enable and disable hooks, and passes
 * delayed calls and coroutines to the device with the component as owner.
 */
#include "engine/Component.h"

#include "engine/Device.h"

namespace engine {

Component::~Component() = default;

void Component::setEnabled(bool on) {
  if (mEnabled == on) return;
  mEnabled = on;
  refreshState();
}

void Component::refreshState() {
  const bool now = mEnabled && !mDestroyed && mObject && mObject->activeInHierarchy();
  if (now == mActiveAndEnabled) return;
  // Stored before the hooks run, so a nested refresh from inside one compares against the new
  // state.
  mActiveAndEnabled = now;
  if (now) {
    onEnable();
    // If the component is inactive when the queue runs, the request is dropped and a later enable
    // queues it again.
    if (!mStarted && !mStartQueued) {
      mStartQueued = true;
      mObject->device().queueStart(*this);
    }
  } else {
    onDisable();
  }
}

void Component::bindMethod(std::string name, std::function<void()> fn) { mMethods[std::move(name)] = std::move(fn); }

void Component::invoke(std::string_view name, double delaySeconds) {
  auto it = mMethods.find(std::string(name));
  if (it == mMethods.end()) {
    device().log().debug("invoke: no method named " + std::string(name));
    return;
  }
  // The function is copied, so binding the name again leaves calls already scheduled unchanged.
  device().scheduleCall(*this, it->first, delaySeconds, it->second);
}

void Component::invoke(std::string name, double delaySeconds, std::function<void()> fn) {
  device().scheduleCall(*this, std::move(name), delaySeconds, std::move(fn));
}

void Component::cancelInvoke(std::string_view name) { device().cancelCalls(*this, name, false); }
void Component::cancelInvoke() { device().cancelCalls(*this, {}, true); }
bool Component::isInvoking(std::string_view name) const { return mObject && device().hasCall(*this, name); }

void Component::startCoroutine(Task t) {
  if (!isAlive() || !mObject->activeInHierarchy()) {
    device().log().debug("startCoroutine: object " + mObject->name() + " is inactive");
    return;
  }
  device().addCoroutine(*this, std::move(t));
}

void Component::stopAllCoroutines() {
  if (mObject) device().stopCoroutines(*this);
}

}  // namespace engine
