// zepo-sim's replay of a local table into the table model: honest games
// agree with it move for move, and a table that parts from the rules is named.
#include <gtest/gtest.h>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/sim/HumanPolicy.h"
#include "match/sim/ModelCheck.h"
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
  bool play(int game, int seats, const std::function<void(GameScene&)>& tamper = {}) {
    auto& c = Constants::of(dev);
    c.PLAY_LOCAL = true;
    c.NUM_OF_PLAYERS = seats;
    loadScreen(dev, tableScreen(seats));
    drv.step();
    check.beginGame(game);
    policy.reset();
    engine::Ref<GameScene> gs = table()->gameObject().getRef<GameScene>();
    const double start = dev.time();
    while (gs && dev.time() - start < 3000) {
      policy.act(*gs, dev.time());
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

}  // namespace
}  // namespace zepo::sim
