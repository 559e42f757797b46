#include "engine/Coroutine.h"

namespace engine {

// A wait never ends in the frame that began it, even a wait of 0 s.
void WaitSeconds::await_suspend(std::coroutine_handle<> h) const noexcept {
  CoroutineRecord* r = currentCoroutine();
  if (!r) return;
  r->resumePoint = h;
  r->wakeAt = r->nowTime + (seconds > 0 ? seconds : 0);
  r->wakeFrame = r->nowFrame + 1;
}

void WaitFrame::await_suspend(std::coroutine_handle<> h) const noexcept {
  CoroutineRecord* r = currentCoroutine();
  if (!r) return;
  r->resumePoint = h;
  r->wakeAt = 0;
  r->wakeFrame = r->nowFrame + 1;
}

}  // namespace engine
