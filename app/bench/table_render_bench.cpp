// Drawing a mid-game four-seat table with SDL's software renderer at 1920x1080.
#include <benchmark/benchmark.h>

#include "app/Screens.h"
#include "backend/window/HeadlessStage.h"
#include "backend/window/SdlSession.h"
#include "engine/Device.h"

namespace {

struct MidGame {
  zepo::window::SdlSession sdl{false};
  engine::Device dev{{.seed = 7, .name = "bench"}};
  zepo::window::HeadlessStage stage{dev, 1920, 1080};
  MidGame() {
    zepo::app::registerScreens(dev);
    dev.screens().load(zepo::app::firstScreen(dev));
    // The deal, then the local player's time runs out once and the
    // computer players move: cards on the pile, hands of mixed sizes.
    stage.run(25);
  }
};

void BM_DrawMidGameTable(benchmark::State& state) {
  MidGame g;
  g.stage.draw();  // pictures are rasterised on first use
  for (auto _ : state) {
    g.stage.presenter().invalidate();  // the whole frame, every time
    g.stage.draw();
    benchmark::DoNotOptimize(g.stage.surface()->pixels);
  }
  state.counters["triangles"] = static_cast<double>(g.stage.presenter().tree().lastTriangles());
}
BENCHMARK(BM_DrawMidGameTable)->Unit(benchmark::kMillisecond);

// A frame and its drawing while the game runs: only what changed is drawn.
void BM_FrameAndDrawWhilePlaying(benchmark::State& state) {
  MidGame g;
  g.stage.draw();
  double redrawn = 0;
  for (auto _ : state) {
    g.stage.frame();
    g.stage.draw();
    redrawn += static_cast<double>(g.stage.presenter().tree().lastRedrawnArea());
  }
  state.counters["redrawn_share"] = redrawn / static_cast<double>(state.iterations()) / (1920.0 * 1080.0);
}
BENCHMARK(BM_FrameAndDrawWhilePlaying)->Unit(benchmark::kMillisecond);

// What the window loop does when nothing changed: collect and compare.
void BM_UnchangedFrameCheck(benchmark::State& state) {
  MidGame g;
  g.stage.draw();
  for (auto _ : state) benchmark::DoNotOptimize(g.stage.presenter().prepare());
}
BENCHMARK(BM_UnchangedFrameCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
