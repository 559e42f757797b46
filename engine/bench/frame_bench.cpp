/*
 * Measures one 1/60 s device step on a populated scene. Building the scene and a first step come
 * before the timed loop, so neither is counted in the result.
 */
#include <benchmark/benchmark.h>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Image.h"

using namespace engine;

namespace {

class Waiter : public Component {};

// A screen of 300 objects, 100 running tweens and 50 pending delayed calls.
void BM_Frame(benchmark::State& state) {
  Device d;
  HeadlessDriver drv(d);
  auto& root = d.create("root");
  std::vector<GameObject*> objs;
  for (int i = 0; i < 300; ++i) {
    // The first 30 objects hang from root and the other 270 from those, nine each: object 95 goes
    // under object 5.
    auto& o = d.create("o" + std::to_string(i), i < 30 ? &root : objs[static_cast<size_t>(i % 30)]);
    o.addComponent<Image>();
    objs.push_back(&o);
  }
  auto& w = root.addComponent<Waiter>();
  // Each completion starts a new tween on its object, so the load does not run out while
  // iterations continue.
  std::function<void(int)> keepTween = [&](int i) {
    GameObject& o = *objs[static_cast<size_t>(i)];
    d.tweens().moveLocal(o, {static_cast<float>(i % 7) * 10, 5}, 0.5f).onComplete([&, i] { keepTween(i); });
  };
  for (int i = 0; i < 100; ++i) keepTween(i);
  std::vector<std::string> names;
  for (int i = 0; i < 50; ++i) names.push_back("c" + std::to_string(i));
  for (const std::string& n : names) w.invoke(engine::Method{n}, 1e9, [] {});
  drv.step();
  for (auto _ : state) d.step(1.0 / 60);
  state.counters["tweens"] = static_cast<double>(d.tweens().count());
  state.counters["calls"] = static_cast<double>(d.pendingCalls());
}
BENCHMARK(BM_Frame);

}  // namespace

BENCHMARK_MAIN();
