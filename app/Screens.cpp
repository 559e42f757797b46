#include "app/Screens.h"

#include "cards/Constants.h"
#include "engine/Device.h"
#include "frontend/TitleLayout.h"
#include "match/TableLayout.h"

namespace zepo::app {

namespace {

// Stands in for the title screen until there is one: starts a local game
// with three computer players, so the result screen leads to a new game.
class StraightToTable : public engine::Component {
 protected:
  void start() override {
    auto& c = Constants::of(device());
    c.PLAY_LOCAL = true;
    c.PLAY_WITH_FRIENDS = false;
    c.JOIN_PVT_ROOM = false;
    c.NUM_OF_PLAYERS = 4;
    device().screens().load("GameScene");
  }
};

struct StandIn {
  bool title = false;
};

}  // namespace

void registerScreens(engine::Device& d) {
  registerTableScreens(d.screens());
  registerFrontendScreens(d.screens());
  if (d.screens().has("TitleScene")) return;
  d.context<StandIn>().title = true;
  d.screens().registerScreen("TitleScene", [](engine::Device& dev, engine::GameObject& root) {
      dev.create("StraightToTable", &root).addComponent<StraightToTable>();
    });
}

std::string firstScreen(engine::Device& d) {
  // The stand-in title screen would only pass on to the table.
  if (d.context<StandIn>().title && d.screens().has("GameScene")) return "GameScene";
  return "TitleScene";
}

}  // namespace zepo::app
