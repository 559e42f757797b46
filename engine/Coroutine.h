#pragma once
#include <coroutine>
#include <exception>
#include <utility>

namespace engine {

struct CoroutineRecord;

// The record of the top-level step sequence now running on this thread; the
// wait awaiters file themselves there. Everything runs on the main thread,
// and one device steps at a time, so one slot is enough.
CoroutineRecord*& currentCoroutine();

// A step sequence: a coroutine that waits with `co_await seconds(s)` or
// `co_await nextFrame()`, and can await another Task (which runs at once,
// until its first wait). Started through Component::startCoroutine.
class Task {
 public:
  struct promise_type;
  using Handle = std::coroutine_handle<promise_type>;

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(Handle h) noexcept {
      if (auto c = h.promise().continuation) return c;
      return std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };

  struct promise_type {
    std::coroutine_handle<> continuation;
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Task() = default;
  explicit Task(Handle h) : mHandle(h) {}
  Task(Task&& o) noexcept : mHandle(std::exchange(o.mHandle, {})) {}
  Task& operator=(Task&& o) noexcept {
    if (this != &o) {
      reset();
      mHandle = std::exchange(o.mHandle, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool done() const { return !mHandle || mHandle.done(); }
  Handle handle() const { return mHandle; }

  // Awaiting a Task runs it now and resumes the awaiter when it ends.
  bool await_ready() const noexcept { return done(); }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
    mHandle.promise().continuation = parent;
    return mHandle;
  }
  void await_resume() const noexcept {}

 private:
  void reset() {
    if (mHandle) mHandle.destroy();
    mHandle = {};
  }
  Handle mHandle;
};

struct CoroutineRecord {
  Task task;
  std::coroutine_handle<> resumePoint;  // innermost suspended frame
  double wakeAt = 0;                    // seconds, device time
  unsigned long long wakeFrame = 0;     // resume no earlier than this frame
  double nowTime = 0;                   // the device's clock while it runs
  unsigned long long nowFrame = 0;
  bool running = false;
  bool stopped = false;
};

struct WaitSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const noexcept;
  void await_resume() const noexcept {}
};

struct WaitFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const noexcept;
  void await_resume() const noexcept {}
};

inline WaitSeconds seconds(double s) { return {s}; }
inline WaitFrame nextFrame() { return {}; }

}  // namespace engine
