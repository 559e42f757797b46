#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Clock.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Screens.h"
#include "engine/Settings.h"
#include "engine/Tween.h"
#include "engine/Waker.h"

namespace engine {

struct DeviceConfig {
  uint64_t seed = 1;
  std::string name = "device";
};

// Screens are laid out in canvas units on a 1920x1080 landscape canvas
// (origin at the centre, y up). World units are canvas units times this:
// each screen's root carries it as its scale, pointer input arrives in
// canvas units, and a renderer maps world positions back by dividing.
inline constexpr float kCanvasScale = 0.01f;
inline constexpr float kCanvasWidth = 1920, kCanvasHeight = 1080;
inline Vec2 canvasToWorld(Vec2 c) { return c * kCanvasScale; }
inline Vec2 worldToCanvas(Vec2 w) { return w * (1.0f / kCanvasScale); }

// One running app: its scene, clocks, input, waits, tweens, generator, log,
// settings, and every piece of state the game treats as process-wide. Any
// number of devices can live side by side in one process.
class Device {
 public:
  explicit Device(DeviceConfig cfg = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::string& name() const { return mName; }
  DebugLog& log() { return mLog; }
  Random& random() { return mRandom; }
  Clock& clock() { return mClock; }
  const Clock& clock() const { return mClock; }
  double time() const { return mClock.time(); }
  Input& input() { return mInput; }
  Screens& screens() { return mScreens; }
  Tweens& tweens() { return mTweens; }
  Settings& settings() { return mSettings; }

  // State that the game keeps once per app run (game-mode settings, static
  // events, ...): made on first use, alive as long as the device.
  template <class T>
  T& context() {
    auto& slot = mContext[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *std::static_pointer_cast<T>(slot);
  }

  // --- persistent services: the first instance of a type wins.
  template <class T>
  T* service() const {
    auto it = mServices.find(std::type_index(typeid(T)));
    if (it == mServices.end()) return nullptr;
    auto p = it->second.lock();
    if (!p || !p->isAlive()) return nullptr;
    return static_cast<T*>(p.get());
  }
  // Registers `self` as the instance of T and keeps its object across screen
  // loads; when another instance is already there, `self`'s object is
  // switched off and destroyed at once and false comes back.
  template <class T>
  bool claimService(T& self) {
    if (T* cur = service<T>(); cur && cur != &self) {
      discard(self.gameObject());
      return false;
    }
    mServices[std::type_index(typeid(T))] = self.weak_from_this();
    makePersistent(self.gameObject());
    return true;
  }

  // --- objects
  GameObject& create(std::string name, GameObject* parent = nullptr);
  // A deep copy of `templ` (its children and their components) under `parent`.
  GameObject& instantiate(const GameObject& templ, GameObject* parent = nullptr);
  // First active object with this name, searched from the roots in order.
  GameObject* find(std::string_view name) const;
  // Roots of the scene, in drawing order.
  const std::vector<std::shared_ptr<GameObject>>& roots() const;
  GameObject& sceneRoot() { return *mSceneRoot; }
  void makePersistent(GameObject& o);
  // Switches `o` off now and destroys it at the end of the frame.
  void discard(GameObject& o);

  // --- frames
  void step(double dt);
  void setAppPaused(bool paused);
  bool appPaused() const { return mPaused; }
  // Quit was asked for (the app's quit operation).
  void quit() { mQuitRequested = true; }
  bool quitRequested() const { return mQuitRequested; }
  // Something changes on screen: a tween runs, a wait is pending, or a
  // component updates every frame. A window loop may sleep otherwise.
  bool busy() const;
  // The next frame has work now: a tween runs, a component updates every
  // frame, a screen is loading or has yet to start, or a wait has fallen due (or waits for the
  // next frame). Waits due later do not count: see nextDue().
  bool animating() const;
  // The device time at which the earliest pending wait falls due: a delayed
  // call, a step sequence's wait, or an outside source's (added below);
  // infinity when nothing waits.
  double nextDue() const;
  // A due time kept outside the device (the main queue's delayed entries),
  // asked by nextDue(); infinity when it has none.
  Subscription addDueSource(std::function<double()> nextDue);
  void removeDueSource(Subscription id);
  // Wakes a sleeping window loop (see Waker); safe from any thread, and the
  // waker may be kept by threads that outlive the device.
  const std::shared_ptr<Waker>& waker() const { return mWaker; }
  void wake() const { mWaker->wake(); }

  // --- network activity: HTTP requests in flight, a room connection open.
  // While any is outstanding a headless run paces its frames to the wall
  // clock, so simulated time cannot outrun the network. Safe from any thread.
  void beginNetActivity() { mNetActivity.fetch_add(1); }
  void endNetActivity() { mNetActivity.fetch_sub(1); }
  int netActivity() const { return mNetActivity.load(); }

  // --- waits (used by Component)
  void scheduleCall(Component& owner, std::string name, double delay, std::function<void()> fn);
  void cancelCalls(const Component& owner, std::string_view name, bool all);
  bool hasCall(const Component& owner, std::string_view name) const;
  size_t pendingCalls() const { return mCalls.size(); }
  void addCoroutine(Component& owner, Task t);
  void stopCoroutines(const Component& owner);
  size_t runningCoroutines() const { return mCoroutines.size(); }

  // Per-frame hooks (e.g. the game record's observers), after all updates.
  Subscription onFrameEnd(std::function<void()> fn);

 private:
  friend class GameObject;
  friend class Component;
  friend class Screens;
  friend class Input;

  void registerUpdate(Component& c);
  void unregisterUpdate(Component& c);
  void queueStart(Component& c);
  void markDestroy(GameObject& o);
  void destroyNow(GameObject& o);
  void destroyPending();
  void runStarts();
  // Components queued to start whose start has not run yet.
  bool startsPending() const;
  void runUpdates(float dt);
  void runCalls();
  void runCoroutines();
  void broadcastPause(GameObject& o, bool paused);

  struct Call {
    std::weak_ptr<Component> owner;
    const Component* ownerPtr;
    std::string name;
    double due;
    uint64_t seq;
    std::function<void()> fn;
    bool cancelled = false;
  };
  struct Coro {
    std::weak_ptr<Component> owner;
    const Component* ownerPtr;
    std::unique_ptr<CoroutineRecord> rec;
  };

  std::string mName;
  DebugLog mLog;
  Random mRandom;
  Clock mClock;
  Input mInput;
  Screens mScreens;
  Tweens mTweens;
  Settings mSettings;
  std::shared_ptr<GameObject> mSceneRoot;
  std::unordered_map<std::type_index, std::shared_ptr<void>> mContext;
  std::unordered_map<std::type_index, std::weak_ptr<Component>> mServices;
  std::vector<Component*> mUpdates;
  std::vector<std::weak_ptr<Component>> mStarts;
  std::vector<std::shared_ptr<GameObject>> mToDestroy;
  std::vector<Call> mCalls;
  std::vector<Coro> mCoroutines;
  Event<> mFrameEnd;
  std::vector<std::pair<Subscription, std::function<double()>>> mDueSources;
  Subscription mDueSourceSeq = 0;
  std::shared_ptr<Waker> mWaker = std::make_shared<Waker>();
  uint64_t mCallSeq = 0;
  std::atomic<int> mNetActivity{0};
  bool mPaused = false;
  bool mQuitRequested = false;
  bool mInFrame = false;
};

}  // namespace engine
