/*
 * Checks how one screen replaces another and when a device reports that it can idle, by stepping
 * it in simulated time. A load only queues the screen: the next step destroys the old objects and
 * builds the new ones at its end, and the step after that runs their start. So the tests step once
 * to see a screen's objects and twice to see what start did.
 */
#include <gtest/gtest.h>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"

using namespace engine;

namespace {

class SoundMgrLike : public Component {
 public:
  // Static, so the count outlives the instances it counts; being shared by the whole program, it
  // is zeroed before the part that is measured.
  inline static int destroyed = 0;
  void awake() override { d_claimed = device().claimService(*this); }
  void onDestroy() override { ++destroyed; }
  bool d_claimed = false;
};

class Marker : public Component {
 public:
  std::string* seen = nullptr;
  void start() override {
    if (seen && device().find("SoundMgr")) *seen = "found";
  }
};

TEST(Screens, LoadReplacesAtEndOfFrameKeepingPersistent) {
  Device d;
  HeadlessDriver drv(d);
  std::string seen;
  int built = 0;
  d.screens().registerScreen("TitleScene", [&](Device& dev, GameObject& root) {
    ++built;
    // Made without a parent, the manager is a root of its own and not part of the screen; the
    // title below hangs from the screen root and goes with it.
    auto& mgr = dev.create("SoundMgr");
    mgr.addComponent<SoundMgrLike>();
    auto& m = dev.create("title", &root);
    m.addComponent<Marker>().seen = &seen;
  });
  d.screens().registerScreen("GameScene", [](Device& dev, GameObject& root) { dev.create("table", &root); });
  EXPECT_FALSE(d.screens().load("Nowhere"));
  EXPECT_TRUE(d.log().contains("Nowhere"));

  ASSERT_TRUE(d.screens().load("TitleScene"));
  EXPECT_EQ(d.find("title"), nullptr) << "the load waits for the end of the frame";
  drv.step();
  EXPECT_EQ(d.screens().current(), "TitleScene");
  ASSERT_NE(d.find("title"), nullptr);
  EXPECT_FLOAT_EQ(d.find("title")->worldScale().x, kCanvasScale) << "screens are laid out in canvas units";
  drv.step();
  EXPECT_EQ(seen, "found") << "components find services by name when the screen starts";
  auto* first = d.service<SoundMgrLike>();
  ASSERT_NE(first, nullptr);
  // Held as a Ref because the load below destroys the object: a Ref then tests false, where a raw
  // pointer would dangle.
  ObjRef title = d.find("title")->ref();

  d.screens().load("GameScene");
  drv.step();
  EXPECT_FALSE(title);
  EXPECT_NE(d.find("table"), nullptr);
  EXPECT_EQ(d.service<SoundMgrLike>(), first) << "persistent objects survive a load";
  EXPECT_NE(d.find("SoundMgr"), nullptr);

  // Back to the title: its builder makes a second SoundMgr, which removes itself.
  SoundMgrLike::destroyed = 0;
  d.screens().load("TitleScene");
  drv.step();
  EXPECT_EQ(built, 2);
  EXPECT_EQ(d.service<SoundMgrLike>(), first);
  // The second manager was built at the end of the previous step, so its removal is counted after
  // one more.
  drv.step();
  EXPECT_EQ(SoundMgrLike::destroyed, 1);
  int mgrs = 0;
  for (auto& r : d.roots())
    if (r->name() == "SoundMgr") ++mgrs;
  EXPECT_EQ(mgrs, 1);
}

}  // namespace

namespace {

class Ticker : public Component {
 public:
  bool active = false;
  Ticker() { wantUpdates(); }
  bool needsFrames() const override { return active; }
};

TEST(Busy, IdleUntilSomethingMovesOrWaits) {
  Device d;
  HeadlessDriver drv(d);
  auto& o = d.create("o");
  auto& t = o.addComponent<Ticker>();
  drv.step();
  EXPECT_FALSE(d.busy()) << "an updating component with nothing to show lets the window sleep";
  t.active = true;
  // No step lies between the change and this check, so busy() has to ask the component afresh.
  EXPECT_TRUE(d.busy());
  t.active = false;
  d.tweens().moveLocal(o, {1, 1}, 0.5f);
  EXPECT_TRUE(d.busy());
  // At 1/60 s a frame this is 30 steps, just enough to finish the 0.5 s tween, which advances from
  // the first of them.
  drv.advance(0.5);
  EXPECT_FALSE(d.busy());
  t.invoke(engine::Method{"later"}, 1.0, [] {});
  EXPECT_TRUE(d.busy());
  drv.advance(1.0);
  EXPECT_FALSE(d.busy());
}

// A screen loaded at the end of a frame starts in the next one: a window
// must not sleep before it, or a table that connects at its start waits
// for the next mouse move.
TEST(Busy, AScreenThatHasNotStartedKeepsTheNextFrameComing) {
  Device d;
  HeadlessDriver drv(d);
  std::string seen;
  d.screens().registerScreen("TitleScene", [&](Device& dev, GameObject& root) {
    dev.create("SoundMgr").addComponent<SoundMgrLike>();
    dev.create("title", &root).addComponent<Marker>().seen = &seen;
  });
  d.screens().load("TitleScene");
  drv.step();  // built at this frame's end
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(d.animating()) << "the start is still to run";
  EXPECT_TRUE(d.busy());
  drv.step();
  EXPECT_EQ(seen, "found");
  EXPECT_FALSE(d.animating()) << "started: nothing more to do";
}

}  // namespace

TEST(Screens, ALayerKeptOnTopStaysOverEveryNewScreen) {
  Device d;
  HeadlessDriver drv(d);
  d.screens().registerScreen("A", [](Device& dev, GameObject& root) { dev.create("a", &root); });
  d.screens().registerScreen("B", [](Device& dev, GameObject& root) { dev.create("b", &root); });
  auto& plain = d.create("plain");
  auto& layer = d.create("layer");
  d.makePersistent(plain);
  d.makePersistent(layer);
  d.screens().keepOnTop(layer);
  for (const char* s : {"A", "B"}) {
    d.screens().load(s);
    drv.step();
    ASSERT_EQ(d.screens().current(), s);
    // The three are plain, the current screen's root and layer; a fourth on the second pass would
    // mean that screen A outlived the load of B.
    ASSERT_EQ(d.roots().size(), 3u) << s;
    EXPECT_EQ(d.roots().back()->name(), "layer") << s;
    EXPECT_EQ(d.roots()[1]->name(), s) << "a new screen goes over other persistent roots";
  }
}
