// zepo-sim's replay of a local table into the table model: honest games
// agree with it move for move, and a table that parts from the rules is named.
#include <gtest/gtest.h>

#include <algorithm>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/sim/HumanPolicy.h"
#include "match/sim/ModelCheck.h"
#include "table/HandRules.h"
#include "ui/ScreenNames.h"

namespace zepo::sim {
namespace {

struct ModelCheckGames : ::testing::Test {
  engine::Device dev{{.seed = 11, .name = "model-check"}};
  engine::HeadlessDriver drv{dev, 1.0 / 60};
  TableObserver nothing;
  ModelCheck check{&nothing};
  HumanPolicy policy{HumanPolicy::Kind::Random, 5, drv};

  ModelCheckGames() {
    registerTableScreens(dev.screens());
    registerScreen(dev.screens(), Screen::Title, [](engine::Device&, engine::GameObject&) {});
    dev.context<TableObserverHook>().observer = &check;
  }
  GameScene* table() {
    auto* t = dev.find("Table");
    return t ? t->getComponent<GameScene>() : nullptr;
  }
  // One local game of `seats`, `tamper` called once per frame; true when it ended.
  bool play(int game, int seats, const std::function<void(GameScene&)>& tamper = {}, HumanPolicy* who = nullptr) {
    HumanPolicy& human = who ? *who : policy;
    auto& c = Constants::of(dev);
    c.PLAY_LOCAL = true;
    c.NUM_OF_PLAYERS = seats;
    loadScreen(dev, tableScreen(seats));
    drv.step();
    check.beginGame(game);
    human.reset();
    engine::Ref<GameScene> gs = table()->gameObject().getRef<GameScene>();
    const double start = dev.time();
    while (gs && dev.time() - start < 3000) {
      human.act(*gs, dev.time());
      if (tamper) tamper(*gs);
      drv.step();
    }
    return !gs;
  }
};

TEST_F(ModelCheckGames, HonestTablesAgreeWithTheModel) {
  int game = 0;
  for (int seats : {2, 3, 4})
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(play(game++, seats)) << seats << " seats";
  EXPECT_TRUE(check.problems().empty()) << check.problems().front();
  EXPECT_GT(check.moves(), 9 * 20) << "every game was replayed";
}

TEST_F(ModelCheckGames, ATableThatPartsFromTheRulesIsNamed) {
  // Once seat 1 is on the move, a card of the draw pile slips into its hand.
  bool done = false;
  play(0, 3, [&](GameScene& gs) {
    if (done || gs.mCurPlayerIndex != 2 || gs.mCards.empty()) return;
    done = true;
    gs.playerAtSeat(1)->mCards.push_back(gs.mCards.front());
    gs.mCards.erase(gs.mCards.begin());
  });
  ASSERT_TRUE(done);
  ASSERT_FALSE(check.problems().empty());
  EXPECT_NE(check.problems().front().find("game 0: "), std::string::npos) << check.problems().front();
}

// A local table runs on its own model: at the start of every turn what it
// shows (hands, both piles, colour, rank, direction, whose turn) is what the
// model holds, for random, idle and computer players alike.
struct ShownAgainstModel : TableObserver {
  engine::Device* dev = nullptr;
  std::vector<std::string> partings;
  int turns = 0;
  static std::vector<int> ids(const CardList& l) {
    std::vector<int> out;
    for (const Card* c : l) out.push_back(valueOf(*c).id);
    std::sort(out.begin(), out.end());
    return out;
  }
  static std::vector<int> ids(const std::vector<table::CardValue>& l) {
    std::vector<int> out;
    for (const auto& c : l) out.push_back(c.id);
    std::sort(out.begin(), out.end());
    return out;
  }
  void onTurn(int seat, const Player&) override {
    auto* t = dev->find("Table");
    GameScene* gs = t ? t->getComponent<GameScene>() : nullptr;
    if (!gs) return;
    ++turns;
    const table::TableState& m = gs->mTable;
    auto part = [&](const std::string& what) { partings.push_back("turn " + std::to_string(turns) + ": " + what); };
    if (m.turn != seat) part("the model's turn is seat " + std::to_string(m.turn));
    for (size_t i = 0; i < gs->mPlayers.size(); ++i)
      if (ids(gs->mPlayers[i]->mCards) != ids(m.seats[i].hand)) part("hand of seat " + std::to_string(i));
    CardList piles = gs->mCards;
    piles.insert(piles.end(), gs->mDroppedCards.begin(), gs->mDroppedCards.end());
    std::vector<table::CardValue> modelPiles = m.drawPile;
    modelPiles.insert(modelPiles.end(), m.discard.begin(), m.discard.end());
    if (ids(piles) != ids(modelPiles)) part("the piles");
    if (gs->mDroppedCards.empty() || m.discard.empty() || valueOf(*gs->mDroppedCards.back()).id != m.discard.back().id)
      part("the top of the pile");
    if (gs->DROPPED_CARD_COLOR != m.colour || gs->DROPPED_CARD_RANK != m.rank) part("colour or rank in force");
    if (gs->mPlayDirection != m.direction) part("the direction");
  }
};

TEST_F(ModelCheckGames, TheTableShowsWhatItsModelHolds) {
  ShownAgainstModel shown;
  shown.dev = &dev;
  ModelCheck chained{&shown};
  dev.context<TableObserverHook>().observer = &chained;
  int game = 0;
  for (auto kind : {HumanPolicy::Kind::Random, HumanPolicy::Kind::Idle, HumanPolicy::Kind::Computer}) {
    HumanPolicy human{kind, 5, drv};
    for (int seats : {2, 3, 4}) ASSERT_TRUE(play(game++, seats, {}, &human)) << seats << " seats";
  }
  EXPECT_TRUE(shown.partings.empty()) << shown.partings.size() << " partings, first: " << shown.partings.front();
  EXPECT_GT(shown.turns, 9 * 10) << "every game's turns were looked at";
}

}  // namespace
}  // namespace zepo::sim
