/*
 * Times one property read, one property write and a whole first launch against real store files in
 * temporary directories. data-dir is set before the first prefs() call, since that call opens the
 * store there.
 */
#include <benchmark/benchmark.h>

#include "data/PreferenceManager.h"
#include "data/tests/TempDir.h"
#include "engine/Device.h"

namespace {

void BM_ReadProperty(benchmark::State& state) {
  zepo::test::TempDir dir;
  engine::Device d;
  d.settings().set("data-dir", dir.path());
  auto& p = zepo::prefs(d);
  for (auto _ : state) benchmark::DoNotOptimize(p.coins_guest());
}
BENCHMARK(BM_ReadProperty);

// Each assignment is a committed, synced transaction.
void BM_WriteProperty(benchmark::State& state) {
  zepo::test::TempDir dir;
  engine::Device d;
  d.settings().set("data-dir", dir.path());
  auto& p = zepo::prefs(d);
  int64_t v = 0;
  for (auto _ : state) p.coins_guest(++v);
}
BENCHMARK(BM_WriteProperty);

void BM_OpenAndSetUp(benchmark::State& state) {
  // Making and removing the directory falls inside the loop, so it counts in the measured time.
  for (auto _ : state) {
    zepo::test::TempDir dir;
    engine::Device d;
    d.settings().set("data-dir", dir.path());
    benchmark::DoNotOptimize(zepo::prefs(d).playerName());
  }
}
BENCHMARK(BM_OpenAndSetUp);

}  // namespace

BENCHMARK_MAIN();
