/*
 * Pins down how game objects live and relate: when component callbacks run, how destruction is put
 * off to the end of a frame, how paths, transforms and sibling order work, and how templates are
 * copied. The lifecycle tests attach a probe that writes its callbacks to a shared log, then
 * compare that log after each step or switch. The last tests check that two devices keep their
 * state apart and that random ranges hold their bounds.
 */
#include <gtest/gtest.h>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"

using namespace engine;

namespace {

// Records its lifecycle calls in order.
class Probe : public Cloneable<Probe> {
 public:
  // Null means nothing is recorded. A copy made by instantiate() takes over this pointer and the
  // tag, so template and copy write to the same log.
  std::vector<std::string>* log = nullptr;
  int updates = 0;
  std::string tag = "p";
  // Neither constructor delegates to the other, so each has to ask for updates itself.
  Probe() { wantUpdates(); }
  explicit Probe(std::vector<std::string>* l, std::string t = "p") : log(l), tag(std::move(t)) { wantUpdates(); }

 protected:
  void rec(const std::string& s) {
    if (log) log->push_back(tag + ":" + s);
  }
  void awake() override { rec("awake"); }
  void onEnable() override { rec("enable"); }
  void onDisable() override { rec("disable"); }
  void start() override { rec("start"); }
  void update(float) override { ++updates; }
  void onAppPause(bool p) override { rec(p ? "pause" : "resume"); }
  void onDestroy() override { rec("destroy"); }
};

TEST(Objects, LifecycleOrderAndActivation) {
  std::vector<std::string> log;  // outlives the device, which ends its components
  Device d;
  HeadlessDriver drv(d);
  auto& o = d.create("o");
  auto& p = o.addComponent<Probe>(&log);
  // On an active object, awake and enable run inside addComponent(); start and the first update
  // come with the next step.
  EXPECT_EQ(log, (std::vector<std::string>{"p:awake", "p:enable"}));
  EXPECT_EQ(p.updates, 0);
  drv.step();
  EXPECT_EQ(log.back(), "p:start");
  EXPECT_EQ(p.updates, 1);

  o.setActive(false);
  EXPECT_EQ(log.back(), "p:disable");
  drv.step(3);
  EXPECT_EQ(p.updates, 1) << "inactive objects do not update";
  o.setActive(true);
  EXPECT_EQ(log.back(), "p:enable");
  drv.step();
  EXPECT_EQ(p.updates, 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "p:start"), 1) << "start runs once";

  d.setAppPaused(true);
  d.setAppPaused(false);
  EXPECT_EQ(log[log.size() - 2], "p:pause");
  EXPECT_EQ(log.back(), "p:resume");
}

TEST(Objects, StartWaitsForFirstActiveFrame) {
  std::vector<std::string> log;  // outlives the device, which ends its components
  Device d;
  HeadlessDriver drv(d);
  auto& parent = d.create("parent");
  parent.setActive(false);
  auto& child = d.create("child", &parent);
  child.addComponent<Probe>(&log);
  EXPECT_TRUE(child.activeSelf());
  // activeSelf() reads the object's own switch, while activeInHierarchy() also needs its ancestors
  // to be on.
  EXPECT_FALSE(child.activeInHierarchy());
  drv.step(2);
  EXPECT_TRUE(log.empty()) << "nothing runs before the object is first active";
  parent.setActive(true);
  EXPECT_EQ(log, (std::vector<std::string>{"p:awake", "p:enable"}));
  drv.step();
  EXPECT_EQ(log.back(), "p:start");
}

TEST(Objects, DestroyAtEndOfFrameAndRefsTestFalse) {
  std::vector<std::string> log;  // outlives the device, which ends its components
  Device d;
  HeadlessDriver drv(d);
  auto& a = d.create("a");
  auto& b = d.create("b", &a);
  a.addComponent<Probe>(&log, "a");
  b.addComponent<Probe>(&log, "b");
  // Taken while the objects are alive. They test false as soon as destroy() is called, although
  // the components end later, in the step.
  ObjRef ra = a.ref(), rb = b.ref();
  Ref<Probe> pb = b.getRef<Probe>();
  drv.step();
  log.clear();
  a.destroy();
  EXPECT_FALSE(ra);
  EXPECT_FALSE(rb) << "children go with their parent";
  EXPECT_FALSE(pb);
  EXPECT_TRUE(log.empty()) << "the end comes at the end of the frame";
  drv.step();
  // Disabling goes from parent to child but destruction from child to parent, so b's onDestroy()
  // runs before that of the object it hangs under.
  EXPECT_EQ(log, (std::vector<std::string>{"a:disable", "b:disable", "b:destroy", "a:destroy"}));
  EXPECT_EQ(ra.get(), nullptr);
  EXPECT_EQ(d.find("a"), nullptr);
  EXPECT_TRUE(d.roots().empty());
}

TEST(Objects, FindByPathAndByName) {
  Device d;
  auto& root = d.create("root");
  auto& dlg = d.create("dlg", &root);
  auto& code = d.create("code", &dlg);
  auto& pic = d.create("profilePic", &root);
  auto& img1 = d.create("Image", &pic);
  auto& img2 = d.create("Image", &img1);
  EXPECT_EQ(root.find("dlg/code"), &code);
  // A path names one child per level, starting below the object asked, which is how two nested
  // objects both called "Image" are told apart.
  EXPECT_EQ(root.find("profilePic/Image/Image"), &img2);
  EXPECT_EQ(root.find("dlg/nothing"), nullptr);
  EXPECT_EQ(root.find(""), nullptr);
  // This makes `code` inactive through its parent, although its own switch stays on; that is
  // enough to hide it from the search by name.
  dlg.setActive(false);
  EXPECT_EQ(root.find("dlg/code"), &code) << "paths find inactive objects";
  EXPECT_EQ(d.find("code"), nullptr) << "names find active objects only";
  EXPECT_EQ(d.find("profilePic"), &pic);
}

TEST(Objects, WorldTransformsAndReparenting) {
  Device d;
  auto& p = d.create("p");
  p.setLocalPosition({100, 50});
  p.setLocalRotation({0, 0, 90});
  p.setLocalScale({2, 2, 1});
  auto& c = d.create("c", &p);
  c.setLocalPosition({10, 0});
  // The local (10, 0) is scaled by 2 to (20, 0), turned by 90 degrees to (0, 20), then moved by
  // (100, 50) to (100, 70).
  Vec3 w = c.worldPosition();
  EXPECT_NEAR(w.x, 100, 1e-3);
  EXPECT_NEAR(w.y, 70, 1e-3);
  EXPECT_NEAR(c.worldRotation(), 90, 1e-4);

  c.setWorldPosition({0, 0});
  w = c.worldPosition();
  EXPECT_NEAR(w.x, 0, 1e-3);
  EXPECT_NEAR(w.y, 0, 1e-3);

  auto& q = d.create("q");
  q.setLocalPosition({-300, 0});
  c.setWorldRotation(30);
  // With the world pose kept, the local values are worked out anew: q sits at x = -300 without
  // turn or scale, so world x 0 becomes local x 300, and the factor 2 once inherited from p moves
  // into c's own scale.
  c.setParent(&q, true);
  EXPECT_NEAR(c.worldPosition().x, 0, 1e-3);
  EXPECT_NEAR(c.worldRotation(), 30, 1e-4);
  EXPECT_NEAR(c.worldScale().x, 2, 1e-4);
  EXPECT_NEAR(c.localPosition().x, 300, 1e-3);
  c.setParent(&p, false);
  EXPECT_NEAR(c.localPosition().x, 300, 1e-3) << "without keepWorld the local values stay";
}

TEST(Objects, SiblingOrder) {
  Device d;
  auto& p = d.create("p");
  auto& a = d.create("a", &p);
  auto& b = d.create("b", &p);
  auto& c = d.create("c", &p);
  EXPECT_EQ(c.siblingIndex(), 2);
  // The last child is the front. From a, b, c this gives b, c, a; c.toBack() gives c, b, a; index
  // 0 for b gives b, c, a.
  a.toFront();
  EXPECT_EQ(p.child(2), &a);
  c.toBack();
  EXPECT_EQ(p.child(0), &c);
  EXPECT_EQ(p.child(1), &b);
  b.setSiblingIndex(0);
  EXPECT_EQ(p.child(0), &b);
}

TEST(Objects, TemplateCopyIsDeepAndWakesWhole) {
  std::vector<std::string> log;  // outlives the device, which ends its components
  Device d;
  HeadlessDriver drv(d);
  auto& t = d.create("card");
  t.setLocalPosition({5, 6});
  t.addComponent<Probe>(&log, "top");
  auto& face = d.create("face", &t);
  face.addComponent<Probe>(&log, "face");
  auto& hidden = d.create("hidden", &t);
  hidden.setActive(false);
  // Switching off writes disable lines to the log, so it is cleared afterwards and before the copy
  // is made.
  t.setActive(false);  // the template itself stays off
  log.clear();

  auto& root = d.create("root");
  auto& copy = d.instantiate(t, &root);
  EXPECT_NE(&copy, &t);
  EXPECT_EQ(copy.name(), "card");
  EXPECT_FALSE(copy.activeSelf()) << "the copy keeps the template's switch";
  copy.setActive(true);
  EXPECT_EQ(copy.localPosition(), Vec3(5, 6));
  ASSERT_NE(copy.find("face"), nullptr);
  EXPECT_NE(copy.find("face"), &face);
  EXPECT_NE(copy.find("face")->getComponent<Probe>(), nullptr);
  EXPECT_FALSE(copy.find("hidden")->activeSelf());
  // Nothing was logged while the copy was off. Switching it on wakes the parent's component fully,
  // awake then enable, before the child's.
  EXPECT_EQ(log, (std::vector<std::string>{"top:awake", "top:enable", "face:awake", "face:enable"}));
  drv.step();
  EXPECT_EQ(copy.getComponent<Probe>()->updates, 1);
  EXPECT_EQ(t.getComponent<Probe>()->updates, 0);
}

TEST(Objects, DevicesShareNoState) {
  Device a({.seed = 7, .name = "a"});
  Device b({.seed = 7, .name = "b"});
  // A type local to the test will do: context<Counter>() gives each device its own value, starting
  // from the defaults.
  struct Counter {
    int n = 0;
  };
  a.context<Counter>().n = 5;
  EXPECT_EQ(b.context<Counter>().n, 0);
  a.log().debug("only in a");
  EXPECT_TRUE(a.log().contains("only in a"));
  EXPECT_FALSE(b.log().contains("only in a"));
  a.create("x");
  EXPECT_EQ(b.find("x"), nullptr);
  // Same seed, same sequence, independently.
  const int a1 = a.random().range(0, 1000000);
  const int b1 = b.random().range(0, 1000000);
  EXPECT_EQ(a1, b1);
  // Drawing on one leaves the other's sequence where it was.
  for (int i = 0; i < 5; ++i) a.random().range(0, 10);
  // A third generator with the same seed stands in for b: after one draw it is where b is, so
  // their next draws agree unless a's five extra draws had moved b.
  Random fresh(7);
  fresh.range(0, 1000000);
  EXPECT_EQ(b.random().range(0, 1000000), fresh.range(0, 1000000));
  a.settings().set("k", "1");
  EXPECT_FALSE(b.settings().has("k"));
}

TEST(Random, RangesStayInBounds) {
  Random r(3);
  bool sawLo = false, sawHi = false;
  for (int i = 0; i < 2000; ++i) {
    // The whole-number range leaves out its upper bound, so 12 is the largest value, while the
    // float range may reach its own. The loop also has to meet both 1 and 12, so a range that is
    // too narrow fails as well.
    const int v = r.range(1, 13);
    ASSERT_GE(v, 1);
    ASSERT_LT(v, 13);
    sawLo |= v == 1;
    sawHi |= v == 12;
    const float f = r.rangeF(0.2f, 16.0f);
    ASSERT_GE(f, 0.2f);
    ASSERT_LE(f, 16.0f);
  }
  EXPECT_TRUE(sawLo && sawHi);
  // An empty range gives its lower bound.
  EXPECT_EQ(r.range(5, 5), 5);
}

}  // namespace
