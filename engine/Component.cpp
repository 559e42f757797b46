/*
 * Turns a component's switches into lifecycle callbacks and hands its timed work to the device. A
 * change of the combined active state fires onEnable or onDisable, and the first activation queues
 * the start. Delayed calls and step sequences are kept by the device under their owner.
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
  // Stored before the callback, so a setEnabled() made inside it compares with the new state and
  // does not repeat the callback.
  mActiveAndEnabled = now;
  if (now) {
    onEnable();
    if (!mStarted && !mStartQueued) {
      mStartQueued = true;
      mObject->device().queueStart(*this);
    }
  } else {
    onDisable();
  }
}

void Component::bindMethod(Method m, std::function<void()> fn) { mMethods[std::string(m.name())] = std::move(fn); }

void Component::invoke(Method m, double delaySeconds) {
  auto it = mMethods.find(std::string(m.name()));
  if (it == mMethods.end()) {
    device().log().debug("invoke: no method named " + std::string(m.name()));
    return;
  }
  // The bound function is copied, so binding the name again leaves calls already scheduled as they
  // were.
  device().scheduleCall(*this, it->first, delaySeconds, it->second);
}

void Component::invoke(Method m, double delaySeconds, std::function<void()> fn) {
  device().scheduleCall(*this, std::string(m.name()), delaySeconds, std::move(fn));
}

void Component::cancelInvoke(Method m) { device().cancelCalls(*this, m.name(), false); }
void Component::cancelInvoke() { device().cancelCalls(*this, {}, true); }
bool Component::isInvoking(Method m) const { return mObject && device().hasCall(*this, m.name()); }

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
