#include "app/Screens.h"

#include "cards/Constants.h"
#include "engine/Device.h"
#include "frontend/TitleLayout.h"
#include "match/TableLayout.h"
#include "ui/ScreenNames.h"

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
    loadScreen(device(), Screen::Table);
  }
};

struct StandIn {
  bool title = false;
};

}  // namespace

void registerScreens(engine::Device& d) {
  registerTableScreens(d.screens());
  registerFrontendScreens(d.screens());
  if (hasScreen(d, Screen::Title)) return;
  d.context<StandIn>().title = true;
  registerScreen(d.screens(), Screen::Title, [](engine::Device& dev, engine::GameObject& root) {
      dev.create("StraightToTable", &root).addComponent<StraightToTable>();
    });
}

std::string firstScreen(engine::Device& d) {
  // The stand-in title screen would only pass on to the table.
  if (d.context<StandIn>().title && hasScreen(d, Screen::Table)) return screenName(Screen::Table);
  return screenName(Screen::Title);
}

}  // namespace zepo::app
