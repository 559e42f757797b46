// zepo-sim: plays local games headless and checks the table's invariants.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "match/GameRecord.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/sim/HumanPolicy.h"

using namespace zepo;

namespace {

GameScene* findTable(engine::Device& d) {
  auto* t = d.find("Table");
  return t ? t->getComponent<GameScene>() : nullptr;
}

// Every card in exactly one of the draw pile, the discard pile and a hand.
bool cardsAccountedFor(const GameScene& gs, std::string& why) {
  std::set<const Card*> seen;
  size_t total = 0;
  auto add = [&](const CardList& l) {
    for (const Card* c : l) {
      ++total;
      seen.insert(c);
    }
  };
  add(gs.mCards);
  add(gs.mDroppedCards);
  for (auto& p : gs.mPlayers) add(p->mCards);
  if (total == 54 && seen.size() == 54) return true;
  why = "cards: " + std::to_string(total) + " placed, " + std::to_string(seen.size()) + " distinct";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays local games of ZEPO headless and checks the table's invariants."};
  int games = 1, players = 4, fps = 60;
  uint64_t seed = 1;
  std::string human = "random", eventsPath;
  double maxGameSeconds = 21600;  // six hours of play: an idle player at two seats can make games long
  app.add_option("--games", games, "games to play")->check(CLI::PositiveNumber);
  app.add_option("--players", players, "seats at the table")->check(CLI::Range(2, 4));
  app.add_option("--seed", seed, "seed of the device's generator");
  app.add_option("--human", human, "how seat 0 plays: random, idle or computer");
  app.add_option("--events", eventsPath, "write the game record (JSON Lines) to this file");
  app.add_option("--fps", fps, "frames per simulated second")->check(CLI::Range(1, 1000));
  app.add_option("--max-game-seconds", maxGameSeconds, "a game longer than this counts as not ending");
  bool echoLog = false;
  app.add_flag("--log", echoLog, "echo the device's debug log to stderr");
  CLI11_PARSE(app, argc, argv);

  sim::HumanPolicy::Kind kind;
  if (!sim::HumanPolicy::parse(human, kind)) {
    std::fprintf(stderr, "zepo-sim: --human must be random, idle or computer\n");
    return 2;
  }
  std::FILE* events = nullptr;
  if (!eventsPath.empty() && !(events = std::fopen(eventsPath.c_str(), "w"))) {
    std::fprintf(stderr, "zepo-sim: cannot write %s\n", eventsPath.c_str());
    return 2;
  }

  engine::Device dev({.seed = seed, .name = "sim"});
  dev.log().setCapacity(200);
  dev.log().echoToStderr(echoLog);
  engine::HeadlessDriver drv(dev, 1.0 / fps);
  registerTableScreens(dev.screens());
  // The table returns to the title screen after a game; here that is only
  // the signal to start the next one.
  dev.screens().registerScreen("TitleScene", [](engine::Device&, engine::GameObject&) {});
  GameRecord record(dev, events);
  dev.context<TableObserverHook>().observer = &record;
  sim::HumanPolicy policy(kind, seed ^ 0x9e3779b97f4a7c15ull, drv);

  const auto wallStart = std::chrono::steady_clock::now();
  long long frames = 0, violations = 0;
  double gameSeconds = 0;
  int played = 0;
  for (int g = 0; g < games; ++g) {
    auto& c = Constants::of(dev);
    c.PLAY_LOCAL = true;
    c.PLAY_WITH_FRIENDS = false;
    c.JOIN_PVT_ROOM = false;
    c.NUM_OF_PLAYERS = players;
    dev.screens().load(players == 2 ? "GameScene_2P" : "GameScene");
    drv.step();
    ++frames;
    const double start = dev.time();
    record.beginGame(g, start);
    record.clearGameOver();
    policy.reset();
    bool ended = false, badCards = false;
    // Found once: the reference tests false when the table's screen is gone.
    engine::Ref<GameScene> table;
    if (GameScene* found = findTable(dev)) table = found->gameObject().getRef<GameScene>();
    while (dev.time() - start < maxGameSeconds) {
      if (!table) {
        ended = record.gameOver();
        break;
      }
      policy.act(*table, dev.time());
      drv.step();
      ++frames;
      GameScene* gs = table.get();
      std::string why;
      if (gs && !gs->mPlayers.empty() && !badCards && !cardsAccountedFor(*gs, why)) {
        std::fprintf(stderr, "zepo-sim: game %d at %.3f s: %s\n", g, dev.time() - start, why.c_str());
        badCards = true;
        ++violations;
      }
    }
    if (!ended) {
      std::fprintf(stderr, "zepo-sim: game %d did not end within %.0f s\n", g, maxGameSeconds);
      ++violations;
      // Leave the unfinished table for the next game.
      dev.screens().load("TitleScene");
      drv.step();
      ++frames;
    }
    gameSeconds += dev.time() - start;
    ++played;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  // A record cut short by a full disk is a failed run, not a finished one.
  std::string recordError;
  if (events) {
    const bool written = std::fflush(events) == 0 && std::ferror(events) == 0;
    const int why = errno;
    if (std::fclose(events) != 0 || !written) recordError = std::strerror(written ? errno : why);
  }
  std::printf(
      "games=%d turns=%lld frames=%lld game_seconds=%.3f wall_seconds=%.3f games_per_second=%.1f "
      "frames_per_second=%.0f violations=%lld\n",
      played, record.turns(), frames, gameSeconds, wall, wall > 0 ? played / wall : 0.0, wall > 0 ? frames / wall : 0.0,
      violations);
  if (!recordError.empty()) {
    std::fprintf(stderr, "zepo-sim: cannot write %s: %s\n", eventsPath.c_str(), recordError.c_str());
    return 2;
  }
  return violations == 0 ? 0 : 1;
}
