/*
 * Turns elapsed time into a frame index and puts that frame's sprite and tint on the object's
 * image, at the start and whenever the index changes.
 */
#include "engine/ui/Clip.h"

#include "engine/ui/Image.h"

namespace engine {

void Clip::play() {
  mPlaying = !frames.empty();
  mTime = 0;
  mFrame = 0;
  show();
}

void Clip::show() {
  if (auto* img = gameObject().getComponent<Image>()) {
    if (!frames.empty()) img->sprite = frames[static_cast<size_t>(mFrame)];
    img->color = tint;
  }
}

void Clip::update(float dt) {
  if (!mPlaying || frames.empty() || fps <= 0) return;
  mTime += dt;
  // The small addition keeps rounding just below a frame boundary from showing the previous frame
  // again.
  int f = static_cast<int>(mTime * fps + 1e-4f);
  const int n = static_cast<int>(frames.size());
  if (f >= n) {
    if (loop) f %= n;
    else {
      f = n - 1;
      mPlaying = false;
    }
  }
  if (f != mFrame) {
    mFrame = f;
    show();
  }
}

}  // namespace engine
