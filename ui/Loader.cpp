/*
 * Spins an object by composing its rotation with a small turn each update. Angles become matrices,
 * are multiplied and are turned back into angles, except when both turns share a single axis and
 * can simply be added.
 */
#include "ui/Loader.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/GameObject.h"

namespace zepo {

namespace {

using Mat = std::array<std::array<double, 3>, 3>;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

Mat mul(const Mat& a, const Mat& b) {
  // Starts at zero because the loop adds into it.
  Mat r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// R = Ry * Rx * Rz.
Mat fromEuler(engine::Vec3 e) {
  const double x = e.x * kDeg, y = e.y * kDeg, z = e.z * kDeg;
  const Mat rx{{{1, 0, 0}, {0, std::cos(x), -std::sin(x)}, {0, std::sin(x), std::cos(x)}}};
  const Mat ry{{{std::cos(y), 0, std::sin(y)}, {0, 1, 0}, {-std::sin(y), 0, std::cos(y)}}};
  const Mat rz{{{std::cos(z), -std::sin(z), 0}, {std::sin(z), std::cos(z), 0}, {0, 0, 1}}};
  return mul(ry, mul(rx, rz));
}

engine::Vec3 toEuler(const Mat& r) {
  // Rounding can push the sine just past 1, where asin would give NaN.
  const double sx = std::clamp(-r[1][2], -1.0, 1.0);
  const double x = std::asin(sx);
  double y, z;
  if (std::fabs(sx) < 0.9999999) {
    y = std::atan2(r[0][2], r[2][2]);
    z = std::atan2(r[1][0], r[1][1]);
  } else {
    // Looking straight up or down: only y + z is defined; put it all in y.
    y = std::atan2(-r[2][0], r[0][0]);
    z = 0;
  }
  return {static_cast<float>(x / kDeg), static_cast<float>(y / kDeg), static_cast<float>(z / kDeg)};
}

}  // namespace

// Turning 170 by 20 degrees about y alone gives 190; through the matrices it would come back as
// -170.
engine::Vec3 composeEuler(engine::Vec3 a, engine::Vec3 b) {
  // A turn about one axis only stays exact (and keeps counting past 180).
  const bool onlyX = a.y == 0 && a.z == 0 && b.y == 0 && b.z == 0;
  const bool onlyY = a.x == 0 && a.z == 0 && b.x == 0 && b.z == 0;
  const bool onlyZ = a.x == 0 && a.y == 0 && b.x == 0 && b.y == 0;
  if (onlyX || onlyY || onlyZ) return a + b;
  return toEuler(mul(fromEuler(a), fromEuler(b)));
}

void Loader::start() { mTransform = &gameObject(); }

// Scaling by dt keeps the speed independent of the frame rate: 20 degrees per second over 0.5 s
// adds 10 degrees.
void Loader::update(float dt) {
  if (!mTransform) return;
  mTransform->setLocalRotation(composeEuler(mTransform->localRotation(), Speed * dt));
}

}  // namespace zepo
