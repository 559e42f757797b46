/*
 * Drives two room clients against one in-process RoomHub on simulated device time and checks what
 * each side hears and when. A Side ties a device, its 0.01 s driver and a Recorder to the service
 * that the factory makes once the hub is installed on the device. Callbacks are stamped with that
 * device's clock, so arrival times can be held against the hub's 0.25 s latency per hop. Time
 * moves only when step() runs the drivers, so a test makes a request, steps, then checks. The last
 * test installs no hub and expects the connect to fail.
 */
#include <gtest/gtest.h>

#include "engine/HeadlessDriver.h"
#include "online/HubRoomService.h"
#include "online/RoomServiceFactory.h"

namespace zepo {
namespace {

// Records every callback with the device time it came at.
struct Recorder : RoomListener {
  // Must be set before the first callback, because add() reads the time through it.
  engine::Device* d = nullptr;
  std::vector<std::pair<double, std::string>> seen;
  void add(std::string s) { seen.push_back({d->time(), std::move(s)}); }
  void onConnected() override { add("connected"); }
  void onFailedToConnect(const std::string&) override { add("failed"); }
  void onConnectionLost(const std::string&) override { add("lost"); }
  void onJoinedLobby() override { add("lobby"); }
  void onJoinedRoom() override { add("joined"); }
  void onJoinRoomFailed(const std::string&) override { add("joinFailed"); }
  void onJoinRandomFailed(const std::string&) override { add("randomFailed"); }
  void onCreateRoomFailed(const std::string&) override { add("createFailed"); }
  void onMemberJoined(const RoomMemberPtr& m) override { add("memberJoined " + std::to_string(m->number)); }
  void onMemberLeft(const RoomMemberPtr& m) override { add("memberLeft " + std::to_string(m->number)); }
  void onLeftRoom() override { add("left"); }
  void onMessage(const std::string& n, const room::Args&, int sender) override {
    add(n + " from " + std::to_string(sender));
  }
  // Gives the first time an entry was heard, or -1 if it never was; the tests compare with -1 to
  // ask whether something happened at all.
  double timeOf(const std::string& s) const {
    for (auto& [t, e] : seen)
      if (e == s) return t;
    return -1;
  }
};

struct Side {
  engine::Device d;
  engine::HeadlessDriver drv{d, 0.01};
  Recorder rec;
  // Declared last, so it is destroyed first, while the listener and the device it was given still
  // exist.
  std::unique_ptr<RoomService> svc;
  Side(std::shared_ptr<RoomHub>& hub, const char* name) : d({.seed = 1, .name = name}) {
    // The hub has to be on the device before create() runs: the factory chooses the service by
    // what the device has, and with nothing there it makes an offline one.
    hub->installOn(d);
    svc = RoomServiceFactory::of(d).create(d);
    rec.d = &d;
    svc->setListener(&rec);
  }
};

struct HubTest : ::testing::Test {
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(0.25);
  // Both sides take the hub in their constructors, so it must stay declared above them.
  Side a{hub, "a"}, b{hub, "b"};
  // a makes room "r" and b joins it; a is member 1, b member 2.
  void meet() {
    a.svc->connect("v2.3", "a");
    b.svc->connect("v2.3", "b");
    // Two hops of 0.25 s, the request out and the answer back, make 0.5 s.
    step(0.5);
    a.svc->createRoom("r", {});
    step(0.5);
    b.svc->joinRoom("r");
    step(0.5);
  }
  void step(double seconds) {
    // The added 0.5 rounds to the nearest frame, since the cast cuts off: 0.5 s gives about 50.5,
    // so 50 frames, even if the division lands just under 50.
    const int n = static_cast<int>(seconds / 0.01 + 0.5);
    for (int i = 0; i < n; ++i) {
      // The sides advance in turn, so their clocks never drift more than one frame apart.
      a.drv.step();
      b.drv.step();
    }
  }
};

TEST_F(HubTest, EveryHopTakesExactlyTheLatency) {
  a.svc->connect("v2.3", "a");
  EXPECT_FALSE(a.svc->isConnected());
  step(0.5);
  EXPECT_TRUE(a.svc->isConnected());
  EXPECT_NEAR(a.rec.timeOf("connected"), 0.5, 1e-6);  // request out, answer back
  EXPECT_NEAR(a.rec.timeOf("lobby"), 0.5, 1e-6);
  room::RoomOptions o;
  o.maxPlayers = 2;
  a.svc->createRoom("r", o);
  b.svc->connect("v2.3", "b");
  step(0.5);
  ASSERT_TRUE(a.svc->inRoom());
  EXPECT_TRUE(a.svc->isMasterClient());
  b.svc->joinRoom("r");
  step(0.5);
  ASSERT_TRUE(b.svc->inRoom());
  EXPECT_EQ(b.svc->localMember()->number, 2);
  EXPECT_EQ(b.svc->masterMember()->number, 1);
  // On a's clock the connect ends at 0.5 and the room is made at 1.0; b's join then takes one hop
  // to the hub and one to a, which gives 1.5.
  EXPECT_NEAR(a.rec.timeOf("memberJoined 2"), 1.5, 1e-6);

  a.svc->send("hello", {int32_t{1}}, room::Target::All);
  const double sent = a.d.time();
  step(0.5);
  // The sender's own copy goes through the hub as well, so it takes the same two hops as b's.
  EXPECT_NEAR(a.rec.timeOf("hello from 1"), sent + 0.5, 1e-6);
  EXPECT_NEAR(b.rec.timeOf("hello from 1"), sent + 0.5, 1e-6);
}

TEST_F(HubTest, DisconnectReadsFalseAtOnceAndLeftRoomFollows) {
  meet();
  a.svc->disconnect();
  EXPECT_FALSE(a.svc->isConnected());
  step(0.5);
  EXPECT_NE(a.rec.timeOf("left"), -1);
  EXPECT_FALSE(a.svc->inRoom());
  EXPECT_NE(b.rec.timeOf("memberLeft 1"), -1);
  EXPECT_TRUE(b.svc->isMasterClient());
}

TEST_F(HubTest, AServiceThatGoesAwayFreesItsSeat) {
  meet();
  b.svc.reset();  // the table ended without a word
  step(0.5);  // the drop reaches the hub, then the news reaches a
  EXPECT_NE(a.rec.timeOf("memberLeft 2"), -1);
  EXPECT_EQ(a.svc->members().size(), 1u);
  EXPECT_EQ(hub->rooms().clientCount(), 1u);
}

TEST_F(HubTest, PropertiesOfTheLocalRecordArePublishedOfOthersAndDetachedOnesStayHome) {
  meet();
  b.svc->setMemberProperties(*b.svc->localMember(), {{"isRealPlayer", true}});
  auto detached = RoomMember::makeDetached(7, "bot");
  a.svc->setMemberProperties(*detached, {{"isRealPlayer", false}});
  auto bOnA = a.svc->members().back();
  a.svc->setMemberProperties(*bOnA, {{"seat", 3}});  // not a's to change
  // Read before any step, so it shows that a's own copy stayed unchanged; the check on b after the
  // step shows that nothing was sent either.
  EXPECT_EQ(bOnA->customProperties.count("seat"), 0u);
  step(0.5);
  EXPECT_EQ(b.svc->localMember()->customProperties.count("seat"), 0u);
  EXPECT_EQ(detached->customProperties.at("isRealPlayer"), PropertyValue(false));
  EXPECT_FALSE(detached->isLocal);
  EXPECT_EQ(a.svc->members().back()->customProperties.at("isRealPlayer"), PropertyValue(true));
  EXPECT_EQ(b.svc->localMember()->customProperties.at("isRealPlayer"), PropertyValue(true));
  EXPECT_EQ(hub->rooms().clientCount(), 2u);
}

// Set in the lobby, the entry comes with the member: the others' record of
// it holds the entry the moment it joins, before any change could arrive.
TEST_F(HubTest, LocalPropertiesSetBeforeTheJoinComeWithTheMember) {
  a.svc->connect("v2.3", "a");
  b.svc->connect("v2.3", "b");
  step(0.5);
  a.svc->createRoom("r", {});
  b.svc->setLocalProperties({{"isRealPlayer", true}});
  step(0.5);
  struct Watch : Recorder {
    // Hides the Recorder's list of the same name. It starts as false, so the test passes only if
    // the entry was already there when the member joined.
    PropertyValue seen = false;
    void onMemberJoined(const RoomMemberPtr& m) override {
      auto it = m->customProperties.find("isRealPlayer");
      if (it != m->customProperties.end()) seen = it->second;
    }
  } watch;
  watch.d = &a.d;
  a.svc->setListener(&watch);
  b.svc->joinRoom("r");
  step(0.5);
  ASSERT_TRUE(b.svc->inRoom());
  EXPECT_EQ(watch.seen, PropertyValue(true));
  EXPECT_EQ(b.svc->localMember()->customProperties.at("isRealPlayer"), PropertyValue(true));
  // In a room it is the local record's entry, published as before.
  b.svc->setLocalProperties({{"seat", 2}});
  // The local record changes at once, without a step; a's copy of it needs the two hops below.
  EXPECT_EQ(b.svc->localMember()->customProperties.at("seat"), PropertyValue(2));
  step(0.5);
  EXPECT_EQ(a.svc->members().back()->customProperties.at("seat"), PropertyValue(2));
}

TEST(RoomServiceFactoryTest, NothingConfiguredMeansOffline) {
  engine::Device d;
  auto s = RoomServiceFactory::of(d).create(d);
  Recorder rec;
  rec.d = &d;
  s->setListener(&rec);
  s->connect("v2.3", "x");
  EXPECT_FALSE(s->isConnected());
  // The failure comes from within connect() itself: the device is never stepped here.
  EXPECT_EQ(rec.seen.size(), 1u);
  EXPECT_EQ(rec.seen[0].second, "failed");
}

}  // namespace
}  // namespace zepo
