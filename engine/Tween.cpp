/*
 * Animates object properties over time. The factory methods wrap a target value in a Tween
 * subclass and pass it to add(), which stamps it with its target, duration and creation frame.
 * Each step() then advances the tweens, calls begin() once when the delay is over, and calls
 * apply() with eased and raw progress until the duration is used up. Ended tweens are only flagged
 * at first; step() erases them after its loop, so pointers held while completions run are not
 * invalidated by a kill.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine {

float applyEase(Ease e, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  switch (e) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2 - t);
    // Two parabolas meeting at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
    case Ease::InOutSine: return -(std::cos(3.14159265f * t) - 1) / 2;
    case Ease::OutBack: {
      const float c1 = 1.70158f, c3 = c1 + 1;
      const float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
  }
  return t;
}

namespace {

// Serves position, rotation and scale alike. The getter and setter are plain function pointers, so
// the lambdas passed in cannot capture anything.
class Vec3Tween : public Tween {
 public:
  using Getter = Vec3 (*)(const GameObject&);
  using Setter = void (*)(GameObject&, Vec3);
  Vec3Tween(Vec3 to, Getter g, Setter s) : mTo(to), mGet(g), mSet(s) {}
  void begin() override { mFrom = mGet(*mTarget); }
  // The end writes mTo itself, as lerp can miss it by a rounding error.
  void apply(float k, float) override { mSet(*mTarget, k >= 1 ? mTo : lerp(mFrom, mTo, k)); }

 private:
  Vec3 mFrom, mTo;
  Getter mGet;
  Setter mSet;
};

// Tweens one axis and leaves the others as they are at each step.
class AxisTween : public Tween {
 public:
  AxisTween(float to, int axis, bool world) : mTo(to), mAxis(axis), mWorld(world) {}
  void begin() override { mFrom = comp(read()); }
  void apply(float k, float) override {
    // The position is read afresh at each step, so an x tween and a y tween can run on one object
    // together without undoing each other.
    Vec3 v = read();
    (mAxis == 0 ? v.x : v.y) = k >= 1 ? mTo : lerp(mFrom, mTo, k);
    if (mWorld) mTarget->setWorldPosition(v);
    else mTarget->setLocalPosition(v);
  }

 private:
  Vec3 read() const { return mWorld ? mTarget->worldPosition() : mTarget->localPosition(); }
  float comp(Vec3 v) const { return mAxis == 0 ? v.x : v.y; }
  float mFrom = 0, mTo;
  int mAxis;
  bool mWorld;
};

// Adds a sine of mVibrato half waves that fades with 1 - t. It works from raw progress, so the
// ease has no effect. With vibrato 2 and elasticity 0.5, t = 0.25 adds 0.75 of the punch, and t =
// 0.75 gives -1 * 0.5 * 0.25, or -0.125 of it.
class PunchTween : public Tween {
 public:
  // With a vibrato of 0 the sine would stay at zero, hence the minimum of 1.
  PunchTween(Vec3 punch, int vibrato, float elasticity)
      : mPunch(punch), mVibrato(std::max(1, vibrato)), mElasticity(std::clamp(elasticity, 0.0f, 1.0f)) {}
  void begin() override { mFrom = mTarget->localScale(); }
  void apply(float, float t) override {
    float s = std::sin(3.14159265f * mVibrato * t);
    if (s < 0) s *= mElasticity;
    const float amount = s * (1 - t);
    mTarget->setLocalScale(t >= 1 ? mFrom : mFrom + mPunch * amount);
  }

 private:
  Vec3 mPunch, mFrom;
  int mVibrato;
  float mElasticity;
};

class ColorTween : public Tween {
 public:
  ColorTween(std::function<Color()> g, std::function<void(Color)> s, Color to)
      : mGet(std::move(g)), mSet(std::move(s)), mTo(to) {}
  void begin() override { mFrom = mGet(); }
  void apply(float k, float) override { mSet(k >= 1 ? mTo : lerp(mFrom, mTo, k)); }

 private:
  std::function<Color()> mGet;
  std::function<void(Color)> mSet;
  Color mFrom, mTo;
};

class ValueTween : public Tween {
 public:
  ValueTween(float from, float to, std::function<void(float)> s) : mFrom(from), mTo(to), mSet(std::move(s)) {}
  // Nothing to read, since the start value was given to the constructor.
  void begin() override {}
  void apply(float k, float) override { mSet(k >= 1 ? mTo : lerp(mFrom, mTo, k)); }

 private:
  float mFrom, mTo;
  std::function<void(float)> mSet;
};

}  // namespace

// Takes ownership. The returned reference survives growth of mTweens, because the vector moves
// only the pointers, but it ends when the tween is erased. A negative duration becomes 0, which
// completes in the first step after the delay.
Tween& Tweens::add(std::unique_ptr<Tween> t, GameObject& target, float duration) {
  t->mTarget = target.ref();
  t->mDuration = std::max(0.0f, duration);
  t->mCreatedFrame = mFrame;
  ++mChanges;
  mTweens.push_back(std::move(t));
  return *mTweens.back();
}

Tween& Tweens::moveWorld(GameObject& o, Vec3 to, float d) {
  return add(std::make_unique<Vec3Tween>(
                 to, [](const GameObject& g) { return g.worldPosition(); },
                 [](GameObject& g, Vec3 v) { g.setWorldPosition(v); }),
             o, d);
}
Tween& Tweens::moveLocal(GameObject& o, Vec3 to, float d) {
  return add(std::make_unique<Vec3Tween>(
                 to, [](const GameObject& g) { return g.localPosition(); },
                 [](GameObject& g, Vec3 v) { g.setLocalPosition(v); }),
             o, d);
}
Tween& Tweens::moveLocalY(GameObject& o, float y, float d) { return add(std::make_unique<AxisTween>(y, 1, false), o, d); }
Tween& Tweens::moveWorldX(GameObject& o, float x, float d) { return add(std::make_unique<AxisTween>(x, 0, true), o, d); }
Tween& Tweens::moveWorldY(GameObject& o, float y, float d) { return add(std::make_unique<AxisTween>(y, 1, true), o, d); }
Tween& Tweens::rotateLocal(GameObject& o, float deg, float d) {
  // x and y are read at this call, not when the delay ends, and become the end values for those
  // two angles.
  const Vec3 r = o.localRotation();
  return rotateLocal3(o, {r.x, r.y, deg}, d);
}
Tween& Tweens::rotateLocal3(GameObject& o, Vec3 euler, float d) {
  return add(std::make_unique<Vec3Tween>(
                 euler, [](const GameObject& g) { return g.localRotation(); },
                 [](GameObject& g, Vec3 v) { g.setLocalRotation(v); }),
             o, d);
}
Tween& Tweens::scale(GameObject& o, Vec3 to, float d) {
  return add(std::make_unique<Vec3Tween>(
                 to, [](const GameObject& g) { return g.localScale(); },
                 [](GameObject& g, Vec3 v) { g.setLocalScale(v); }),
             o, d);
}
Tween& Tweens::punchScale(GameObject& o, Vec3 punch, float d, int vibrato, float elasticity) {
  return add(std::make_unique<PunchTween>(punch, vibrato, elasticity), o, d);
}
Tween& Tweens::color(GameObject& o, std::function<Color()> get, std::function<void(Color)> set, Color to, float d) {
  return add(std::make_unique<ColorTween>(std::move(get), std::move(set), to), o, d);
}
Tween& Tweens::value(GameObject& o, float from, float to, float d, std::function<void(float)> set) {
  return add(std::make_unique<ValueTween>(from, to, std::move(set)), o, d);
}

void Tweens::killTweensOf(const GameObject& target, bool complete) {
  // Completions may start new tweens, so finish a snapshot.
  std::vector<Tween*> hit;
  for (auto& t : mTweens)
    if (t->isActive() && t->mTarget.get() == &target) hit.push_back(t.get());
  for (Tween* t : hit) {
    if (complete && t->targetAlive()) {
      // A tween still in its delay has no start value yet. PunchTween ends by writing mFrom, so
      // without begin() it would set the scale to zero.
      if (!t->mBegun) {
        t->begin();
        t->mBegun = true;
      }
      t->apply(1, 1);
      // Set before the completion runs, so isTweening() called from there no longer counts this
      // tween.
      t->mFinished = true;
      if (t->mOnComplete) t->mOnComplete();
    }
    // Only flagged here; the next step() erases it.
    t->mKilled = true;
  }
}

// A tween still waiting out its delay counts too.
bool Tweens::isTweening(const GameObject& target) const {
  for (auto& t : mTweens)
    if (t->isActive() && t->mTarget.get() == &target) return true;
  return false;
}

// Looks at the delay's end for a waiting tween and at the motion's end for a begun one. With delay
// 0.5 and duration 1, elapsed 0.2 gives 0.3 before the start, and elapsed 0.7 gives 0.8 once
// begun.
double Tweens::untilNextChange() const {
  double next = std::numeric_limits<double>::infinity();
  for (auto& t : mTweens)
    if (t->isActive())
      next = std::min(next, static_cast<double>(t->mDelay - t->mElapsed) + (t->mBegun ? t->mDuration : 0.0f));
  return std::max(0.0, next);
}

size_t Tweens::count() const {
  size_t n = 0;
  for (auto& t : mTweens)
    if (t->isActive()) ++n;
  return n;
}

void Tweens::step(float dt) {
  // Index loop: completions may add tweens (they start next frame).
  const size_t n = mTweens.size();
  for (size_t i = 0; i < n; ++i) {
    // The raw pointer stays good if a completion adds tweens, as growing the vector does not move
    // the tweens themselves.
    Tween* t = mTweens[i].get();
    if (!t->isActive() || t->mCreatedFrame == mFrame) continue;
    if (!t->targetAlive()) {
      t->mKilled = true;
      continue;
    }
    t->mElapsed += dt;
    // The small tolerance stops summed float steps that fall just short of the delay from costing
    // an extra frame.
    if (t->mElapsed + 1e-6f < t->mDelay) continue;
    if (!t->mBegun) {
      t->begin();
      t->mBegun = true;
      ++mChanges;
    }
    // Time beyond the delay counts towards the motion: delay 0.5 and elapsed 0.52 start it at
    // 0.02, so a long frame does not push the end back.
    const float run = t->mElapsed - t->mDelay;
    const float raw = t->mDuration <= 0 ? 1.0f : std::min(1.0f, run / t->mDuration);
    // A zero duration is done at once, and the line above avoids dividing by it.
    const bool done = t->mDuration <= 0 || run + 1e-5f >= t->mDuration;
    t->apply(done ? 1.0f : applyEase(t->mEase, raw), done ? 1.0f : raw);
    if (done) {
      t->mFinished = true;
      if (t->mOnComplete) {
        // Moved out first, so the callback and what it captured are released as soon as it has
        // run.
        auto fn = std::move(t->mOnComplete);
        fn();
      }
    }
  }
  // Erasing waits until the loop is over, so the indexes above hold. Killed tweens are counted as
  // changes here too.
  mChanges += std::erase_if(mTweens, [](const std::unique_ptr<Tween>& t) { return !t->isActive(); });
}

}  // namespace engine
