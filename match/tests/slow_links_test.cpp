// Whole online games on the hub over slow links and dropped ones, seated
// exactly as zepo-sim seats them, so that a seed here is the simulator's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/TableObserver.h"
#include "match/sim/OnlineRoom.h"
#include "match/online/MultiplayerManager.h"
#include "online/HubRoomService.h"
#include "online/room/Protocol.h"
#include "ui/ScreenNames.h"

namespace zepo {
namespace {

using sim::HumanPolicy;
using sim::OnlineRoom;

struct SlowLinks : ::testing::Test {
  std::shared_ptr<RoomHub> hub;
  std::unique_ptr<OnlineRoom> room;
  double gameStart = 0;
  // The match's messages in the room's order, with when they were sent.
  struct Sent {
    double at;
    std::string name;
    room::Args args;
    int senderTurn = -1;
    int player() const { return MultiplayerManager::intArg(args, 0).value_or(-1); }
  };
  std::vector<Sent> sent;
  std::map<room::ClientId, int> numberOf;
  int cutMember = -1;

  // The simulator's first game of `seed`: the members load one after
  // another, the first waits for its room, then the game starts.
  std::vector<std::unique_ptr<TableObserver>> watches;
  OnlineRoom& play(int seats, HumanPolicy::Kind kind, uint64_t seed, double latency,
                   const std::function<void(OnlineRoom&)>& watch = {}) {
    hub = std::make_shared<RoomHub>(latency);
    // Every link is equally slow, so the room relays in sending order.
    hub->loseRequest = [this](room::ClientId id, const room::Request& q) {
      auto* m = std::get_if<room::SendMessage>(&q);
      if (!m) return false;
      Sent s{(*room)[0].d.time(), m->name, m->args};
      // Each member sends its own profile first; a link that came back is the cut one's.
      if (s.name == "onProfileInfoUpdate") numberOf[id] = s.player();
      const int from = numberOf.count(id) ? numberOf[id] : cutMember;
      // An acknowledgement: the turn its sender's table was showing when it went.
      if (s.name == "onAckTurnOver" || s.name == "onNewCardTakenACK")
        for (auto& x : room->members())
          if (x->mm() && x->mm()->localNumber() == from) s.senderTurn = x->mm()->turnMoves().serial;
      sent.push_back(std::move(s));
      return false;
    };
    auto h = hub;
    room = std::make_unique<OnlineRoom>(
        seats, [h](engine::Device& d) -> std::unique_ptr<RoomService> { return h->client(d); }, kind, seed);
    OnlineRoom& r = *room;
    for (auto& m : r.members()) m->d.log().setCapacity(50000);
    if (watch) watch(r);
    const double stagger = 0.3 + 2 * latency;
    for (auto& m : r.members()) {
      loadScreen(m->d, tableScreen(seats));
      m->record.beginGame(0, m->d.time());
      for (int k = 0; k < static_cast<int>(stagger / r.frame() + 0.5); ++k) r.step();
      for (double t = 0; m == r.members().front() && t < 30 && !(m->mm() && m->mm()->room().inRoom());
           t += r.frame())
        r.step();
    }
    const double start = r[0].d.time();
    while (!r.everyGameStarted() && r[0].d.time() - start < 30) r.step();
    EXPECT_TRUE(r.everyGameStarted());
    gameStart = r[0].d.time();
    return r;
  }
  // Steps to `at` game seconds, then cuts the link of member `number`.
  size_t dropAt(int number, double at, double seconds) {
    OnlineRoom& r = *room;
    EXPECT_TRUE(r.stepUntil([&] { return r[0].d.time() - gameStart >= at; }, at + 1));
    size_t i = 0;
    for (auto& m : r.members())
      if (m->mm() && m->mm()->localNumber() == number) i = static_cast<size_t>(m->index);
    auto* link = dynamic_cast<HubRoomService*>(&r[i].mm()->room());
    EXPECT_NE(link, nullptr);
    cutMember = number;
    if (link) link->cutLink(seconds);
    return i;
  }
  // The last lines of every member's log, for a game that went wrong.
  std::string logTails(size_t n = 30) const {
    std::string out;
    for (auto& m : room->members()) {
      out += "--- member index " + std::to_string(m->index) + "\n";
      const auto& lines = m->d.log().lines();
      for (size_t k = lines.size() > n ? lines.size() - n : 0; k < lines.size(); ++k) out += lines[k] + "\n";
    }
    return out;
  }
};

// At 1 s a hop a member's own take late in its turn reaches the room before
// the master's move for that turn, sent before the master could see the
// take. The take came first: every table refuses the master's move.
TEST_F(SlowLinks, AMemberTakeThatReachedTheRoomFirstWinsOverTheMastersMove) {
  const double latency = 1.0;
  OnlineRoom& r = play(2, HumanPolicy::Kind::Random, 45, latency);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 21600));
  // Turns whose first master's move followed a take of the member, unseen
  // by the master when it sent it, and nothing else of the member's.
  int conflicts = 0;
  int onMove = -1;
  bool playedFor = false;
  std::vector<double> takes;  // the member's takes in this turn; empty once it did more
  bool more = false;
  for (const Sent& m : sent) {
    if (m.name == "setNextPlayerTurn") {
      onMove = m.player();
      playedFor = more = false;
      takes.clear();
    } else if (m.player() == onMove && m.name == "onAddNewCardToPlayer") {
      takes.push_back(m.at);
    } else if (m.player() == onMove && (m.name == "onCardDroppedByOtherPlayer" || m.name == "onNewCardTakenACK" ||
                                        m.name == "onAckTurnOver")) {
      more = true;
    } else if (m.name == "onTurnPlayedFor" && m.player() == onMove && !playedFor) {
      playedFor = true;
      if (!more && !takes.empty() && m.at - takes.back() < 2 * latency + 0.1) ++conflicts;
    }
  }
  ASSERT_GT(conflicts, 0) << "the game has no such turn";
  for (auto& m : r.members()) {
    SCOPED_TRACE(m->index);
    EXPECT_GE(static_cast<int>(m->d.log().count("reached the room first")), conflicts);
  }
  EXPECT_EQ(r.digestMismatches(), 0);
}

// Member 2's link drops during the first turns: on the resume its table
// shows what came meanwhile and acknowledges each step as it shows it, by
// then long after the room moved on. Those acknowledgements count nowhere.
TEST_F(SlowLinks, AnAcknowledgementForAnEarlierTurnCountsInNoLaterOne) {
  OnlineRoom& r = play(4, HumanPolicy::Kind::Computer, 105798, 0);
  dropAt(2, 3.45, 15);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 3600));
  int turn = 0, late = 0;
  for (const Sent& m : sent) {
    if (m.name == "setCardIndices") turn = 0;
    if (m.name == "setNextPlayerTurn") ++turn;
    if (m.senderTurn >= 0 && m.senderTurn != turn) ++late;
  }
  ASSERT_GT(late, 0) << "no acknowledgement came late";
  for (auto& m : r.members()) {
    SCOPED_TRACE(m->index);
    EXPECT_GE(static_cast<int>(m->d.log().count(": for another turn")), late);
  }
  EXPECT_EQ(r.digestMismatches(), 0);
}

// Passes everything on to the member's record, and notes the plays, landings
// and draws its table showed, in order.
struct PlaysAndDraws : TableObserver {
  explicit PlaysAndDraws(TableObserver* n) : next(n) {}
  TableObserver* next;
  std::vector<std::string> seen;
  void onTable(const PlayerList& p) override { next->onTable(p); }
  void onOrder(const std::vector<int>& i) override { next->onOrder(i); }
  void onDeal(int s, const Card& c) override { next->onDeal(s, c); }
  void onOpen(const Card& c) override { next->onOpen(c); }
  void onTurn(int s, const Player& p) override { next->onTurn(s, p); }
  void onPlay(int s, const Card& c) override {
    seen.push_back("play " + std::to_string(s) + " " + std::to_string(static_cast<int>(c.ACTION)));
    next->onPlay(s, c);
  }
  void onLand(int s, const Card& c) override {
    seen.push_back("land " + std::to_string(s));
    next->onLand(s, c);
  }
  void onColor(int c) override { next->onColor(c); }
  void onDraw(int s, const Card& c) override {
    seen.push_back("draw " + std::to_string(s));
    next->onDraw(s, c);
  }
  void onRefill(int m) override { next->onRefill(m); }
  void onDirection(int d) override { next->onDirection(d); }
  void onTimeout(int s) override { next->onTimeout(s); }
  void onZepoOffer(int s) override { next->onZepoOffer(s); }
  void onZepoCall(int s) override { next->onZepoCall(s); }
  void onZepoWithdraw(int s) override { next->onZepoWithdraw(s); }
  void onCatch(int s) override { next->onCatch(s); }
  void onGameOver(const std::vector<int>& o, const std::vector<int>& c) override { next->onGameOver(o, c); }
};

// Back from a drop, a member's own +4 and its colour (a time-out's move)
// come back from the room in one moment. Its table lands the card before it
// deals the penalty, as every other table does.
TEST_F(SlowLinks, APlusFourWhoseColourCameWithItLandsBeforeItsPenalty) {
  OnlineRoom& r = play(2, HumanPolicy::Kind::Idle, 11, 0.05, [this](OnlineRoom& room) {
    for (auto& m : room.members()) {
      watches.push_back(std::make_unique<PlaysAndDraws>(m.get()));
      m->d.context<TableObserverHook>().observer = watches.back().get();
    }
  });
  ASSERT_TRUE(r.stepUntil([&] { return r[1].gs() && r[1].gs()->mCurPlayerIndex == 0; }, 60));
  GameScene& gs = *r[1].gs();
  Player& me = *gs.mPlayers[0];
  // A +4 in its hand: taken from the draw pile when it holds none.
  Card* plusFour = nullptr;
  for (Card* c : me.mCards)
    if (c->ACTION == ACTION_CARDS::PlusFour) plusFour = c;
  for (auto it = gs.mCards.begin(); !plusFour && it != gs.mCards.end(); ++it)
    if ((*it)->ACTION == ACTION_CARDS::PlusFour) {
      plusFour = *it;
      gs.mCards.erase(it);
      me.mCards.push_back(plusFour);
    }
  ASSERT_NE(plusFour, nullptr);
  MultiplayerManager& mm = *r[1].mm();
  const int n = mm.localNumber();
  auto& seen = static_cast<PlaysAndDraws&>(*watches[1]).seen;
  seen.clear();
  mm.onMessage("onCardDroppedByOtherPlayer",
               {n, static_cast<int32_t>(plusFour->COLOR), plusFour->RANK, static_cast<int32_t>(plusFour->ACTION),
                plusFour->SCORE},
               n);
  mm.onMessage("onColorChangedByPlayer", {int32_t{2}}, n);
  r.stepUntil([&] { return std::count(seen.begin(), seen.end(), "draw 1") >= 4; }, 5);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), "play 0 2");
  ASSERT_GE(seen.size(), 6u) << "the card, its landing and four cards dealt";
  EXPECT_EQ(seen[1], "land 0") << "the card lands before the penalty";
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "draw 1"), 4);
  EXPECT_EQ(gs.DROPPED_CARD_COLOR, 2);
}

// Member 3's link stays down past its seat hold while the master plays its
// turns: once a table has it as gone, nothing more is played for it there.
TEST_F(SlowLinks, NoMoveIsPlayedForAMemberAfterItLeft) {
  OnlineRoom& r = play(3, HumanPolicy::Kind::Computer, 213515, 0.5);
  const size_t gone = dropAt(3, 4.44, 35);
  std::vector<double> leftAt(3, -1);
  auto stayersSawIt = [&] {
    bool all = true;
    for (size_t i = 0; i < 3; ++i) {
      if (i == gone) continue;
      Player* p = r[i].gs()->playerById(3);
      if (leftAt[i] < 0 && p && !p->mIsActive) leftAt[i] = r[i].d.time();
      all = all && leftAt[i] >= 0;
    }
    return all;
  };
  ASSERT_TRUE(r.stepUntil(stayersSawIt, 120)) << "the hold never ran out";
  r.stepUntil([] { return false; }, 20);
  for (size_t i = 0; i < 3; ++i) {
    if (i == gone) continue;
    SCOPED_TRACE(i);
    for (const auto& [t, what] : r[i].shown)
      if (t > leftAt[i]) {
        EXPECT_NE(what.rfind("land 3", 0), 0u) << "at " << t << ", gone at " << leftAt[i];
        EXPECT_NE(what.rfind("draw 3", 0), 0u) << "at " << t << ", gone at " << leftAt[i];
        EXPECT_NE(what, "turn 3") << "at " << t;
      }
  }
}

// The opponent's link stays down past its seat hold: the room says it left,
// and the one who stays wins at once instead of facing an empty seat.
TEST_F(SlowLinks, AGameOfTwoWhoseOtherMemberLeftEndsWithTheStayerFirst) {
  OnlineRoom& r = play(2, HumanPolicy::Kind::Computer, 1035, 0);
  const size_t gone = dropAt(2, 6.44, 35);
  const size_t stays = 1 - gone;
  ASSERT_TRUE(r.stepUntil([&] { return r[stays].gs()->mIsGameOver; }, 900)) << "the game never ended";
  EXPECT_TRUE(r[stays].d.log().contains("member left")) << "the hold ran out";
  const int stayer = r[stays].mm()->localNumber();
  ASSERT_EQ(r[stays].winOrder.size(), 2u);
  EXPECT_EQ(r[stays].winOrder[0], stayer);
  EXPECT_EQ(r[stays].winOrder[1], 2);
  EXPECT_TRUE(r[stays].gs()->mResultScreen->activeSelf());
}

// Every other link of a larger table stays down past its seat hold: the one
// who stays is shown that all have left and wins once the notice has been
// read, without anyone pressing "End game".
TEST_F(SlowLinks, ALargerTableWhoseOthersAllLeftEndsWithTheStayerFirst) {
  for (int seats : {3, 4}) {
    SCOPED_TRACE(std::to_string(seats) + " seats");
    OnlineRoom& r = play(seats, HumanPolicy::Kind::Computer, 1035, 0);
    size_t stays = 0;
    for (auto& m : r.members())
      if (m->mm()->localNumber() == 1) stays = static_cast<size_t>(m->index);
    for (int n = 2; n <= seats; ++n) dropAt(n, 6.44, 35);
    ASSERT_TRUE(r.stepUntil([&] { return r[stays].gs()->mIsGameOver; }, 120)) << "the game never ended";
    EXPECT_EQ(r[stays].playerLeftMessage(), "Oops! All players have left the game!!");
    ASSERT_EQ(r[stays].winOrder.size(), static_cast<size_t>(seats));
    EXPECT_EQ(r[stays].winOrder[0], 1);
    EXPECT_TRUE(r[stays].gs()->mResultScreen->activeSelf());
    EXPECT_TRUE(r.everyGameEnded());
  }
}

// The master (member 1) leaves past its seat hold, after refills it named.
// The member that takes over names the next refill from what every table
// still owes, not from its own count (none): else its count overshoots the
// deck, every table refuses it, the draw pile runs dry and, with the
// leavers' cards out of play, the turns pass for ever with nothing to do.
TEST_F(SlowLinks, AMasterWhoTookOverRefillsTheDeck) {
  OnlineRoom& r = play(4, HumanPolicy::Kind::Random, 2722955, 0.5);
  dropAt(1, 37.2, 21.0);
  dropAt(2, 1174.7, 33.2);
  dropAt(1, 1191.5, 43.5);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameEnded(); }, 15000)) << logTails();
  for (auto& m : r.members()) {
    SCOPED_TRACE(m->index);
    EXPECT_EQ(m->d.log().count("ignored onReloadDeck"), 0u);
    if (m->ending() == "connection_lost") continue;  // one who left
    EXPECT_EQ(m->ending(), "over");
  }
  EXPECT_EQ(r.digestMismatches(), 0);
}

// Member 1 lays a +4 as member 3's departure comes: the other tables deal
// its four cards when it lands, member 1's own when its colour comes back,
// after the departure. Every table penalises the seat that was next when
// the card landed, so the tables stay alike.
TEST_F(SlowLinks, APlusFourPenalisesTheSameSeatOnEveryTableAcrossADeparture) {
  OnlineRoom& r = play(3, HumanPolicy::Kind::Random, 20736343, 2);
  dropAt(3, 520.2, 27.9);
  dropAt(1, 972.9, 37.1);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameEnded(); }, 3000));
  ASSERT_GT(r[0].digests.size(), 30u);
  EXPECT_EQ(r.digestMismatches(), 0);
}

// Member 2 leaves past its seat hold in its own turn while the master
// (member 1) is away; then the master leaves too. The member that takes
// over passes the departed seat's turn on: nobody else would.
TEST_F(SlowLinks, TheTurnOfASeatThatLeftWhileTheMasterWasAwayPassesOn) {
  OnlineRoom& r = play(4, HumanPolicy::Kind::Random, 2722955, 1);
  dropAt(1, 37.2, 21.0);
  dropAt(2, 1174.7, 33.2);
  dropAt(1, 1191.5, 43.5);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameEnded(); }, 20000)) << logTails();
  int passed = 0;
  for (auto& m : r.members()) passed += static_cast<int>(m->d.log().count("who left, passes on"));
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(r.digestMismatches(), 0);
}

// The master (member 1) lays its last card and its link drops before its
// result goes out; its player leaves the table from the result. The other
// table's game is over too but has no result: once member 1 has left, the
// member that is master now shows the ranking made when the game ended.
TEST_F(SlowLinks, AResultLostWithTheMasterIsShownByTheOneWhoTakesOver) {
  OnlineRoom& r = play(2, HumanPolicy::Kind::Random, 2489860, 0);
  for (const auto& [member, at, down] : std::vector<std::tuple<int, double, double>>{
           {2, 45.9, 3.6}, {1, 520.1, 4.3}, {2, 766.4, 28.2}, {1, 893.1, 14.4}, {1, 991.4, 29.0}})
    dropAt(member, at, down);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameEnded(); }, 600)) << logTails();
  for (auto& m : r.members()) {
    SCOPED_TRACE(m->index);
    EXPECT_EQ(m->ending(), "over");
    EXPECT_EQ(m->order, (std::vector<int>{1, 2})) << "member 1 laid its last card";
  }
}

// Member 2 lays its last card as its link drops for longer than its seat
// hold: the master's result never reaches it. Its own game is over, so when
// the connection is lost it shows its own ranking instead of waiting.
TEST_F(SlowLinks, AResultThatNeverComesIsOurOwnRankingOnceTheConnectionIsLost) {
  OnlineRoom& r = play(2, HumanPolicy::Kind::Random, 1756757, 1);
  dropAt(2, 451.6, 40.1);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameEnded(); }, 600)) << logTails();
  for (auto& m : r.members()) {
    SCOPED_TRACE(m->index);
    EXPECT_EQ(m->ending(), "over");
    EXPECT_EQ(m->order, (std::vector<int>{2, 1})) << "member 2 laid its last card";
  }
}

// The master (member 1) is away past its seat hold when member 2's turn
// runs out with member 2's own link down too: the master's move for it
// never goes out. Once member 1 has left, the new master plays that turn.
TEST_F(SlowLinks, ATurnThatRanOutWhileTheMasterWasAwayIsPlayedByTheNextMaster) {
  OnlineRoom& r = play(3, HumanPolicy::Kind::Random, 9820890, 1);
  for (const auto& [member, at, down] : std::vector<std::tuple<int, double, double>>{
           {1, 808.9, 25.3}, {1, 927.9, 17.2}, {1, 960.1, 44.3}, {2, 962.5, 9.0}})
    dropAt(member, at, down);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameEnded(); }, 20000)) << logTails();
  int played = 0;
  for (auto& m : r.members()) played += static_cast<int>(m->d.log().count("while the master that left was away"));
  EXPECT_EQ(played, 1);
  EXPECT_EQ(r.digestMismatches(), 0);
}

}  // namespace
}  // namespace zepo
