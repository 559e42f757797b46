// Drawing a mid-game four-seat table with SDL's software renderer at 1920x1080.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/Screens.h"
#include "backend/window/HeadlessStage.h"
#include "backend/window/ObjectPaths.h"
#include "backend/window/ScriptDriver.h"
#include "backend/window/SdlSession.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "ui/ScreenNames.h"

namespace {

namespace fs = std::filesystem;

// A first start, through the title screen to a local game; then the local
// player's time runs out once and the computer players move, so there are
// cards on the pile and hands of mixed sizes.
constexpr const char* kToMidGame =
    "wait 0.1\n"
    "tap TitleScene/ProfileLayout/Continue\n"
    "tap TitleScene/TitleLayout/Play\n"
    "wait 0.5\n"
    "tap TitleScene/ProfileDlg/dlg/0m\n"
    "wait 0.5\n"
    "tap TitleScene/TitleLayout/PlayType/Local\n"
    "wait 24\n";

struct MidGame {
  fs::path dir = fs::temp_directory_path() / ("zepo_bench_" + std::to_string(getpid()));
  zepo::window::SdlSession sdl{false};
  engine::Device dev{{.seed = 5, .name = "bench"}};
  zepo::window::HeadlessStage stage{dev, 1920, 1080};
  std::string error, label;

  MidGame() {
    fs::remove_all(dir);
    dev.settings().set("data-dir", dir.string());
    zepo::openPreferences(dev);
    zepo::app::registerScreens(dev);
    dev.screens().load(zepo::app::firstScreen(dev));
    std::istringstream in(kToMidGame);
    std::vector<zepo::window::ScriptCommand> script;
    std::ostringstream notes;
    zepo::window::ScriptDriver driver(stage, notes);
    if (!zepo::window::parseScript(in, script, error) || !driver.run(script)) {
      if (error.empty()) error = driver.error();
      return;
    }
    if (dev.screens().current() != zepo::screenName(zepo::Screen::Table)) {
      error = "the table did not open (screen " + dev.screens().current() + ")";
      return;
    }
    // Say what is drawn: the hands and the pile.
    engine::GameObject* root = zepo::window::screenRoot(dev);
    label = "mid-game table, hands";
    for (int s = 0; s < 4; ++s) {
      const auto* hand = root ? zepo::window::resolvePath(*root, "Table/hand" + std::to_string(s)) : nullptr;
      label += " " + std::to_string(hand ? hand->children().size() : 0);
    }
    const auto* pile = root ? zepo::window::resolvePath(*root, "Table/DropTarget") : nullptr;
    label += ", pile " + std::to_string(pile ? pile->children().size() : 0);
  }
  ~MidGame() { fs::remove_all(dir); }
  zepo::ChatComp& chat() { return *dev.find("Table")->getComponent<zepo::GameScene>()->mChatComp; }
};

void BM_DrawMidGameTable(benchmark::State& state) {
  MidGame g;
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  g.stage.draw();  // pictures are rasterised on first use
  for (auto _ : state) {
    g.stage.presenter().invalidate();  // the whole frame, every time
    g.stage.draw();
    benchmark::DoNotOptimize(g.stage.surface()->pixels);
  }
  state.SetLabel(g.label);
  state.counters["triangles"] = static_cast<double>(g.stage.presenter().tree().lastTriangles());
}
BENCHMARK(BM_DrawMidGameTable)->Unit(benchmark::kMillisecond);

// The same table with the chat open over it, its log 300 two-line entries
// long (scrolled to the end; the rest is cut by the view's mask).
void BM_DrawMidGameTableWithLongChat(benchmark::State& state) {
  MidGame g;
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  auto& chat = g.chat();
  chat.open();
  for (int i = 0; i < 300; ++i)
    chat.onOthersChat(zepo::othersChatText("Bob", "line " + std::to_string(i) +
                                                      ": a fairly long line of chat that wraps onto a second line"));
  g.stage.run(0.5);
  g.stage.draw();
  for (auto _ : state) {
    g.stage.presenter().invalidate();
    g.stage.draw();
    benchmark::DoNotOptimize(g.stage.surface()->pixels);
  }
  state.SetLabel(g.label + ", chat open, 300 entries");
}
BENCHMARK(BM_DrawMidGameTableWithLongChat)->Unit(benchmark::kMillisecond);

// Appending one line to that log: the frame that measures and draws it.
void BM_ChatLineArrivesOnALongLog(benchmark::State& state) {
  MidGame g;
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  auto& chat = g.chat();
  chat.open();
  for (int i = 0; i < 300; ++i) chat.onOthersChat(zepo::othersChatText("Bob", "line " + std::to_string(i)));
  g.stage.run(0.5);
  g.stage.draw();
  int n = 0;
  for (auto _ : state) {
    chat.onOthersChat(zepo::othersChatText("Bob", "one more line " + std::to_string(n++)));
    g.stage.frame();
    g.stage.draw();
  }
}
BENCHMARK(BM_ChatLineArrivesOnALongLog)->Unit(benchmark::kMillisecond);

// A frame and its drawing while the game runs: only what changed is drawn.
void BM_FrameAndDrawWhilePlaying(benchmark::State& state) {
  MidGame g;
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  g.stage.draw();
  double redrawn = 0;
  for (auto _ : state) {
    g.stage.frame();
    g.stage.draw();
    redrawn += static_cast<double>(g.stage.presenter().tree().lastRedrawnArea());
  }
  state.SetLabel(g.label + " (at the start)");
  state.counters["redrawn_share"] = redrawn / static_cast<double>(state.iterations()) / (1920.0 * 1080.0);
}
BENCHMARK(BM_FrameAndDrawWhilePlaying)->Unit(benchmark::kMillisecond);

// A frame of the colour tint's fade: the backdrop under the table is made
// again and everything over it drawn.
void BM_TintFadeFrame(benchmark::State& state) {
  MidGame g;
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  engine::GameObject* layer = g.dev.find("Table")->getComponent<zepo::GameScene>()->mColorLayer.get();
  auto* tint = layer ? layer->getComponent<engine::Image>() : nullptr;
  if (!tint) {
    state.SkipWithError("no colour layer");
    return;
  }
  g.stage.draw();
  int i = 0;
  for (auto _ : state) {
    tint->color.a = 0.5f + 0.4f * static_cast<float>(i++ % 50) / 50.0f;
    g.stage.draw();
  }
  state.SetLabel(g.label);
}
BENCHMARK(BM_TintFadeFrame)->Unit(benchmark::kMillisecond);

// What the window loop does when nothing changed: collect and compare.
void BM_UnchangedFrameCheck(benchmark::State& state) {
  MidGame g;
  if (!g.error.empty()) {
    state.SkipWithError(g.error.c_str());
    return;
  }
  g.stage.draw();
  for (auto _ : state) benchmark::DoNotOptimize(g.stage.presenter().prepare());
  state.SetLabel(g.label);
}
BENCHMARK(BM_UnchangedFrameCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
