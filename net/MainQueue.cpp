/*
 * Runs callbacks at the device's frame end, whether handed over by other threads or delayed by the
 * main thread. Posted callbacks go through a mutex-guarded state that workers may still hold after
 * the queue is destroyed; delayed ones sit in mTimed, which has no lock and so belongs to the main
 * thread. Both meet in drain(), posted ones first.
 */
#include "net/MainQueue.h"

#include <algorithm>
#include <limits>

namespace zepo::net {

MainQueue::MainQueue() : mState(std::make_shared<State>()) {}

MainQueue::~MainQueue() {
  if (mDevice) mDevice->removeDueSource(mDueSource);
  // A post racing with this either lands before the clear and is dropped with the rest, or finds
  // closed set and returns.
  std::lock_guard lock(mState->mutex);
  mState->closed = true;
  mState->items.clear();
}

void MainQueue::post(std::function<void()> fn) const { mState->post(std::move(fn)); }

void MainQueue::postAfter(double seconds, std::function<void()> fn) {
  const double now = mDevice ? mDevice->time() : 0.0;
  mTimed.push_back({now + seconds, mSeq++, std::move(fn)});
}

size_t MainQueue::pending() const {
  std::lock_guard lock(mState->mutex);
  return mState->items.size() + mTimed.size();
}

void MainQueue::attach(engine::Device& d) {
  mDevice = &d;
  {
    std::lock_guard lock(mState->mutex);
    mState->waker = d.waker();
  }
  d.onFrameEnd([this] { drain(); });
  // A sleeping window wakes when the first delayed entry is due.
  mDueSource = d.addDueSource([this] {
    double due = std::numeric_limits<double>::infinity();
    for (auto& e : mTimed) due = std::min(due, e.due);
    return due;
  });
}

void MainQueue::drain() {
  std::vector<std::function<void()>> now;
  {
    std::lock_guard lock(mState->mutex);
    now.swap(mState->items);
  }
  // Entries posted while these run wait for the next frame.
  for (auto& fn : now) fn();

  if (mTimed.empty() || !mDevice) return;
  const double t = mDevice->time();
  std::vector<Timed> due;
  // Due entries leave mTimed before any of them runs, so a callback that calls postAfter() cannot
  // disturb the loop below.
  auto split = std::stable_partition(mTimed.begin(), mTimed.end(), [t](const Timed& e) { return e.due > t; });
  due.assign(std::make_move_iterator(split), std::make_move_iterator(mTimed.end()));
  mTimed.erase(split, mTimed.end());
  std::sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) {
    return a.due != b.due ? a.due < b.due : a.seq < b.seq;
  });
  for (auto& e : due) e.fn();
}

MainQueue& mainQueue(engine::Device& d) {
  MainQueue& q = d.context<MainQueue>();
  // Attaching a second time would drain twice per frame and add another due source.
  if (!q.mDevice) q.attach(d);
  return q;
}

}  // namespace zepo::net
