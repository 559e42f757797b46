// Refereed rooms through the in-process hub and its clients, on the
// simulated clock: whole games at several latencies, and a link cut and
// resumed in the middle of one.
#include <gtest/gtest.h>

#include "engine/HeadlessDriver.h"
#include "online/HubRoomService.h"
#include "online/RoomServiceFactory.h"
#include "online/room/MemberView.h"

namespace zepo {
namespace {

// One member: its room client, its view, and an honest player on it.
struct Player : RoomListener {
  // The device comes first because the driver is built on it and the view is fed its time.
  engine::Device d;
  engine::HeadlessDriver drv{d, 0.01};
  std::unique_ptr<RoomService> svc;
  room::MemberView view;
  std::vector<std::string> problems;
  // The view's seq at the last intent sent; act() uses it to answer a given state once.
  int32_t answered = -1;
  bool joined = false, marked = false;
  Player(std::shared_ptr<RoomHub>& hub, const std::string& name) : d({.seed = 1, .name = name}) {
    hub->installOn(d);
    svc = RoomServiceFactory::of(d).create(d);
    svc->setListener(this);
  }
  void onJoinedRoom() override { joined = true; }
  void onServiceError(const std::string& why) override { problems.push_back("error: " + why); }
  void onMessage(const std::string& name, const room::Args& args, int sender) override {
    // Only messages with sender 0 feed the view; whatever carries another member's number is
    // dropped here.
    if (sender != 0) return;
    // A message that the view does not take is no problem by itself; it is noted only when the
    // view also names a fault.
    if (!view.take(room::MessagePayload{name, args}, d.time()) && !view.fault.empty()) problems.push_back(view.fault);
  }
  void act() {
    // Waits 0.3 s into the turn, then answers once per seq. Without the last test it would send
    // again at every 0.01 s step until the outcome came back, some 400 times over a 4 s round trip
    // at 2 s a hop.
    if (!view.myTurn(d.time()) || d.time() < view.turnStart + 0.3 || answered == view.seq) return;
    if (auto a = view.nextIntent(d.time())) {
      answered = view.seq;
      svc->send(room::kIntent, *a, room::Target::Master);
    }
  }
};

struct Game {
  std::shared_ptr<RoomHub> hub;
  std::vector<std::unique_ptr<Player>> players;
  Game(int seats, double latency) {
    room::Limits l;
    // The referee needs both this limit on the hub and the room property set below by the creator.
    l.referee = true;
    hub = std::make_shared<RoomHub>(latency, l);
    for (int i = 0; i < seats; ++i) players.push_back(std::make_unique<Player>(hub, "p" + std::to_string(i)));
    for (auto& p : players) p->svc->connect("v", p->d.name());
    // One round trip plus 0.1 s of slack, which also gives the zero-latency game some frames to
    // run in.
    step(2 * latency + 0.1);
    room::RoomOptions o;
    o.maxPlayers = seats;
    o.properties = {{room::kAskReferee, room::kRefereeProtocol}};
    players[0]->svc->createRoom("r", o);
    step(2 * latency + 0.1);
    for (size_t i = 1; i < players.size(); ++i) players[i]->svc->joinRoom("r");
    step(2 * latency + 0.1);
  }
  // Dereferences what the hub returns, so it may be called only while room "r" exists and has a
  // referee.
  const room::Referee& ref() { return *hub->rooms().referee("v", "r"); }
  void step(double seconds) {
    const int n = static_cast<int>(seconds / 0.01 + 0.5);
    for (int i = 0; i < n; ++i)
      for (auto& p : players) {
        p->drv.step();
        // Acting right after its own driver's step lets a player respond to what that step
        // delivered.
        p->act();
      }
  }
  bool done() {
    for (auto& p : players)
      if (!p->view.over && !p->view.ended) return false;
    return true;
  }
  // The limit is in simulated seconds. Reaching it returns quietly, so callers check done()
  // afterwards.
  void playOut(double limit = 1800) {
    for (double t = 0; t < limit && !done(); t += 0.1) step(0.1);
  }
};

TEST(RefereedHub, WholeGamesAtEveryLatencyEndWithEveryViewSound) {
  for (double latency : {0.0, 0.2, 2.0}) {
    for (int seats : {2, 4}) {
      SCOPED_TRACE(std::to_string(seats) + " seats at " + std::to_string(latency) + " s");
      Game g(seats, latency);
      g.playOut();
      ASSERT_TRUE(g.done());
      EXPECT_TRUE(g.ref().state().over);
      EXPECT_GT(g.ref().turnNumber(), 4);
      // At 2 s a hop an honest move may come after its turn ran out.
      if (latency < 1) {
        EXPECT_EQ(g.ref().refusals(), 0u);
      }
      for (auto& p : g.players) {
        EXPECT_TRUE(p->joined);
        EXPECT_EQ(p->problems, std::vector<std::string>{});
        // At the end the hand a player held must match the one revealed for its seat; both are
        // sorted because only the cards matter, not their order.
        auto mine = p->view.hand, shown = p->view.revealed[p->view.me];
        std::sort(mine.begin(), mine.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(mine, shown);
        EXPECT_EQ(p->view.winOrder, g.players[0]->view.winOrder);
      }
    }
  }
}

TEST(RefereedHub, ALinkCutMidGameResumesAndTheMemberSeesItsOwnTable) {
  Game g(3, 0.05);
  g.step(10);
  ASSERT_TRUE(g.ref().playing());
  auto* hub = dynamic_cast<HubRoomService*>(g.players[1]->svc.get());
  ASSERT_NE(hub, nullptr);
  hub->cutLink(20);  // its turns run out on the server meanwhile
  // Twice the length of the cut, so about 20 s remain for the link to resume and the game to go
  // on.
  g.step(40);
  g.players[1]->svc->send(room::kIntent, {static_cast<int32_t>(room::Intent::View)}, room::Target::Master);
  g.step(1);
  // Compared once the member has every outcome the server has sent.
  for (int i = 0; i < 500 && g.players[1]->view.seq != g.ref().outcomes(); ++i) g.step(0.01);
  // Play continues during the wait and an outcome needs a 0.05 s hop to arrive, so the counts can
  // differ for a few frames at a time. Comparing hands at such a moment would fail for no reason.
  ASSERT_EQ(g.players[1]->view.seq, g.ref().outcomes());
  const auto& s = g.ref().state();
  std::vector<int32_t> server;
  // Seat 1 is players[1]: player 0 made the room and this one was the first to ask to join it.
  for (auto& c : s.seats[1].hand) server.push_back(c.id);
  auto mine = g.players[1]->view.hand;
  std::sort(server.begin(), server.end());
  std::sort(mine.begin(), mine.end());
  EXPECT_EQ(mine, server);
  g.playOut();
  EXPECT_TRUE(g.done());
  for (auto& p : g.players) EXPECT_EQ(p->problems, std::vector<std::string>{});
}

}  // namespace
}  // namespace zepo
