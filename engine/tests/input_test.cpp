/*
 * Sends simulated taps and keys through a headless device and checks who receives them. A tap goes
 * to the topmost image that takes taps under the point, and from there up to the nearest object
 * with a handler. The tests queue input first and then step the device, since the results show up
 * in that step.
 */
#include <gtest/gtest.h>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

using namespace engine;

namespace {

class PressProbe : public Component, public PointerTarget {
 public:
  int downs = 0, ups = 0, clicks = 0;
  void onPointerDown() override { ++downs; }
  void onPointerUp() override { ++ups; }
  void onPointerClick() override { ++clicks; }
};

struct InputFixture : ::testing::Test {
  // Members are built in the order they are declared, so the device must stay ahead of the driver
  // and the canvas, which use it.
  Device d;
  HeadlessDriver drv{d};
  GameObject& canvas = makeCanvas(d);
  static GameObject& makeCanvas(Device& dev) {
    auto& c = dev.create("canvas");
    c.setLocalScale({kCanvasScale, kCanvasScale, 1});
    return c;
  }
  GameObject& make(const std::string& n, Vec2 pos, Vec2 size, GameObject* parent = nullptr, bool taps = true) {
    auto& o = d.create(n, parent ? parent : &canvas);
    o.setLocalPosition({pos.x, pos.y});
    o.setSize(size);
    o.addComponent<Image>("", Color::white(), taps);
    return o;
  }
};

TEST_F(InputFixture, TopmostImageWinsAndBlocks) {
  auto& back = make("back", {0, 0}, {400, 400});
  auto& b1 = back.addComponent<Button>();
  auto& front = make("front", {0, 0}, {100, 100});  // later root: drawn on top
  int backClicks = 0;
  b1.onClick.subscribe([&] { ++backClicks; });
  drv.tapAt({0, 0});
  drv.step();
  EXPECT_EQ(backClicks, 0) << "a press on a non-tappable image stops there";
  // Sizes are centred on the position: x = 150 lies outside the front image's half width of 50 but
  // inside the back one's 200.
  drv.tapAt({150, 0});
  drv.step();
  EXPECT_EQ(backClicks, 1);

  front.getComponent<Image>()->raycastTarget = false;
  drv.tapAt({0, 0});
  drv.step();
  EXPECT_EQ(backClicks, 2) << "an image that takes no taps lets them through";

  front.getComponent<Image>()->raycastTarget = true;
  auto& fb = front.addComponent<Button>();
  int frontClicks = 0;
  fb.onClick.subscribe([&] { ++frontClicks; });
  // Both are children of the canvas, so `back` now covers `front` and takes the tap, although
  // `front` has a button of its own by now.
  front.toBack();  // now under `back` in drawing order among siblings
  drv.tapAt({0, 0});
  drv.step();
  EXPECT_EQ(frontClicks, 0);
  EXPECT_EQ(backClicks, 3);
}

TEST_F(InputFixture, PressBubblesToNearestTargetAndClickNeedsSameTarget) {
  auto& card = make("card", {0, 0}, {120, 180});
  auto& probe = card.addComponent<PressProbe>();
  // The face covers the card and is hit first; having no handler, it passes the press up to the
  // card's probe.
  auto& face = make("face", {0, 0}, {120, 180}, &card);  // child image, no handler
  (void)face;
  drv.tapAt({10, 10});
  drv.step();
  EXPECT_EQ(probe.downs, 1);
  EXPECT_EQ(probe.ups, 1);
  EXPECT_EQ(probe.clicks, 1);

  d.input().pointerDown({0, 0});
  // The release still goes to the object that took the press, so `ups` rises, but a click needs
  // the release over that object too.
  d.input().pointerUp({500, 500});  // released elsewhere
  drv.step();
  EXPECT_EQ(probe.downs, 2);
  EXPECT_EQ(probe.ups, 2);
  EXPECT_EQ(probe.clicks, 1);
}

TEST_F(InputFixture, RotatedAndInactiveObjects) {
  auto& o = make("bar", {0, 0}, {300, 20});
  auto& probe = o.addComponent<PressProbe>();
  // Turned by 90 degrees, the 300 by 20 bar reaches 150 up and down but 10 to each side, so (0,
  // 100) hits and (100, 0) misses.
  o.setLocalRotation({0, 0, 90});
  drv.tapAt({0, 100});
  drv.step();
  EXPECT_EQ(probe.clicks, 1) << "hit tests follow rotation";
  drv.tapAt({100, 0});
  drv.step();
  EXPECT_EQ(probe.clicks, 1);
  o.setActive(false);
  drv.tapAt({0, 100});
  drv.step();
  EXPECT_EQ(probe.clicks, 1);
}

TEST_F(InputFixture, BackKeyIsDownForOneFrame) {
  // The key waits for the next step, shows as down after it, and is cleared by the step that
  // follows.
  drv.pressBack();
  EXPECT_FALSE(d.input().backKeyDown());
  drv.step();
  EXPECT_TRUE(d.input().backKeyDown());
  drv.step();
  EXPECT_FALSE(d.input().backKeyDown());
}

}  // namespace
