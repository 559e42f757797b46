#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/Device.h"

namespace zepo::net {

// Work handed to the main loop: worker threads post results here, and the
// device runs them at the end of a frame, so game code never sees another
// thread. A post wakes a window that sleeps between frames. Delayed entries
// wait on the device's clock (simulated in tests).
class MainQueue {
 public:
  struct State;

  MainQueue();
  ~MainQueue();
  MainQueue(const MainQueue&) = delete;
  MainQueue& operator=(const MainQueue&) = delete;

  // Safe from any thread; a no-op once the device is gone.
  void post(std::function<void()> fn) const;
  // Main thread: runs `fn` at the first frame end at or after now + seconds.
  void postAfter(double seconds, std::function<void()> fn);
  // The thread-safe half, for workers that may outlive the device.
  std::shared_ptr<State> state() const { return mState; }
  size_t pending() const;

  // Runs what is due; called by the device's frame-end hook.
  void drain();

 private:
  friend MainQueue& mainQueue(engine::Device& d);
  void attach(engine::Device& d);

  std::shared_ptr<State> mState;
  engine::Device* mDevice = nullptr;
  struct Timed {
    double due;
    unsigned long long seq;
    std::function<void()> fn;
  };
  std::vector<Timed> mTimed;
  unsigned long long mSeq = 0;
  engine::Subscription mDueSource = 0;
};

struct MainQueue::State {
  std::mutex mutex;
  std::vector<std::function<void()>> items;
  bool closed = false;
  std::shared_ptr<engine::Waker> waker;  // the device's, once attached
  void post(std::function<void()> fn) {
    std::shared_ptr<engine::Waker> w;
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      items.push_back(std::move(fn));
      w = waker;
    }
    // Outside the lock: the hook may take locks of its own.
    if (w) w->wake();
  }
};

// The device's queue, hooked to its frame end on first use.
MainQueue& mainQueue(engine::Device& d);

}  // namespace zepo::net
