#include "backend/window/MotionPace.h"

#include <algorithm>
#include <cmath>

namespace zepo::window {

double MotionPace::next(const std::vector<DrawItem>& items, double dt, bool unseen) {
  mNow.clear();
  for (const DrawItem& it : items)
    mNow.push_back({it.image ? reinterpret_cast<uintptr_t>(it.image) : reinterpret_cast<uintptr_t>(it.text), it.look,
                    it.toPixel.tx, it.toPixel.ty, fillSteps(it)});
  // The same items in the same order, each looking the same: only where
  // they lie and how far they are filled may differ.
  bool same = !unseen && dt > 0 && mNow.size() == mSeen.size();
  double most = 0;  // pixels the fastest moved
  for (size_t i = 0; same && i < mNow.size(); ++i) {
    const Seen &a = mSeen[i], &b = mNow[i];
    same = a.key == b.key && a.look == b.look;
    most = std::max({most, static_cast<double>(std::fabs(b.x - a.x)), static_cast<double>(std::fabs(b.y - a.y)),
                     std::fabs(b.fill - a.fill)});
  }
  mSeen.swap(mNow);
  if (!same) return mLast = kFastest;
  // A pixel's worth of the fastest motion, growing by half at most from one
  // frame to the next so a motion that speeds up is caught in time.
  double want = most > 0 ? dt / most : kSlowest;
  want = std::min(want, mLast * 1.5);
  return mLast = std::clamp(want, kFastest, kSlowest);
}

}  // namespace zepo::window
