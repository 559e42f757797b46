// The member's side of a refereed room: its own move shown before the
// server answers and put back when refused, what does not fit, and whole
// games on the hub played through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>

#include "engine/HeadlessDriver.h"
#include "match/online/RefereedTable.h"
#include "match/online/MultiplayerManager.h"
#include "match/sim/OnlineRoom.h"
#include "online/HubRoomService.h"
#include "online/RoomServiceFactory.h"
#include "online/room/Referee.h"
#include "online/room/Rooms.h"
#include "table/Rules.h"

namespace zepo {
namespace {

using room::Intent;

// Two members at a referee with a known deck, on a clock the test moves;
// what the server sends reaches the tables at once (member 0: the watchers).
struct Pair {
  unsigned seed;
  room::Referee ref{[this] {
    std::vector<int> order(54);
    std::iota(order.begin(), order.end(), 0);
    std::mt19937 rng(seed);
    std::shuffle(order.begin(), order.end(), rng);
    return order;
  }};
  std::vector<room::Args> sent[2];
  RefereedTable tables[2] = {RefereedTable([this](const room::Args& a) { sent[0].push_back(a); }),
                             RefereedTable([this](const room::Args& a) { sent[1].push_back(a); })};
  double now = 0;
  void deliver(room::RefereeOut& out) {
    for (auto& m : out)
      for (int i = 0; i < 2; ++i)
        if (m.member == i + 1) tables[i].take(m.payload->name, m.payload->args, now);
    out.clear();
  }
  explicit Pair(unsigned s = 1) : seed(s) {
    room::RefereeOut out;
    ref.start({1, 2}, now, out);
    deliver(out);
  }
  // Moves the clock to the start of the turn on the move.
  void toTurnStart() {
    now = std::max(now, ref.turnStart() + 0.01);
    room::RefereeOut out;
    ref.tick(now, out);
    deliver(out);
  }
  // Member `i`'s intents so far reach the server at `at`.
  void forward(int i, double at) {
    room::RefereeOut out;
    for (auto& a : sent[i]) ref.intent(i + 1, a, at, out);
    sent[i].clear();
    deliver(out);
  }
  RefereedTable& onMove() { return tables[ref.state().turn]; }
  int onMoveIndex() const { return ref.state().turn; }
  int32_t playable(const RefereedTable& t) const {
    for (int32_t id : t.hand())
      if (table::isPlayable(table::cardOf(id), t.view().rank, static_cast<CARD_COLORS>(t.view().colour))) return id;
    return -1;
  }
};

// A deal whose first player holds a card it may lay, at the start of its turn.
std::unique_ptr<Pair> withPlayableOpening() {
  for (unsigned s = 1;; ++s) {
    auto p = std::make_unique<Pair>(s);
    p->toTurnStart();
    if (p->playable(p->onMove()) >= 0) return p;
  }
}

TEST(RefereedTable, OwnCardMovesAtTheTapAndTheServersAnswerDoesNotMoveItAgain) {
  auto pp = withPlayableOpening();
  Pair& p = *pp;
  RefereedTable& t = p.onMove();
  const int i = p.onMoveIndex();
  ASSERT_EQ(t.takeSteps().front().kind, table::EventKind::Dealt);
  int32_t card = p.playable(t);
  const size_t before = t.hand().size();
  ASSERT_TRUE(t.lay(card, p.now));
  EXPECT_EQ(t.hand().size(), before - 1);
  EXPECT_EQ(t.top(), card);
  const auto shown = t.hand();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), card), 0);
  // A second tap while the first is unanswered is not sent.
  EXPECT_FALSE(t.lay(p.playable(t), p.now));
  ASSERT_EQ(p.sent[i].size(), 1u);
  p.forward(i, p.now + 0.05);
  EXPECT_FALSE(t.pendingLay());
  EXPECT_EQ(t.top(), card);
  EXPECT_EQ(t.hand().size(), before - 1);
  bool laid = false;
  for (auto& s : t.takeSteps()) {
    if (s.kind == table::EventKind::Laid) {
      laid = true;
      EXPECT_TRUE(s.shown);
      EXPECT_EQ(s.card, card);
    }
  }
  EXPECT_TRUE(laid);
  // The other table flies it.
  for (auto& s : p.tables[1 - i].takeSteps()) {
    if (s.kind == table::EventKind::Laid) {
      EXPECT_FALSE(s.shown);
    }
  }
  EXPECT_TRUE(t.notice().empty());
}

TEST(RefereedTable, ARefusedCardGoesBackWithANotice) {
  auto pp = withPlayableOpening();
  Pair& p = *pp;
  RefereedTable& t = p.onMove();
  const int i = p.onMoveIndex();
  const auto hand = t.hand();
  const int32_t top = t.top();
  const int32_t card = p.playable(t);
  ASSERT_TRUE(t.lay(card, p.now));
  ASSERT_NE(t.hand(), hand);
  // It reaches the server for another turn's number: refused, and nothing moves.
  p.sent[i].back() = t.view().intent(static_cast<int32_t>(Intent::Lay), card);
  std::get<int32_t>(p.sent[i].back()[2]) += 7;
  p.forward(i, p.now + 0.05);
  EXPECT_EQ(p.ref.refusals(), 1u);
  EXPECT_FALSE(t.pendingLay());
  EXPECT_EQ(t.hand(), hand);
  EXPECT_EQ(t.top(), top);
  EXPECT_EQ(t.notice(), RefereedTable::kRefusedNotice);
  ASSERT_EQ(t.refusals().size(), 1u);
  // The next move clears the notice and is taken.
  ASSERT_TRUE(t.lay(card, p.now));
  EXPECT_TRUE(t.notice().empty());
  p.forward(i, p.now + 0.05);
  EXPECT_EQ(p.ref.refusals(), 1u);
  EXPECT_EQ(t.top(), card);
}

TEST(RefereedTable, MovesNotAllowedByWhatTheMemberKnowsAreNotSent) {
  Pair p;
  p.toTurnStart();
  const int i = p.onMoveIndex();
  RefereedTable& mover = p.tables[i];
  RefereedTable& other = p.tables[1 - i];
  int32_t unplayable = -1, notMine = -1;
  for (int32_t id : mover.hand())
    if (!table::isPlayable(table::cardOf(id), mover.view().rank, static_cast<CARD_COLORS>(mover.view().colour)))
      unplayable = id;
  const auto hand = mover.hand();
  for (int32_t id = 0; id < 54; ++id)
    if (std::count(hand.begin(), hand.end(), id) == 0 && id != mover.top()) notMine = id;
  struct Case {
    const char* what;
    std::function<bool()> move;
  } cases[] = {
      {"a card not in hand", [&] { return mover.lay(notMine, p.now); }},
      {"an unplayable card", [&] { return unplayable >= 0 && mover.lay(unplayable, p.now); }},
      {"a colour with no wild", [&] { return mover.chooseColour(COLOR_RED, p.now); }},
      {"a pass before a take", [&] { return mover.pass(p.now); }},
      {"a call with seven cards", [&] { return mover.callZepo(p.now); }},
      {"another again before the end", [&] { return mover.playAgain(); }},
      {"a lay out of turn", [&] { return other.lay(other.hand().front(), p.now); }},
      {"a take out of turn", [&] { return other.draw(p.now); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.move());
  }
  EXPECT_TRUE(p.sent[0].empty());
  EXPECT_TRUE(p.sent[1].empty());
  // A take, then a second one, then the pass.
  EXPECT_TRUE(mover.draw(p.now));
  p.forward(i, p.now + 0.05);
  EXPECT_FALSE(mover.draw(p.now));
  EXPECT_TRUE(mover.pass(p.now));
  p.forward(i, p.now + 0.05);
  EXPECT_EQ(p.ref.refusals(), 0u);
}

TEST(RefereedTable, WhatDoesNotFitOrIsMissingAsksForTheWholeViewOnce) {
  Pair p;
  RefereedTable& t = p.tables[0];
  const auto hand = t.hand();
  const int32_t seq = t.view().seq;
  struct Case {
    const char* what;
    room::Args args;
  } cases[] = {
      {"no number", {}},
      {"an old number", {seq, 1, std::vector<int32_t>{}, std::vector<int32_t>{}}},
      {"events not six apiece", {seq + 1, 1, std::vector<int32_t>{3, 2, 1}, std::vector<int32_t>{}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t problems = t.problems().size();
    EXPECT_FALSE(t.take(room::kEvents, c.args, p.now));
    EXPECT_EQ(t.problems().size(), problems + 1);
    EXPECT_EQ(t.hand(), hand);
  }
  ASSERT_EQ(p.sent[0].size(), 1u);
  EXPECT_EQ(std::get<int32_t>(p.sent[0][0][0]), static_cast<int32_t>(Intent::View));
  p.forward(0, p.now);
  EXPECT_EQ(t.hand(), hand);
  // A gap: taken, and the view asked for again, since something was lost.
  const int32_t now = t.view().seq;
  EXPECT_TRUE(t.take(room::kEvents, {now + 2, t.view().turnNo, std::vector<int32_t>{}, std::vector<int32_t>{}}, p.now));
  ASSERT_EQ(p.sent[0].size(), 1u);
  EXPECT_EQ(t.viewsAsked(), 2);
  // Messages of no referee's are left to others.
  EXPECT_FALSE(t.take("onReceivedChatMessge", {std::string("hi")}, p.now));
  EXPECT_EQ(t.viewsAsked(), 2);
}

// A member of a hub room playing through its refereed table, honestly, at
// a player's pace (0.3 s after its turn begins).
struct Member : RoomListener {
  engine::Device d;
  engine::HeadlessDriver drv{d, 1.0 / 60};
  std::unique_ptr<RoomService> svc;
  RefereedTable table{[this](const room::Args& a) { svc->send(room::kIntent, a, room::Target::Master); }};
  std::vector<std::string> errors;
  // Frames from our tap to the table's move, and to the server's Laid.
  std::vector<int> tapToShown, tapToAnswer;
  int64_t frame = 0, tappedAt = -1;
  int32_t answered = -1;
  Member(std::shared_ptr<RoomHub>& hub, const std::string& name) : d({.seed = 1, .name = name}) {
    hub->installOn(d);
    svc = RoomServiceFactory::of(d).create(d);
    svc->setListener(this);
  }
  void onServiceError(const std::string& why) override { errors.push_back(why); }
  void onMessage(const std::string& name, const room::Args& args, int sender) override {
    if (sender == 0) table.take(name, args, d.time());
  }
  void stepFrame() {
    drv.step();
    ++frame;
    for (auto& s : table.takeSteps())
      if (s.kind == table::EventKind::Laid && s.shown && tappedAt >= 0) {
        tapToAnswer.push_back(static_cast<int>(frame - tappedAt));
        tappedAt = -1;
      }
    const auto& v = table.view();
    if (!v.myTurn(d.time()) || d.time() < v.turnStart + 0.3 || answered == v.seq) return;
    auto next = v.nextIntent(d.time());
    if (!next) return;
    answered = v.seq;
    const int32_t kind = std::get<int32_t>((*next)[0]), value = std::get<int32_t>((*next)[1]);
    const bool ok = table.play(*next, d.time());
    if (ok && kind == static_cast<int32_t>(Intent::Lay)) {
      tapToShown.push_back(table.top() == value && table.pendingLay() ? 0 : -1);
      tappedAt = frame;
    }
    if (!ok) errors.push_back("the table would not make the honest move " + std::to_string(kind));
  }
};

struct HubGame {
  std::shared_ptr<RoomHub> hub;
  std::vector<std::unique_ptr<Member>> members;
  HubGame(int seats, double latency) {
    room::Limits l;
    l.referee = true;
    hub = std::make_shared<RoomHub>(latency, l);
    for (int i = 0; i < seats; ++i) members.push_back(std::make_unique<Member>(hub, "m" + std::to_string(i)));
    for (auto& m : members) m->svc->connect("v", m->d.name());
    step(2 * latency + 0.1);
    for (auto& m : members) EXPECT_TRUE(m->svc->serverReferees());
    room::RoomOptions o;
    o.maxPlayers = seats;
    o.properties = {{room::kAskReferee, room::kRefereeProtocol}};
    members[0]->svc->createRoom("r", o);
    step(2 * latency + 0.1);
    for (size_t i = 1; i < members.size(); ++i) members[i]->svc->joinRoom("r");
    step(2 * latency + 0.1);
  }
  void step(double seconds) {
    for (int n = static_cast<int>(seconds * 60 + 0.5); n > 0; --n)
      for (auto& m : members) m->stepFrame();
  }
  bool done() const {
    return std::all_of(members.begin(), members.end(), [](auto& m) { return m->table.view().over; });
  }
};

TEST(RefereedTable, WholeHubGamesEndWithEveryTableAgreeing) {
  for (double latency : {0.0, 0.2}) {
    for (int seats : {2, 4}) {
      SCOPED_TRACE(std::to_string(seats) + " seats at " + std::to_string(latency) + " s");
      HubGame g(seats, latency);
      for (double t = 0; t < 1800 && !g.done(); t += 1) g.step(1);
      ASSERT_TRUE(g.done());
      EXPECT_GT(g.members[0]->table.view().turnNo, 4);
      const auto& order = g.members[0]->table.view().winOrder;
      EXPECT_EQ(order.size(), static_cast<size_t>(seats));
      for (auto& m : g.members) {
        const auto& v = m->table.view();
        EXPECT_EQ(m->errors, std::vector<std::string>{});
        EXPECT_EQ(m->table.problems(), std::vector<std::string>{});
        EXPECT_EQ(m->table.refusals(), std::vector<std::string>{});
        EXPECT_EQ(v.winOrder, order);
        EXPECT_FALSE(m->table.pendingLay());
        // Every card of ours moved in the frame of the tap and was answered.
        EXPECT_FALSE(m->tapToShown.empty());
        for (int f : m->tapToShown) EXPECT_EQ(f, 0);
        EXPECT_EQ(m->tapToAnswer.size(), m->tapToShown.size());
        auto mine = m->table.hand(), shown = v.revealed.at(v.me);
        std::sort(mine.begin(), mine.end());
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(mine, shown);
        // What both may see agrees: the pile's top and every hand's size.
        const auto& v0 = g.members[0]->table.view();
        EXPECT_EQ(v.top, v0.top);
        EXPECT_EQ(v.handSize, v0.handSize);
      }
    }
  }
}

// The figure for the report: frames at 60 fps from the tap to the move on
// our table, and to the server's word on it. Printed, never asserted.
TEST(RefereedTable, TapToMotionFrames) {
  for (double latency : {0.05, 0.2}) {
    HubGame g(2, latency);
    for (double t = 0; t < 1800 && !g.done(); t += 1) g.step(1);
    std::vector<int> shown, answer;
    for (auto& m : g.members) {
      shown.insert(shown.end(), m->tapToShown.begin(), m->tapToShown.end());
      answer.insert(answer.end(), m->tapToAnswer.begin(), m->tapToAnswer.end());
    }
    ASSERT_FALSE(answer.empty());
    std::sort(answer.begin(), answer.end());
    std::printf("latency %.2f s: %zu own cards, motion after %d frames (max), server's answer after %d..%d frames\n",
                latency, shown.size(), *std::max_element(shown.begin(), shown.end()), answer.front(), answer.back());
  }
}

}  // namespace
}  // namespace zepo

namespace zepo {
namespace {

// The game as it plays today asks for no refereed room, so on a server that
// referees its rooms relay and the peer protocol plays them, random rooms
// and private ones alike; and likewise on a server that only relays.
TEST(PeerProtocol, PlaysWholeGamesOnAServerThatRefereesAndOnARelay) {
  for (bool referee : {true, false}) {
    for (bool privateRoom : {false, true}) {
      SCOPED_TRACE(std::string(referee ? "refereeing" : "relaying") + (privateRoom ? ", private room" : ", random room"));
      room::Limits l;
      l.referee = referee;
      auto hub = std::make_shared<RoomHub>(0.05, l);
      sim::OnlineRoom room(
          2, [hub](engine::Device& d) -> std::unique_ptr<RoomService> { return hub->client(d); },
          sim::HumanPolicy::Kind::Computer, 5);
      if (privateRoom) {
        ASSERT_TRUE(room.seekPrivate());
      } else {
        room.seek(0.3 + 6 * hub->latency());
      }
      ASSERT_TRUE(room.stepUntil([&] { return room.everyGameStarted(); }, 30));
      ASSERT_TRUE(room.stepUntil([&] { return room.everyGameOver(); }, 2000));
      // Every table shows its result a moment after it sees the end.
      room.stepUntil([&] { return !room[0].order.empty() && !room[1].order.empty(); }, 10);
      for (auto& m : room.members()) {
        EXPECT_EQ(m->mm()->room().serverReferees(), referee);
        EXPECT_FALSE(m->order.empty());
        EXPECT_EQ(m->order, room[0].order);
        // Moves were relayed: each table showed the other's cards land.
        const int other = room[0].mm()->localNumber() == m->mm()->localNumber() ? room[1].mm()->localNumber()
                                                                                 : room[0].mm()->localNumber();
        EXPECT_TRUE(std::any_of(m->shown.begin(), m->shown.end(), [&](const auto& e) {
          return e.second.rfind("land " + std::to_string(other) + " ", 0) == 0;
        }));
      }
      EXPECT_EQ(room.digestMismatches(), 0);
    }
  }
}

}  // namespace
}  // namespace zepo
