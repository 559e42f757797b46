// Honest online games on the hub, read back from what each member's table
// showed: each fixture is a seed and a latency at which one game met the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "match/online/MultiplayerManager.h"
#include "match/sim/OnlineRoom.h"
#include "online/HubRoomService.h"

namespace zepo {
namespace {

using sim::HumanPolicy;
using sim::OnlineMember;
using sim::OnlineRoom;

struct Fixture {
  int seats;
  uint64_t seed;
  HumanPolicy::Kind kind;
  double latency;
};

std::string describe(const Fixture& f) {
  return std::to_string(f.seats) + " members, seed " + std::to_string(f.seed) + ", latency " +
         std::to_string(f.latency);
}

// One game of `f` played to its end, as zepo-sim plays it.
struct Game {
  std::shared_ptr<RoomHub> hub;
  std::unique_ptr<OnlineRoom> room;
  std::FILE* events = nullptr;

  explicit Game(const Fixture& f, bool record = false) : hub(std::make_shared<RoomHub>(f.latency)) {
    if (record) events = std::tmpfile();
    auto h = hub;
    room = std::make_unique<OnlineRoom>(f.seats, [h](engine::Device& d) -> std::unique_ptr<RoomService> {
      return h->client(d);
    }, f.kind, f.seed, 1.0 / 60, events);
    // As zepo-sim seeks, so that its command for the seed shows the same game.
    const double stagger = 0.3 + 2 * f.latency;
    for (auto& m : room->members()) {
      m->d.screens().load(f.seats == 2 ? "GameScene_2P" : "GameScene");
      m->record.beginGame(0, m->d.time());
      for (int k = 0; k < static_cast<int>(stagger / room->frame() + 0.5); ++k) room->step();
      if (m == room->members().front())
        room->stepUntil([&] { return m->mm() && m->mm()->room().inRoom(); }, 30);
    }
  }
  ~Game() {
    room.reset();
    if (events) std::fclose(events);
  }
  bool play() { return room->stepUntil([&] { return room->everyGameOver(); }, 20000); }
  // The record's lines so far.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    std::fflush(events);
    std::rewind(events);
    char buf[8192];
    while (std::fgets(buf, sizeof buf, events)) out.emplace_back(buf);
    return out;
  }
};

bool startsWith(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// A turn as one member's table showed it: from its "turn" to the next.
struct ShownTurn {
  int player = 0;
  double begun = 0, next = -1;  // next: when the following turn began
  std::vector<std::pair<double, std::string>> events;
  int count(const std::string& prefix) const {
    int n = 0;
    for (auto& [t, e] : events) n += startsWith(e, prefix);
    return n;
  }
  double last(const std::string& prefix) const {
    double at = -1;
    for (auto& [t, e] : events)
      if (startsWith(e, prefix)) at = t;
    return at;
  }
};

std::vector<ShownTurn> turnsOf(const OnlineMember& m) {
  std::vector<ShownTurn> turns;
  for (auto& [t, e] : m.shown) {
    if (startsWith(e, "turn ")) {
      if (!turns.empty()) turns.back().next = t;
      turns.push_back({std::stoi(e.substr(5)), t, -1, {}});
    } else if (!turns.empty()) {
      turns.back().events.emplace_back(t, e);
    }
  }
  return turns;
}

// --- acknowledgements: a turn ended by a take waits for the drawer's own

// The drawer acknowledges its take 0.8 s after it (after the time-out's
// take too); that acknowledgement goes to the master and its decision comes
// back: two trips through the hub, four latencies. The turn cannot reach
// the drawer's table before that, however many takes the turn held.
struct TurnAfterATake : ::testing::TestWithParam<Fixture> {};

TEST_P(TurnAfterATake, WaitsForTheDrawersOwnAcknowledgement) {
  const Fixture f = GetParam();
  Game g(f);
  ASSERT_TRUE(g.play()) << describe(f);
  int takes = 0, twice = 0;
  for (auto& m : g.room->members()) {
    const int own = m->mm()->localNumber();
    for (const ShownTurn& t : turnsOf(*m)) {
      const std::string mine = std::to_string(own);
      if (t.player != own || t.next < 0 || t.count("land ") || t.count("catch ")) continue;
      const int draws = t.count("draw " + mine);
      if (draws == 0) continue;
      ++takes;
      twice += draws > 1;
      EXPECT_GE(t.next - t.last("draw " + mine), 0.8 + 4 * f.latency - 1e-6)
          << describe(f) << ": member " << own << "'s turn at " << t.begun << " with " << draws << " takes";
    }
  }
  EXPECT_GT(takes, 0) << describe(f);
  EXPECT_GT(twice, 0) << describe(f) << ": no turn with two takes";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TurnAfterATake,
                         ::testing::Values(Fixture{3, 1, HumanPolicy::Kind::Random, 0.1},
                                           Fixture{2, 1, HumanPolicy::Kind::Random, 0.05}));

// A member's acknowledgement counts once in a step, however often it comes:
// with three members, two from one and one from another leave the step open.
// Each is sent as soon as the step it acknowledges is there (a card laid, a
// card taken by the player on the move), before any real one.
TEST(Acknowledgements, ARepeatFromACountedMemberChangesNothing) {
  const Fixture f{3, 5, HumanPolicy::Kind::Idle, 0.05};
  Game g(f);
  OnlineRoom& r = *g.room;
  ASSERT_TRUE(r.stepUntil([&] {
    for (auto& m : r.members())
      if (m->digests.empty()) return false;
    return true;
  }, 30));
  MultiplayerManager& master = *r[0].mm();
  ASSERT_TRUE(master.room().isMasterClient());
  struct Case {
    const char* message;
    int32_t MultiplayerManager::*counter;
    bool laid;  // the step: a card laid, or a card taken
  };
  bool seen[2] = {false, false};  // a card's step, a take's step
  for (int turn = 0; turn < 30 && !(seen[0] && seen[1]); ++turn) {
    // The turn's own move (an idle player's time-out: a card or a take).
    const int serial = master.turnMoves().serial;
    ASSERT_TRUE(r.stepUntil([&] {
      const TurnMoves& t = master.turnMoves();
      return t.serial == serial && (t.laid || t.took);
    }, 30));
    const Case c = master.turnMoves().laid ? Case{"onAckTurnOver", &MultiplayerManager::mTurnOverAck, true}
                                           : Case{"onNewCardTakenACK", &MultiplayerManager::mNewCardAck, false};
    const int a = 2, b = 3;
    const size_t turns = r[0].digests.size();
    const room::Args args{a, 0};
    master.onMessage(c.message, args, a);
    master.onMessage(c.message, args, a);
    EXPECT_EQ(master.*c.counter, 1) << c.message;
    master.onMessage(c.message, {b, 0}, b);
    EXPECT_EQ(master.*c.counter, 2) << c.message;
    // Well before the real ones can have come back.
    r.stepUntil([] { return false; }, 0.2);
    EXPECT_EQ(r[0].digests.size(), turns) << c.message << ": the third is still to come";
    seen[c.laid ? 0 : 1] = true;
    r.stepUntil([&] { return master.turnMoves().serial != serial; }, 30);
  }
  EXPECT_TRUE(seen[0] && seen[1]);
}

// The master passes the turn 0.5 s after the last acknowledgement of a
// move. Every table, the mover's too, lands a number card when the room
// relays it; the acknowledgements reach the master two latencies later,
// and its decision reaches every table two more later.
TEST(TurnAfterAMove, ComesHalfASecondAfterTheLastAcknowledgement) {
  const Fixture f{3, 1, HumanPolicy::Kind::Random, 0.1};
  Game g(f);
  ASSERT_TRUE(g.play());
  int moves = 0;
  for (auto& m : g.room->members()) {
    const std::string mine = std::to_string(m->mm()->localNumber());
    for (const ShownTurn& t : turnsOf(*m)) {
      if (t.next < 0 || t.count("land " + mine + " 0") != 1 || t.count("catch ")) continue;
      ++moves;
      EXPECT_GE(t.next - t.last("land " + mine + " 0"), 0.5 + 4 * f.latency - 1e-6)
          << "member " << mine << "'s card in the turn at " << t.begun;
    }
  }
  EXPECT_GT(moves, 10);
}

// --- the ZEPO call

// Computer players press the call at once, within two latencies of the
// offer: nobody is caught, the master included.
TEST(ZepoCall, AMasterThatCallsQuicklyIsNotCaught) {
  const Fixture f{2, 1, HumanPolicy::Kind::Computer, 0.1};
  Game g(f);
  ASSERT_TRUE(g.play());
  ASSERT_TRUE(g.room->members().front()->mm()->room().isMasterClient());
  for (auto& m : g.room->members()) {
    // A member shows only its own player's offers; every call shows everywhere.
    int offers = 0, calls = 0, catches = 0;
    for (auto& [t, e] : m->shown) {
      offers += startsWith(e, "offer ");
      calls += startsWith(e, "call ");
      catches += startsWith(e, "catch ");
    }
    if (m->index == 0) {
      EXPECT_GT(offers, 0) << "the master was offered the call";
    }
    EXPECT_GE(calls, offers) << "member " << m->index;
    EXPECT_EQ(catches, 0) << "member " << m->index;
  }
}

// An offer made after a take is due 1 s after it; the time-out's move may
// come first. No offer may then show, and nobody is caught for one.
TEST(ZepoCall, IsOfferedOnlyWithTwoCardsInHand) {
  const Fixture f{2, 2035, HumanPolicy::Kind::Random, 0};
  Game g(f);
  ASSERT_TRUE(g.play());
  int offers = 0;
  for (auto& m : g.room->members())
    for (auto& [t, e] : m->shown)
      if (startsWith(e, "offer ")) {
        ++offers;
        EXPECT_TRUE(e.ends_with(" 2")) << "member " << m->index << " at " << t << ": " << e;
      }
  EXPECT_GT(offers, 0);
}

// --- the record

// Every member's record says every other seat is a network seat, the last
// member to join included.
TEST(OnlineRecord, ListsEveryOtherMemberAsANetworkSeat) {
  for (const Fixture& f : {Fixture{2, 1, HumanPolicy::Kind::Computer, 0.1},
                           Fixture{4, 1, HumanPolicy::Kind::Computer, 0.05},
                           Fixture{3, 2, HumanPolicy::Kind::Computer, 0}}) {
    Game g(f, true);
    ASSERT_TRUE(g.room->stepUntil([&] {
      for (auto& m : g.room->members())
        if (m->digests.empty()) return false;
      return true;
    }, 30)) << describe(f);
    int tables = 0;
    for (const std::string& l : g.lines()) {
      if (l.find("\"ev\":\"table\"") == std::string::npos) continue;
      ++tables;
      EXPECT_EQ(l.find("\"kind\":\"computer\""), std::string::npos) << describe(f) << ": " << l;
      int network = 0;
      for (size_t at = l.find("\"kind\":\"network\""); at != std::string::npos;
           at = l.find("\"kind\":\"network\"", at + 1))
        ++network;
      EXPECT_EQ(network, f.seats - 1) << describe(f) << ": " << l;
    }
    EXPECT_EQ(tables, f.seats) << describe(f);
  }
}

// --- the digest

// The game: at latency 0 a refill's message reached the members a
// frame apart, and a turn began while it still moved cards.
TEST(Digest, AgreesWhenATurnBeginsDuringARefill) {
  const Fixture f{2, 7, HumanPolicy::Kind::Random, 0};
  Game g(f);
  ASSERT_TRUE(g.play());
  EXPECT_GT(g.room->members().front()->digests.size(), 100u);
  EXPECT_EQ(g.room->digestMismatches(), 0);
}

// A refill the master sends reaches every member and moves a card a frame;
// at every frame of it each member's digest reads the table it will leave,
// so a turn beginning meanwhile writes the same digest on every member.
TEST(Digest, ReadsTheSameAtEveryFrameOfARefillOnEveryMember) {
  const Fixture f{2, 3, HumanPolicy::Kind::Idle, 0.05};
  Game g(f);
  OnlineRoom& r = *g.room;
  // Idle players: every turn runs out, and its automatic move lays or takes.
  ASSERT_TRUE(r.stepUntil([&] { return r[0].gs() && r[0].gs()->mDroppedCards.size() >= 6; }, 600));
  const size_t turns = r[0].digests.size();
  ASSERT_TRUE(r.stepUntil([&] { return r[0].digests.size() > turns && r[1].digests.size() > turns; }, 40));
  MultiplayerManager& master = *r[0].mm();
  ASSERT_TRUE(master.room().isMasterClient());
  const size_t pile = r[0].gs()->mDroppedCards.size();
  master.reloadDeck();
  // Each member's digest at every frame the refill is under way there.
  std::vector<std::vector<std::string>> during(2);
  ASSERT_TRUE(r.stepUntil([&] {
    bool done = true;
    for (size_t i = 0; i < 2; ++i) {
      const size_t left = r[i].gs()->mDroppedCards.size();
      if (left < pile && left > 2) during[i].push_back(r[i].gs()->tableDigest());
      done = done && left == 2;
    }
    return done;
  }, 2));
  const std::string settled = r[0].gs()->tableDigest();
  EXPECT_EQ(r[1].gs()->tableDigest(), settled);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GE(during[i].size(), pile - 4) << "member " << i;
    for (const std::string& d : during[i]) EXPECT_EQ(d, settled) << "member " << i;
  }
}

}  // namespace
}  // namespace zepo
