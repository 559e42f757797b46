/*
 * Times how long making the sounds takes: four effects added up in one figure, the music loop in
 * another. DoNotOptimize keeps the compiler from dropping clips that nothing else uses.
 */
#include <benchmark/benchmark.h>

#include "services/SoundClips.h"

namespace {

void BM_MakeEffects(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(zepo::sound::makeCardFlick());
    benchmark::DoNotOptimize(zepo::sound::makeWinJingle());
    benchmark::DoNotOptimize(zepo::sound::makeLoseJingle());
    benchmark::DoNotOptimize(zepo::sound::makeZepoCall());
  }
}
BENCHMARK(BM_MakeEffects)->Unit(benchmark::kMillisecond);

void BM_MakeMusicLoop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(zepo::sound::makeMusicLoop());
}
BENCHMARK(BM_MakeMusicLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
