/*
 * Feeds hand-made SDL wheel events through an EventTranslator into a headless device and checks
 * how far a scroll list moves; the device is stepped after each event, before the position is
 * read.
 */
#include <gtest/gtest.h>

#include "backend/window/EventTranslator.h"
#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"

using namespace zepo::window;

TEST(EventTranslator, AWheelNotchAwayFromTheUserShowsWhatLiesAboveAndTouchWheelsAreIgnored) {
  engine::Device d;
  engine::HeadlessDriver drv(d);
  auto& canvas = d.create("canvas");
  canvas.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1});
  auto& o = d.create("log", &canvas);
  o.setSize({engine::kCanvasWidth, engine::kCanvasHeight});  // under any mouse position
  o.addComponent<engine::Image>("", engine::Color::white(), true);
  auto& s = o.addComponent<engine::ScrollList>();
  s.scrollRange = {0, 600};
  s.normalizedPosition = {0, 0};
  EventTranslator t;
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  t.handle(e, d);
  drv.step();
  EXPECT_NEAR(s.normalizedPosition.y, 0.1f, 1e-5);
  // The same y of 1 now counts the other way, taking the list from 0.1 back to 0.
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  t.handle(e, d);
  drv.step();
  EXPECT_NEAR(s.normalizedPosition.y, 0.0f, 1e-5);
  // With the normal direction a mouse would move the list to 0.1 again, so staying at 0 shows that
  // the event was dropped.
  e.wheel.which = SDL_TOUCH_MOUSEID;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  t.handle(e, d);
  drv.step();
  EXPECT_NEAR(s.normalizedPosition.y, 0.0f, 1e-5);
}
