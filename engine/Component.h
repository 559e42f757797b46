#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/Coroutine.h"
#include "engine/GameObject.h"

namespace engine {

// A method's name for delayed calls. Made only explicitly, once per method
// (a component declares its own as constants), so a call by a mistyped name
// does not compile.
class Method {
 public:
  explicit constexpr Method(std::string_view name) : mName(name) {}
  constexpr std::string_view name() const { return mName; }

 private:
  std::string_view mName;
};

// A behaviour attached to an object. The device calls, in this order:
// awake (when the object is first active), onEnable (each time it becomes
// active and enabled), start (before the first frame in which it is active),
// update (every frame, for components that ask for it), onDisable, and
// onDestroy (at the end of the frame in which it was destroyed).
class Component : public std::enable_shared_from_this<Component> {
 public:
  Component() = default;
  // A copy (for templates) has none of the source's engine state.
  Component(const Component& o)
      : std::enable_shared_from_this<Component>(), mEnabled(o.mEnabled), mWantsUpdate(o.mWantsUpdate), mMethods() {}
  Component& operator=(const Component&) = delete;
  virtual ~Component();

  GameObject& gameObject() const { return *mObject; }
  Device& device() const { return mObject->device(); }
  bool isAlive() const { return !mDestroyed && mObject && mObject->isAlive(); }

  bool enabled() const { return mEnabled; }
  void setEnabled(bool on);
  bool isActiveAndEnabled() const { return mActiveAndEnabled; }

  // Copy for an object made from a template; null when not copyable.
  virtual std::shared_ptr<Component> clone() const { return nullptr; }

  // --- delayed calls of this component's own methods, by name
  // A name given to a method so it can be invoked by name later.
  void bindMethod(Method m, std::function<void()> fn);
  void invoke(Method m, double delaySeconds);
  // A call of `fn` under the name `m`, bound for this call only.
  void invoke(Method m, double delaySeconds, std::function<void()> fn);
  void cancelInvoke(Method m);
  void cancelInvoke();
  bool isInvoking(Method m) const;

  // --- step sequences; they stop when this component is destroyed or its
  // object becomes inactive.
  void startCoroutine(Task t);
  void stopAllCoroutines();

 protected:
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void onDisable() {}
  virtual void start() {}
  virtual void update(float /*dt*/) {}
  virtual void onAppPause(bool /*paused*/) {}
  virtual void onDestroy() {}

  // Called by components that want update() every frame.
  void wantUpdates() { mWantsUpdate = true; }

 public:
  // Whether this updating component has something to show on the next
  // frame; a window may sleep until input while none has. Input still
  // reaches update() when it comes.
  virtual bool needsFrames() const { return true; }

 protected:

 private:
  friend class Device;
  friend class GameObject;
  void refreshState();

  GameObject* mObject = nullptr;
  bool mEnabled = true;
  bool mWantsUpdate = false;
  bool mActiveAndEnabled = false;
  bool mAwoken = false;
  bool mStarted = false;
  bool mStartQueued = false;
  bool mDestroyed = false;
  int mUpdateSlot = -1;
  std::unordered_map<std::string, std::function<void()>> mMethods;
};

// Gives a component a clone() that copies it.
template <class Derived, class Base = Component>
class Cloneable : public Base {
 public:
  using Base::Base;
  std::shared_ptr<Component> clone() const override {
    return std::make_shared<Derived>(static_cast<const Derived&>(*this));
  }
};

}  // namespace engine
