#pragma once
#include <functional>
#include <mutex>

namespace engine {

// Wakes the loop that runs a device's frames while it sleeps between them:
// work handed to the main loop from another thread must not wait for the
// next input. The loop installs the hook; wake() is safe from any thread
// and does nothing without one.
class Waker {
 public:
  void setHook(std::function<void()> fn) {
    std::lock_guard lock(mMutex);
    mHook = std::move(fn);
  }
  void wake() const {
    std::lock_guard lock(mMutex);
    if (mHook) mHook();
  }

 private:
  mutable std::mutex mMutex;
  std::function<void()> mHook;
};

}  // namespace engine
