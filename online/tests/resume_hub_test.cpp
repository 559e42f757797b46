#include <gtest/gtest.h>

#include "engine/HeadlessDriver.h"
#include "online/HubRoomService.h"
#include "online/RoomServiceFactory.h"

namespace zepo {
namespace {

// What one side hears: the messages in order, and the link's story.
struct Heard : RoomListener {
  std::vector<std::string> messages, story;
  void onMessage(const std::string& n, const room::Args&, int) override { messages.push_back(n); }
  void onReconnecting() override { story.push_back("reconnecting"); }
  void onReconnected() override {
    story.push_back("reconnected");
    reconnectedAt = d ? d->time() : 0;
  }
  engine::Device* d = nullptr;
  double reconnectedAt = 0;
  void onMemberAway(const RoomMemberPtr& m) override { story.push_back("away " + std::to_string(m->number)); }
  void onMemberBack(const RoomMemberPtr& m) override { story.push_back("back " + std::to_string(m->number)); }
  void onMemberLeft(const RoomMemberPtr& m) override { story.push_back("left " + std::to_string(m->number)); }
  void onConnectionLost(const std::string&) override { story.push_back("lost"); }
};

struct Side {
  engine::Device d;
  engine::HeadlessDriver drv{d, 0.01};
  Heard heard;
  std::unique_ptr<RoomService> svc;
  Side(std::shared_ptr<RoomHub>& hub, const char* name) : d({.seed = 1, .name = name}) {
    hub->installOn(d);
    svc = RoomServiceFactory::of(d).create(d);
    svc->setListener(&heard);
    heard.d = &d;
  }
  HubRoomService& hubClient() { return dynamic_cast<HubRoomService&>(*svc); }
};

std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.push_back(prefix + std::to_string(i));
  return r;
}

// Two members of room "r" on a hub: a (member 1) and b (member 2).
struct World {
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(0.05);
  Side a{hub, "a"}, b{hub, "b"};
  int sentA = 0, sentB = 0;

  void meet(double seatHold) {
    for (Side* s : {&a, &b}) s->svc->setBackgroundTimeout(seatHold);
    a.svc->connect("v2.3", "a");
    b.svc->connect("v2.3", "b");
    step(0.2, false);
    a.svc->createRoom("r", {});
    step(0.2, false);
    b.svc->joinRoom("r");
    step(0.2, false);
    ASSERT_TRUE(b.svc->inRoom());
  }
  // Both sides send a message every frame while `talk`.
  void step(double seconds, bool talk = true) {
    const int n = static_cast<int>(seconds / 0.01 + 0.5);
    for (int i = 0; i < n; ++i) {
      if (talk && a.svc->inRoom()) a.svc->send("a" + std::to_string(sentA++), {}, room::Target::Others);
      if (talk && b.svc->inRoom()) b.svc->send("b" + std::to_string(sentB++), {}, room::Target::Others);
      a.drv.step();
      b.drv.step();
    }
  }
};

TEST(ResumeOnTheHub, ADropWithinTheHoldDeliversEveryMessageBothWaysOnceInOrder) {
  struct Case {
    const char* what;
    double cut;
  };
  for (Case c : {Case{"a cut shorter than a hop", 0.02}, Case{"a blink", 0.3}, Case{"seconds", 3.0}}) {
    SCOPED_TRACE(c.what);
    World w;
    auto& [hub, a, b, sentA, sentB] = w;
    w.meet(10);
    w.step(1);
    const room::ClientId was = b.hubClient().clientId();
    const double back = b.d.time() + c.cut;
    b.hubClient().cutLink(c.cut);
    size_t kept = 0;
    for (int i = 0; i < static_cast<int>((c.cut + 2) / 0.01 + 0.5); ++i) {
      kept = std::max(kept, hub->rooms().keptEvents(was));
      w.step(0.01);
    }
    w.step(1, false);  // everything lands
    EXPECT_EQ(b.heard.story, (std::vector<std::string>{"reconnecting", "reconnected"}));
    EXPECT_EQ(a.heard.story, (std::vector<std::string>{"away 2", "back 2"}));
    EXPECT_EQ(a.heard.messages, numbered("b", sentB));
    EXPECT_EQ(b.heard.messages, numbered("a", sentA));
    EXPECT_GT(sentB, 200);
    std::printf("cut %.2f s: current %.3f s after the link came back, %zu events kept for it\n", c.cut,
                b.heard.reconnectedAt - back, kept);
    EXPECT_TRUE(b.svc->inRoom());
    ASSERT_EQ(a.svc->members().size(), 2u);
    EXPECT_FALSE(a.svc->members()[1]->away);
  }
}

// A client whose link is cut goes away before the cut ends: the cut goes
// with it. The next client made (for the next game, often at the very
// address the old one had) connects at once.
TEST(ResumeOnTheHub, ACutLinkEndsWithItsClient) {
  World w;
  w.meet(10);
  w.b.hubClient().cutLink(60);
  w.step(0.5, false);
  w.b.svc.reset();
  w.b.svc = RoomServiceFactory::of(w.b.d).create(w.b.d);
  w.b.svc->setListener(&w.b.heard);
  w.b.svc->connect("v2.3", "b");
  w.step(0.5, false);
  EXPECT_TRUE(w.b.svc->isConnected());
  EXPECT_NE(w.b.hubClient().clientId(), 0u);
}

TEST(ResumeOnTheHub, PastTheHoldOrTheCapItIsADepartureAsToday) {
  struct Case {
    const char* what;
    double seatHold, cut;
    int burst;  // messages a sends at once while b is away
    int burstFromB;  // and b, which cannot keep them all for its resume
    std::vector<std::string> aHears;
  };
  const std::vector<std::string> awayThenLeft = {"away 2", "left 2"};
  // b learns only from the resume that it cannot be exact; it leaves at once
  // rather than keep its seat for the hold.
  const std::vector<std::string> backThenLeft = {"away 2", "back 2", "left 2"};
  for (const Case& c : {Case{"the hold runs out", 1.0, 3.0, 0, 0, awayThenLeft},
                        Case{"the server's queue passes its cap", 30, 3.0, 600, 0, awayThenLeft},
                        Case{"the client's queue passes its bound", 30, 3.0, 0, 600, backThenLeft}}) {
    SCOPED_TRACE(c.what);
    World w;
    auto& [hub, a, b, sentA, sentB] = w;
    w.meet(c.seatHold);
    b.hubClient().cutLink(c.cut);
    w.step(0.5, false);
    for (int i = 0; i < c.burst; ++i) a.svc->send("burst", {}, room::Target::Others);
    for (int i = 0; i < c.burstFromB; ++i) b.svc->send("burst", {}, room::Target::Others);
    w.step(c.cut + 1.5, false);
    EXPECT_EQ(a.heard.story, c.aHears);
    EXPECT_EQ(b.heard.story, (std::vector<std::string>{"reconnecting", "lost"}));
    EXPECT_FALSE(b.svc->inRoom());
    EXPECT_EQ(hub->rooms().room("v2.3", "r")->members, std::vector<int32_t>{1});
  }
}

TEST(ResumeOnTheHub, RequestsMadeWhileAwayGoOutAfterTheResume) {
  World w;
  auto& [hub, a, b, sentA, sentB] = w;
  w.meet(10);
  b.hubClient().cutLink(1.0);
  w.step(0.1, false);
  ASSERT_TRUE(b.hubClient().reconnecting());
  b.svc->send("while away", {}, room::Target::Others);
  w.step(2, false);
  EXPECT_EQ(a.heard.messages, std::vector<std::string>{"while away"});
}

}  // namespace
}  // namespace zepo
