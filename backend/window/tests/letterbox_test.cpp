/*
 * Checks how a 1920x1080 canvas is fitted into a window and how points convert between the two.
 */
#include <gtest/gtest.h>

#include "backend/window/Letterbox.h"
#include "engine/Device.h"

using zepo::window::Letterbox;
using engine::Vec2;

// The smaller of the two ratios sets the scale, and the spare length is split evenly. For
// 1000x1000 that is 1000 / 1920, giving a picture 562.5 high and bars of (1000 - 562.5) / 2 =
// 218.75.
TEST(Letterbox, FitsTheCanvasWithBarsOnTheLongSides) {
  struct Case {
    int w, h;
    float scale, offX, offY;
  } cases[] = {
      {1920, 1080, 1.0f, 0, 0},     {1280, 720, 2.0f / 3, 0, 0},  {1000, 1000, 1000.0f / 1920, 0, 218.75f},
      {3000, 1080, 1.0f, 540, 0},   {3840, 2160, 2.0f, 0, 0},     {800, 1200, 800.0f / 1920, 0, 375},
  };
  for (auto& c : cases) {
    const Letterbox b = Letterbox::fit(c.w, c.h);
    EXPECT_NEAR(b.scale, c.scale, 1e-5) << c.w << "x" << c.h;
    EXPECT_NEAR(b.offX, c.offX, 1e-3) << c.w << "x" << c.h;
    EXPECT_NEAR(b.offY, c.offY, 1e-3) << c.w << "x" << c.h;
  }
}

TEST(Letterbox, PixelsAndCanvasPointsMapBothWays) {
  const Letterbox b = Letterbox::fit(1000, 1000);
  const Vec2 centre = b.toCanvas({500, 500});
  EXPECT_NEAR(centre.x, 0, 1e-3);
  EXPECT_NEAR(centre.y, 0, 1e-3);
  // The canvas's top-left corner sits below the top bar; y grows upwards.
  const Vec2 tl = b.toCanvas({0, b.offY});
  EXPECT_NEAR(tl.x, -960, 1e-2);
  EXPECT_NEAR(tl.y, 540, 1e-2);
  // An off-centre point with unequal coordinates would expose a swapped axis or a wrong sign: here
  // it lands near pixel (343.75, 395.83).
  const Vec2 back = b.toPixel({-300, 200});
  const Vec2 again = b.toCanvas(back);
  EXPECT_NEAR(again.x, -300, 1e-2);
  EXPECT_NEAR(again.y, 200, 1e-2);
  // World units go through the canvas scale.
  const Vec2 wp = b.worldToPixel().apply(engine::canvasToWorld({-300, 200}));
  EXPECT_NEAR(wp.x, back.x, 1e-2);
  EXPECT_NEAR(wp.y, back.y, 1e-2);
}
