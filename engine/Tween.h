#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Math.h"

namespace engine {

enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InOutSine, OutBack };
// The easing a tween has unless told otherwise.
constexpr Ease kDefaultEase = Ease::OutQuad;
float applyEase(Ease e, float t);

class Tweens;

// One running tween. Configure it right after creating it; the start value
// is read when its delay has run out.
class Tween {
 public:
  virtual ~Tween() = default;
  Tween& setDelay(float s) { mDelay = s; return *this; }
  Tween& setEase(Ease e) { mEase = e; return *this; }
  Tween& onComplete(std::function<void()> fn) { mOnComplete = std::move(fn); return *this; }
  void kill() { mKilled = true; }
  bool isActive() const { return !mKilled && !mFinished; }
  float duration() const { return mDuration; }

 protected:
  friend class Tweens;
  virtual bool targetAlive() const { return static_cast<bool>(mTarget); }
  virtual void begin() = 0;
  virtual void apply(float eased, float raw) = 0;

  ObjRef mTarget;
  float mDuration = 0;
  float mDelay = 0;
  float mElapsed = 0;
  Ease mEase = kDefaultEase;
  bool mBegun = false;
  bool mKilled = false;
  bool mFinished = false;
  unsigned long long mCreatedFrame = 0;
  std::function<void()> mOnComplete;
};

// The device's tweens. A tween made during a frame advances from the next
// frame on, so one of d seconds completes exactly d seconds later. A tween
// dies, without its completion, when its target is destroyed.
class Tweens {
 public:
  explicit Tweens(const unsigned long long& frameCounter) : mFrame(frameCounter) {}

  Tween& moveWorld(GameObject& target, Vec3 to, float duration);
  Tween& moveLocal(GameObject& target, Vec3 to, float duration);
  Tween& moveLocalY(GameObject& target, float y, float duration);
  Tween& moveWorldX(GameObject& target, float x, float duration);
  Tween& moveWorldY(GameObject& target, float y, float duration);
  // In-plane rotation (degrees) of the local rotation; takes the literal
  // path from the start angle, so 0 -> -180 turns clockwise.
  Tween& rotateLocal(GameObject& target, float degrees, float duration);
  Tween& rotateLocal3(GameObject& target, Vec3 euler, float duration);
  Tween& scale(GameObject& target, Vec3 to, float duration);
  // Adds punch * a decaying oscillation to the scale and ends where it began.
  // vibrato: number of swings; elasticity 0..1: how far it swings back
  // past the start (0 never below it, 1 as far as forward).
  Tween& punchScale(GameObject& target, Vec3 punch, float duration, int vibrato = 10, float elasticity = 1);
  // Fades a colour read and written through the given functions (an image's
  // or a text's tint). The tween lives while `target` does.
  Tween& color(GameObject& target, std::function<Color()> get, std::function<void(Color)> set, Color to,
               float duration);
  // A plain value tween: calls `set` with from..to.
  Tween& value(GameObject& target, float from, float to, float duration, std::function<void(float)> set);

  // Kills every tween of `target` (not its children's); with complete, they
  // jump to their end and their completions run.
  void killTweensOf(const GameObject& target, bool complete = false);
  bool isTweening(const GameObject& target) const;
  size_t count() const;
  // Counts tweens made, begun and ended: a change means a motion may have
  // started or stopped since it was last read.
  uint64_t changes() const { return mChanges; }
  // Seconds until the next running tween begins (its delay runs out) or
  // ends; infinity when none runs.
  double untilNextChange() const;

  void step(float dt);
  void clear() {
    mTweens.clear();
    ++mChanges;
  }

 private:
  Tween& add(std::unique_ptr<Tween> t, GameObject& target, float duration);
  std::vector<std::unique_ptr<Tween>> mTweens;
  const unsigned long long& mFrame;
  uint64_t mChanges = 0;
};

}  // namespace engine
