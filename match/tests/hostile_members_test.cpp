// Members that cheat, stay silent or lose a message, in real games on the
// in-process hub: no table applies a refused move, every table stays alike,
// and the game still ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

#include "cards/Card.h"
#include "table/HandRules.h"
#include "match/GameScene.h"
#include "match/sim/OnlineRoom.h"
#include "online/HubRoomService.h"

namespace zepo {
namespace {

using sim::HumanPolicy;
using sim::OnlineRoom;

struct Hostile : ::testing::Test {
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(0.05);
  std::unique_ptr<OnlineRoom> room;

  OnlineRoom& open(int seats, HumanPolicy::Kind kind = HumanPolicy::Kind::Computer, uint64_t seed = 5) {
    auto h = hub;
    room = std::make_unique<OnlineRoom>(seats, [h](engine::Device& d) -> std::unique_ptr<RoomService> {
      return h->client(d);
    }, kind, seed);
    room->seek(0.3 + 6 * hub->latency());
    EXPECT_TRUE(room->stepUntil([&] { return room->everyGameStarted(); }, 5 + 8 * hub->latency()));
    return *room;
  }
  GameScene& gs(size_t i) { return *(*room)[i].gs(); }
  MultiplayerManager& mm(size_t i) { return *(*room)[i].mm(); }
  int numberOf(size_t i) { return mm(i).localNumber(); }
  room::ClientId clientOf(size_t i) { return dynamic_cast<HubRoomService&>(mm(i).room()).clientId(); }
  size_t masterIndex() {
    for (size_t i = 0; i < room->members().size(); ++i)
      if (mm(i).room().isMasterClient()) return i;
    return 0;
  }
  // Steps until member i's own turn has begun on its table and it has not moved yet.
  bool ownTurnBegins(size_t i, double seconds = 600) {
    return room->stepUntil([&] {
      const TurnMoves& t = mm(i).turnMoves();
      return gs(i).mCurPlayerIndex == 0 && t.player == numberOf(i) && !t.took && !t.laid;
    }, seconds);
  }
  int logged(size_t i, const std::string& fragment) {
    int n = 0;
    for (auto& l : (*room)[i].d.log().lines()) n += l.find(fragment) != std::string::npos;
    return n;
  }
};

// --- a table of hostile moves, each sent by one member into a real game

struct HostileMove {
  const char* what;
  const char* message;
  room::Target target;
  // The arguments, from the sender's own table; empty: not in this turn.
  std::function<std::optional<room::Args>(GameScene& own, int self)> args;
  int times;               // sent this many times at once
  const char* refusal;     // each table's debug line says this
  bool everyTable;         // logged on every table (else on the master's)
  int refusedAtLeast = 1;  // of the `times`
  size_t handGrows = 0;    // cards the sender's hand gains meanwhile
};

std::optional<room::Args> cardArgs(const Card& c, int self) {
  return room::Args{self, static_cast<int32_t>(c.COLOR), c.RANK, static_cast<int32_t>(c.ACTION), c.SCORE};
}

struct HostileMoves : Hostile, ::testing::WithParamInterface<HostileMove> {};

TEST_P(HostileMoves, AreAppliedNowhereAndTheGameStillEnds) {
  const HostileMove& c = GetParam();
  OnlineRoom& r = open(3);
  const size_t m = masterIndex();
  const size_t cheat = (m + 1) % 3;
  const int self = numberOf(cheat);
  std::optional<room::Args> args;
  for (int turn = 0; turn < 20 && !args; ++turn) {
    ASSERT_TRUE(ownTurnBegins(cheat)) << c.what;
    args = c.args(gs(cheat), self);
    if (!args) r.stepUntil([&] { return gs(cheat).mCurPlayerIndex != 0; }, 60);
  }
  ASSERT_TRUE(args) << c.what << ": no turn gave the situation";
  const size_t hand = gs(m).playerById(self)->mCards.size();
  const size_t pile = gs(m).mDroppedCards.size();
  for (int k = 0; k < c.times; ++k) mm(cheat).room().send(c.message, *args, c.target);
  // Delivered everywhere by now, and nobody has moved in between.
  r.stepUntil([] { return false; }, 3 * hub->latency() + 2 * r.frame());
  const std::string line = std::string("ignored ") + c.message + " from " + std::to_string(self) + ": ";
  for (size_t i = 0; i < 3; ++i) {
    if (!c.everyTable && i != m) continue;
    int n = 0;
    for (auto& l : r[i].d.log().lines()) n += l.find(line) != std::string::npos && l.find(c.refusal) != std::string::npos;
    EXPECT_GE(n, c.refusedAtLeast) << c.what << " on member " << i;
    EXPECT_EQ(gs(i).playerById(self)->mCards.size(), hand + c.handGrows) << c.what << " on member " << i;
    EXPECT_EQ(gs(i).mDroppedCards.size(), pile) << c.what << " on member " << i;
    EXPECT_EQ(gs(i).tableDigest(), gs(m).tableDigest()) << c.what << " on member " << i;
  }
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 1800)) << c.what;
  EXPECT_EQ(r.digestMismatches(), 0) << c.what;
}

const Card* findCard(const CardList& cards, const std::function<bool(const Card&)>& pred) {
  for (const Card* k : cards)
    if (pred(*k)) return k;
  return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HostileMoves,
    ::testing::Values(
        HostileMove{"a lay out of hand", "onCardDroppedByOtherPlayer", room::Target::All,
                    [](GameScene& g, int self) -> std::optional<room::Args> {
                      // A card of the draw pile: it is in nobody's hand.
                      if (g.mCards.empty()) return std::nullopt;
                      return cardArgs(*g.mCards.front(), self);
                    },
                    1, "the hand holds no such card", true},
        HostileMove{"an unplayable lay", "onCardDroppedByOtherPlayer", room::Target::All,
                    [](GameScene& g, int self) -> std::optional<room::Args> {
                      const Card* k = findCard(g.mPlayers[0]->mCards, [&](const Card& x) {
                        return !ZEPO::isPlayable(x, g.DROPPED_CARD_RANK, g.DROPPED_CARD_COLOR);
                      });
                      if (!k) return std::nullopt;
                      return cardArgs(*k, self);
                    },
                    1, "the card may not be laid", true},
        HostileMove{"a colour with no wild", "onColorChangedByPlayer", room::Target::All,
                    [](GameScene&, int) -> std::optional<room::Args> { return room::Args{2}; }, 1,
                    "no wild or +4 of its waits for a colour", true},
        HostileMove{"a second voluntary take", "onAddNewCardToPlayer", room::Target::All,
                    [](GameScene&, int self) -> std::optional<room::Args> { return room::Args{self}; }, 2,
                    "a card is taken already this turn", true, 1, 1},
        HostileMove{"a flood of takes", "onAddNewCardToPlayer", room::Target::All,
                    [](GameScene&, int self) -> std::optional<room::Args> { return room::Args{self}; }, 150,
                    "a card is taken already this turn", true, 149, 1},
        HostileMove{"a ZEPO call with a full hand", "onZEPOannouncedByPlayer", room::Target::All,
                    [](GameScene& g, int self) -> std::optional<room::Args> {
                      if (g.mPlayers[0]->mCards.size() < 3) return std::nullopt;
                      return room::Args{self};
                    },
                    1, "cards in hand", true},
        HostileMove{"repeated acknowledgements before any card", "onAckTurnOver", room::Target::All,
                    [](GameScene&, int self) -> std::optional<room::Args> { return room::Args{self, 0}; }, 2,
                    "no card was laid this turn", true, 2},
        HostileMove{"a draw acknowledgement with no take", "onNewCardTakenACK", room::Target::All,
                    [](GameScene&, int self) -> std::optional<room::Args> { return room::Args{self}; }, 1,
                    "no card was taken this turn", true},
        HostileMove{"a restart request mid-game", "onPlayAgainReqToMaster", room::Target::Master,
                    [](GameScene&, int) -> std::optional<room::Args> { return room::Args{}; }, 1,
                    "its game is not over", false},
        HostileMove{"repeated card-created acknowledgements", "cardCreatedAck", room::Target::Master,
                    [](GameScene&, int) -> std::optional<room::Args> { return room::Args{}; }, 3,
                    "no rematch waits for it", false, 3}),
    [](const ::testing::TestParamInfo<HostileMove>& i) {
      std::string n;
      for (const char* p = i.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) n += *p;
      return n;
    });

// --- a member that keeps its link and sends nothing once the game is on

struct SilentMember : Hostile, ::testing::WithParamInterface<double> {};

TEST_P(SilentMember, IsPlayedForAndTheGameEndsAlike) {
  // A slow hub from the first message would outlast the master's wait for
  // the room to fill: it turns slow once the room has met (only ever slower,
  // so no message overtakes one sent before it).
  const double latency = GetParam();
  if (latency < hub->latency()) hub->setLatency(latency);
  OnlineRoom& r = open(3, HumanPolicy::Kind::Computer, 9);
  hub->setLatency(latency);
  const size_t m = masterIndex();
  const size_t silent = (m + 2) % 3;
  const room::ClientId id = clientOf(silent);
  // Its device runs every frame (the hub hears it), but no message of its gets out.
  hub->loseRequest = [id](room::ClientId from, const room::Request& q) {
    return from == id && std::holds_alternative<room::SendMessage>(q);
  };
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 5000)) << "latency " << GetParam();
  EXPECT_GT(r[m].digests.size(), 10u);
  EXPECT_EQ(r.digestMismatches(), 0);
  EXPECT_GT(logged(m, "member " + std::to_string(numberOf(silent)) + " sent no move in its turn"), 0);
  EXPECT_GT(logged(m, "from member " + std::to_string(numberOf(silent)) + " within 3.0 s: taken as given"), 0);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(mm(i).isConnected()) << "member " << i;
}

INSTANTIATE_TEST_SUITE_P(Latency, SilentMember, ::testing::Values(0.0, 0.5, 2.0));

// --- one lost message

TEST_F(Hostile, ALostAcknowledgementHoldsTheTableThreeSecondsAndTheGameEnds) {
  OnlineRoom& r = open(3, HumanPolicy::Kind::Computer, 4);
  const size_t m = masterIndex();
  const room::ClientId master = clientOf(m);
  const int from = numberOf((m + 1) % 3);
  bool lost = false;
  double lostAt = -1;
  // The first turn-over acknowledgement of `from` on its way to the master.
  hub->loseEvent = [&](room::ClientId to, const room::Event& e) {
    auto* msg = std::get_if<room::MessageReceived>(&e);
    if (lost || to != master || !msg || msg->sender != from || msg->payload->name != "onAckTurnOver") return false;
    lost = true;
    lostAt = r[m].d.time();
    return true;
  };
  ASSERT_TRUE(r.stepUntil([&] { return lost; }, 600));
  const size_t turns = r[m].digests.size();
  ASSERT_TRUE(r.stepUntil([&] { return r[m].digests.size() > turns; }, 10)) << "the table froze";
  // Held for the bound past the last acknowledgement that came, no more.
  EXPECT_GE(r[m].d.time() - lostAt, MultiplayerManager::kAckTimeout - 0.1);
  EXPECT_LE(r[m].d.time() - lostAt, MultiplayerManager::kAckTimeout + 1.0);
  EXPECT_EQ(logged(m, "no onAckTurnOver from member " + std::to_string(from)), 1);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 1800));
  EXPECT_EQ(r.digestMismatches(), 0);
}


// --- an acknowledgement that names another card than the one laid

// In a room of two the mover lays a number card and acknowledges it as a
// skip, then asks the master for the turn as a skip: the card laid decides,
// so the other member moves and the mover gets no extra turn.
TEST_F(Hostile, AnAcknowledgementNamingASkipGivesNoExtraTurn) {
  OnlineRoom& r = open(2, HumanPolicy::Kind::Computer, 5);
  const size_t m = masterIndex();
  const size_t cheat = (m + 1) % 2;
  const int self = numberOf(cheat);
  const room::ClientId id = clientOf(cheat);
  const int32_t skip = static_cast<int32_t>(ACTION_CARDS::Skip);
  // A turn of the cheat whose computer choice is a number card.
  bool numberTurn = false;
  for (int turn = 0; turn < 40 && !numberTurn; ++turn) {
    ASSERT_TRUE(ownTurnBegins(cheat));
    const GameScene& g = gs(cheat);
    const Card* c = ZEPO{}.getDropCard(g.mPlayers[0]->mCards, g.DROPPED_CARD_RANK, g.DROPPED_CARD_COLOR);
    numberTurn = c && c->ACTION == ACTION_CARDS::None && g.mPlayers[0]->mCards.size() > 2;
    if (!numberTurn) r.stepUntil([&] { return gs(cheat).mCurPlayerIndex != 0; }, 60);
  }
  ASSERT_TRUE(numberTurn) << "no turn of the cheat had a number card to lay";
  // Its own acknowledgements go out only as a skip.
  bool honestLost = false;
  hub->loseRequest = [&](room::ClientId from, const room::Request& q) {
    auto* msg = std::get_if<room::SendMessage>(&q);
    if (from != id || !msg || msg->name != "onAckTurnOver") return false;
    if (MultiplayerManager::intArg(msg->args, 1) == skip) return false;
    honestLost = true;
    return true;
  };
  Player* next = gs(m).getNextPlayer(self, false);
  ASSERT_NE(next, nullptr);
  const int expected = next->mID;
  const int serial = mm(m).turnMoves().serial;
  ASSERT_TRUE(r.stepUntil([&] { return honestLost; }, 30)) << "its card never landed";
  mm(cheat).room().send("onAckTurnOver", {self, skip}, room::Target::All);
  mm(cheat).room().send("onAskMasterToSetTurn", {skip}, room::Target::All);
  ASSERT_TRUE(r.stepUntil([&] { return mm(m).turnMoves().serial > serial; }, 30)) << "no next turn began";
  EXPECT_EQ(mm(m).turnMoves().player, expected) << "the seat after the mover moves, not the one after that";
  EXPECT_EQ(gs(m).playerAtSeat(gs(m).mCurPlayerIndex)->mID, expected);
  EXPECT_NE(mm(m).turnMoves().player, self);
  hub->loseRequest = nullptr;
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 1800));
  EXPECT_EQ(r.digestMismatches(), 0);
}

}  // namespace
}  // namespace zepo
