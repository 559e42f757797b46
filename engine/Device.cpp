/*
 * Runs one app frame by frame and owns its scene tree, waits and lifecycle queues. step() drives
 * it all in a fixed order: starts, input, updates, due calls, step sequences, tweens, frame-end
 * hooks, then destruction. Callbacks may create, cancel or destroy things at almost any point, so
 * the lists are walked by index, by copy or by flag and compacted afterwards. Waits hold their
 * owners weakly and are dropped once the owner is gone. nextDue() and animating() tell a window
 * loop how long it may sleep.
 */
#include "engine/Device.h"

#include <algorithm>
#include <limits>

namespace engine {

namespace {
// Seconds of slack when testing whether a wait is due, so rounding does not cost a frame: ten
// steps of 0.1 sum to just under 1.0, yet a 1 s wait still ends on the tenth.
constexpr double kTimeEps = 1e-6;
}

CoroutineRecord*& currentCoroutine() {
  static thread_local CoroutineRecord* cur = nullptr;
  return cur;
}

Device::Device(DeviceConfig cfg)
    : mName(std::move(cfg.name)),
      mRandom(cfg.seed),
      mInput(*this),
      mScreens(*this),
      mTweens(mClock.frameCounter()) {
  mSceneRoot = std::make_shared<GameObject>(*this, "");
  // The root has no parent to take its state from, so it is switched on by hand; top-level objects
  // derive theirs from it.
  mSceneRoot->mActiveInHierarchy = true;
}

Device::~Device() {
  // Tear the scene down while the device's parts still exist.
  mCoroutines.clear();
  mCalls.clear();
  // A copy, because destroyNow() takes each object out of the root's own child list.
  auto roots = mSceneRoot->mChildren;
  for (auto& r : roots) destroyNow(*r);
  mSceneRoot->mChildren.clear();
  mTweens.clear();
  mContext.clear();
}

// The parent's child list owns the object; the returned reference is good only while the object
// stays in the tree or is held elsewhere.
GameObject& Device::create(std::string name, GameObject* parent) {
  auto o = std::make_shared<GameObject>(*this, std::move(name));
  GameObject* p = parent ? parent : mSceneRoot.get();
  o->mParent = p;
  p->mChildren.push_back(o);
  o->refreshActive(p->mActiveInHierarchy);
  return *o;
}

GameObject& Device::instantiate(const GameObject& t, GameObject* parent) {
  // Build the copy switched off so the components wake up only once the
  // whole tree is in place.
  std::function<GameObject&(const GameObject&, GameObject*)> copy = [&](const GameObject& src,
                                                                      GameObject* dst) -> GameObject& {
    GameObject& o = create(src.name(), dst);
    o.mActiveSelf = false;
    o.refreshActive(dst ? dst->mActiveInHierarchy : true);
    o.mLocalPos = src.mLocalPos;
    o.mLocalRot = src.mLocalRot;
    o.mLocalScale = src.mLocalScale;
    o.mSize = src.mSize;
    for (auto& c : src.mComponents) {
      if (c->mDestroyed) continue;
      if (auto cc = c->clone()) {
        cc->mObject = nullptr;
        o.attach(std::move(cc));
      }
    }
    for (auto& ch : src.mChildren)
      if (ch->isAlive()) copy(*ch, &o);
    return o;
  };
  GameObject& top = copy(t, parent);
  // Children keep the template's switches; the top comes on last.
  std::function<void(const GameObject&, GameObject&)> restore = [&](const GameObject& src, GameObject& dst) {
    // Counts living children only, since the copy skipped the dead ones: with children A, dead B
    // and C, the copy of C is at index 1.
    size_t i = 0;
    for (auto& ch : src.mChildren) {
      if (!ch->isAlive()) continue;
      GameObject& d = *dst.mChildren[i++];
      restore(*ch, d);
      d.mActiveSelf = ch->mActiveSelf;
    }
  };
  restore(t, top);
  top.mActiveSelf = false;
  top.setActive(t.mActiveSelf);
  return top;
}

// Depth first: a child's whole subtree is searched before its next sibling, so a match inside the
// first root wins over a second root of that name. An inactive object hides everything below it.
GameObject* Device::find(std::string_view name) const {
  std::function<GameObject*(GameObject&)> walk = [&](GameObject& o) -> GameObject* {
    for (auto& c : o.mChildren) {
      if (!c->isAlive() || !c->mActiveInHierarchy) continue;
      if (c->mName == name) return c.get();
      if (auto r = walk(*c)) return r;
    }
    return nullptr;
  };
  return walk(*mSceneRoot);
}

const std::vector<std::shared_ptr<GameObject>>& Device::roots() const { return mSceneRoot->mChildren; }

void Device::makePersistent(GameObject& o) {
  GameObject* top = &o;
  while (top->mParent && top->mParent != mSceneRoot.get()) top = top->mParent;
  // The flag goes on the ancestor directly under the scene root, so it covers the whole tree `o`
  // hangs in.
  top->mPersistent = true;
}

void Device::discard(GameObject& o) {
  o.setActive(false);
  o.destroy();
}

void Device::registerUpdate(Component& c) {
  if (c.mUpdateSlot >= 0) return;
  c.mUpdateSlot = static_cast<int>(mUpdates.size());
  mUpdates.push_back(&c);
}

void Device::unregisterUpdate(Component& c) {
  if (c.mUpdateSlot < 0) return;
  // Emptied rather than erased: runUpdates() may be walking the list, and the other components'
  // slots must stay valid until destroyPending() closes the gaps.
  mUpdates[c.mUpdateSlot] = nullptr;
  c.mUpdateSlot = -1;
}

void Device::queueStart(Component& c) { mStarts.push_back(c.weak_from_this()); }

// Marks the whole subtree at once but queues only its top. A child queued earlier on its own is
// harmless, as destroyNow() returns early for objects already ended.
void Device::markDestroy(GameObject& o) {
  if (o.mDestroyPending || o.mDestroyed || &o == mSceneRoot.get()) return;
  std::function<void(GameObject&)> mark = [&](GameObject& g) {
    g.mDestroyPending = true;
    for (auto& c : g.mChildren) mark(*c);
  };
  mark(o);
  mToDestroy.push_back(o.shared_from_this());
}

void Device::destroyNow(GameObject& o) {
  if (o.mDestroyed) return;
  // Removing the object from its parent can drop the last owning pointer, so this one holds it to
  // the end of the function.
  std::shared_ptr<GameObject> keep = o.shared_from_this();
  o.mDestroyPending = true;
  // Children first go inactive with their parent, then everything ends.
  std::function<void(GameObject&)> end = [&](GameObject& g) {
    for (auto& c : g.mComponents) {
      if (c->mActiveAndEnabled) {
        // Cleared first, so a state refresh from inside onDisable does not call it again. For a
        // parent P and child C the order is P onDisable, C onDisable, C onDestroy, P onDestroy.
        c->mActiveAndEnabled = false;
        c->onDisable();
      }
    }
    auto kids = g.mChildren;
    for (auto& ch : kids) {
      ch->mDestroyPending = true;
      end(*ch);
    }
    for (auto& c : g.mComponents) {
      if (c->mDestroyed) continue;
      c->mDestroyed = true;
      unregisterUpdate(*c);
      c->onDestroy();
    }
    mTweens.killTweensOf(g);
    g.mDestroyed = true;
    g.mActiveInHierarchy = false;
  };
  end(o);
  if (o.mParent) o.mParent->removeChild(&o);
  o.mParent = nullptr;
}

void Device::destroyPending() {
  // An onDestroy may mark further objects; they land in the emptied list and are ended in another
  // round.
  while (!mToDestroy.empty()) {
    auto batch = std::move(mToDestroy);
    mToDestroy.clear();
    for (auto& o : batch) destroyNow(*o);
  }
  // Waits whose owners are gone are dropped.
  std::erase_if(mCalls, [](const Call& c) { return c.cancelled || c.owner.expired() || c.ownerPtr->mDestroyed; });
  // A running sequence is spared, since erasing its record would destroy the coroutine frame being
  // executed.
  std::erase_if(mCoroutines, [](const Coro& c) {
    auto o = c.owner.lock();
    return !c.rec->running && (!o || o->mDestroyed || c.rec->stopped);
  });
  std::erase(mUpdates, nullptr);
  // Slots are renumbered after the gaps close: in [a, null, b], b moves from slot 2 to 1.
  for (size_t i = 0; i < mUpdates.size(); ++i) mUpdates[i]->mUpdateSlot = static_cast<int>(i);
}

bool Device::startsPending() const {
  for (auto& w : mStarts)
    if (auto c = w.lock(); c && !c->mStarted && !c->mDestroyed && c->mActiveAndEnabled) return true;
  return false;
}

void Device::runStarts() {
  // Starts may queue more starts: they run in this same pass.
  for (size_t i = 0; i < mStarts.size(); ++i) {
    auto c = mStarts[i].lock();
    if (!c) continue;
    // Cleared even when the start is skipped below, so a component switched off before its start
    // is queued again when it is next enabled.
    c->mStartQueued = false;
    if (c->mStarted || c->mDestroyed || !c->mActiveAndEnabled) continue;
    c->mStarted = true;
    c->start();
  }
  mStarts.clear();
}

void Device::runUpdates(float dt) {
  // The count is fixed up front, so components registered during this pass get their first update
  // in a later frame.
  const size_t n = mUpdates.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = mUpdates[i];
    if (c && c->mActiveAndEnabled && c->mStarted && !c->mDestroyed) c->update(dt);
  }
}

// A negative delay counts as 0, and the sequence number keeps calls due at the same time in the
// order they were made. A zero-delay call made in update() runs in the same frame; one made by a
// running call waits for the next.
void Device::scheduleCall(Component& owner, std::string name, double delay, std::function<void()> fn) {
  mCalls.push_back({owner.weak_from_this(), &owner, std::move(name), mClock.time() + std::max(0.0, delay),
                    ++mCallSeq, std::move(fn)});
}

void Device::cancelCalls(const Component& owner, std::string_view name, bool all) {
  // Only flagged, because a due call may cancel others while runCalls() is at work; the entries
  // are erased later.
  for (auto& c : mCalls)
    if (c.ownerPtr == &owner && (all || c.name == name)) c.cancelled = true;
}

bool Device::hasCall(const Component& owner, std::string_view name) const {
  for (auto& c : mCalls)
    if (!c.cancelled && c.ownerPtr == &owner && c.name == name) return true;
  return false;
}

void Device::runCalls() {
  const double now = mClock.time() + kTimeEps;
  // Due calls, in due order; calls made while running wait for a later pass.
  std::vector<size_t> due;
  for (size_t i = 0; i < mCalls.size(); ++i)
    if (!mCalls[i].cancelled && mCalls[i].due <= now) due.push_back(i);
  if (due.empty()) return;
  std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
    return mCalls[a].due != mCalls[b].due ? mCalls[a].due < mCalls[b].due : mCalls[a].seq < mCalls[b].seq;
  });
  // Sequence numbers still identify the calls if a running one changes the list, which could upset
  // indices and iterators.
  std::vector<uint64_t> seqs;
  for (size_t i : due) seqs.push_back(mCalls[i].seq);
  for (uint64_t s : seqs) {
    auto it = std::find_if(mCalls.begin(), mCalls.end(), [s](const Call& c) { return c.seq == s; });
    if (it == mCalls.end() || it->cancelled) continue;
    auto owner = it->owner.lock();
    // Marked before it runs, so isInvoking() is already false inside the function unless it
    // schedules itself again.
    it->cancelled = true;
    if (!owner || owner->mDestroyed) continue;
    // Moved out first, since a call scheduled by the function may reallocate mCalls and move the
    // entry.
    auto fn = std::move(it->fn);
    fn();
  }
  std::erase_if(mCalls, [](const Call& c) { return c.cancelled; });
}

void Device::addCoroutine(Component& owner, Task t) {
  auto rec = std::make_unique<CoroutineRecord>();
  rec->task = std::move(t);
  rec->resumePoint = rec->task.handle();
  // The record lives on the heap, so this pointer holds even if the sequence starts others and
  // mCoroutines grows.
  CoroutineRecord* r = rec.get();
  mCoroutines.push_back({owner.weak_from_this(), &owner, std::move(rec)});
  // Runs at once up to its first wait.
  CoroutineRecord* prev = currentCoroutine();
  // Waits file themselves in the current record, and the previous one is put back afterwards
  // because a running sequence may start another. Started at time 2.0 in frame 5, seconds(0.5)
  // gives wakeAt 2.5 and wakeFrame 6.
  currentCoroutine() = r;
  r->running = true;
  r->nowTime = mClock.time();
  r->nowFrame = mClock.frameCount();
  r->resumePoint.resume();
  r->running = false;
  currentCoroutine() = prev;
}

void Device::stopCoroutines(const Component& owner) {
  // A sequence that stops itself still runs on to its next wait; the flag then keeps it from being
  // resumed.
  for (auto& c : mCoroutines)
    if (c.ownerPtr == &owner) c.rec->stopped = true;
}

void Device::runCoroutines() {
  const double now = mClock.time() + kTimeEps;
  const unsigned long long frame = mClock.frameCount();
  const size_t n = mCoroutines.size();
  for (size_t i = 0; i < n; ++i) {
    CoroutineRecord* r = mCoroutines[i].rec.get();
    if (r->stopped || r->task.done()) continue;
    auto owner = mCoroutines[i].owner.lock();
    // An inactive object ends its sequences for good, while merely disabling the component lets
    // them go on.
    if (!owner || owner->mDestroyed || !owner->mObject->activeInHierarchy()) {
      r->stopped = true;
      continue;
    }
    // Both limits must be met: seconds(0) begun in frame 5 is due by time at once, but resumes in
    // frame 6.
    if (r->wakeFrame > frame || r->wakeAt > now) continue;
    CoroutineRecord* prev = currentCoroutine();
    currentCoroutine() = r;
    r->running = true;
    r->nowTime = mClock.time();
    r->nowFrame = frame;
    // Resumes the innermost waiting frame; when an awaited Task ends, its final awaiter passes
    // control to the parent.
    r->resumePoint.resume();
    r->running = false;
    currentCoroutine() = prev;
  }
  std::erase_if(mCoroutines, [](const Coro& c) { return !c.rec->running && (c.rec->stopped || c.rec->task.done()); });
}

Subscription Device::onFrameEnd(std::function<void()> fn) { return mFrameEnd.subscribe(std::move(fn)); }

void Device::broadcastPause(GameObject& o, bool paused) {
  for (size_t i = 0; i < o.mComponents.size(); ++i) {
    auto c = o.mComponents[i];
    if (c->mActiveAndEnabled && !c->mDestroyed) c->onAppPause(paused);
  }
  auto kids = o.mChildren;
  for (auto& ch : kids)
    if (ch->mActiveInHierarchy) broadcastPause(*ch, paused);
}

void Device::setAppPaused(bool paused) {
  if (paused == mPaused) return;
  mPaused = paused;
  broadcastPause(*mSceneRoot, paused);
}

// Counts waits however far off, unlike animating(): a lone call due in 5 s makes this true and
// that false.
bool Device::busy() const {
  if (mTweens.count() > 0 || !mCoroutines.empty() || !mCalls.empty() || mScreens.loadPending() || startsPending())
    return true;
  for (Component* c : mUpdates)
    if (c && c->mActiveAndEnabled && c->needsFrames()) return true;
  return false;
}

bool Device::animating() const {
  // A screen just built has not started: its starts (a table that connects,
  // say) run in the next frame, which a sleeping window must not put off.
  if (mTweens.count() > 0 || mScreens.loadPending() || startsPending()) return true;
  for (Component* c : mUpdates)
    if (c && c->mActiveAndEnabled && c->needsFrames()) return true;
  return nextDue() <= mClock.time() + kTimeEps;
}

// At time 10, with a call due at 12.5 and a sequence waking at 11, the result is 11. nextFrame()
// leaves wakeAt at 0, so such a wait counts as due now.
double Device::nextDue() const {
  double due = std::numeric_limits<double>::infinity();
  for (auto& c : mCalls)
    if (!c.cancelled) due = std::min(due, c.due);
  const double now = mClock.time();
  for (auto& c : mCoroutines) {
    const CoroutineRecord& r = *c.rec;
    if (r.stopped || r.task.done()) continue;
    // A wait for the next frame, or one already over, is due now.
    due = std::min(due, r.wakeAt > now + kTimeEps ? r.wakeAt : now);
  }
  for (auto& [id, source] : mDueSources) due = std::min(due, source());
  return due;
}

Subscription Device::addDueSource(std::function<double()> nextDue) {
  mDueSources.emplace_back(++mDueSourceSeq, std::move(nextDue));
  return mDueSourceSeq;
}

void Device::removeDueSource(Subscription id) {
  std::erase_if(mDueSources, [id](const auto& s) { return s.first == id; });
}

void Device::step(double dt) {
  mInFrame = true;
  mClock.beginFrame(dt);
  runStarts();
  mInput.dispatch();
  // Input handlers may have enabled new components; starting them here lets them be updated in
  // this same frame.
  runStarts();
  runUpdates(static_cast<float>(dt));
  runCalls();
  runCoroutines();
  mTweens.step(static_cast<float>(dt));
  mFrameEnd.raise();
  destroyPending();
  if (mScreens.loadPending()) {
    mScreens.applyPending();
    // Objects marked while the screen was applied end in this frame too, not the next.
    destroyPending();
  }
  mInFrame = false;
}

}  // namespace engine
