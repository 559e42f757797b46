#pragma once
#include <memory>

namespace engine {

// A reference that never dangles: it tests false once its target has been
// destroyed (or is due to be destroyed at the end of this frame).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(const std::shared_ptr<T>& p) : mPtr(p) {}
  template <class U>
  Ref(const Ref<U>& o) : mPtr(o.weak()) {}

  T* get() const {
    auto p = mPtr.lock();
    if (!p || !p->isAlive()) return nullptr;
    return p.get();
  }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  bool operator==(const Ref& o) const { return !mPtr.owner_before(o.mPtr) && !o.mPtr.owner_before(mPtr); }
  bool operator==(const T* p) const { return get() == p; }
  const std::weak_ptr<T>& weak() const { return mPtr; }
  void reset() { mPtr.reset(); }

 private:
  std::weak_ptr<T> mPtr;
};

}  // namespace engine
