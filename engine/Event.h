#pragma once
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

// Handle returned by Event::subscribe; 0 never names a subscription.
using Subscription = uint64_t;

// Multicast callback. It starts with one empty handler, so raising it never
// needs a check for listeners. Handlers may subscribe or unsubscribe (even
// themselves) while it is being raised: new handlers wait for the next raise,
// removed ones are not called again.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() { mHandlers.push_back({0, [](Args...) {}}); }

  Subscription subscribe(Handler h) {
    const Subscription id = ++mNextId;
    mHandlers.push_back({id, std::move(h)});
    return id;
  }

  void unsubscribe(Subscription id) {
    if (id == 0) return;
    for (auto& e : mHandlers) {
      if (e.id == id) {
        e.id = kRemoved;
        mDirty = true;
      }
    }
    if (mDepth == 0) compact();
  }

  void raise(Args... args) {
    ++mDepth;
    const size_t n = mHandlers.size();
    for (size_t i = 0; i < n; ++i) {
      if (mHandlers[i].id == kRemoved) continue;
      // Copy: the handler may unsubscribe itself, growing or compacting is deferred.
      auto h = mHandlers[i].fn;
      h(args...);
    }
    if (--mDepth == 0) compact();
  }

  void operator()(Args... args) { raise(args...); }

  // Listeners besides the built-in empty one.
  size_t listenerCount() const {
    size_t n = 0;
    for (auto& e : mHandlers)
      if (e.id != 0 && e.id != kRemoved) ++n;
    return n;
  }

 private:
  static constexpr Subscription kRemoved = ~Subscription{0};
  struct Entry {
    Subscription id;
    Handler fn;
  };
  void compact() {
    if (!mDirty) return;
    std::erase_if(mHandlers, [](const Entry& e) { return e.id == kRemoved; });
    mDirty = false;
  }
  std::vector<Entry> mHandlers;
  Subscription mNextId = 0;
  int mDepth = 0;
  bool mDirty = false;
};

}  // namespace engine
