#include <benchmark/benchmark.h>

#include <numeric>

#include "table/Apply.h"

using namespace zepo::table;

namespace {

// One four-seat game of computer moves, as the moves and the state after the deal.
struct Game {
  TableState start;
  std::vector<Move> moves;
};

Game recordGame(unsigned seed) {
  std::vector<int> order(zepo::kDeckSize);
  std::iota(order.begin(), order.end(), 0);
  unsigned x = seed * 2654435761u;
  for (size_t i = order.size() - 1; i > 0; --i) {
    x = x * 1103515245u + 12345u;
    std::swap(order[i], order[(x >> 8) % (i + 1)]);
  }
  Game g;
  apply(g.start, Move::deal({1, 2, 3, 4}, order));
  TableState s = g.start;
  for (int step = 0; step < 2000 && s.playing(); ++step) {
    std::vector<Move> moves = s.pending == Pending::Colour
                                  ? std::vector<Move>{Move::colourOf(s.turn, static_cast<zepo::CARD_COLORS>(step % 4))}
                                  : computerMoves(s, s.turn);
    for (const Move& m : moves) {
      apply(s, m);
      g.moves.push_back(m);
    }
  }
  return g;
}

}  // namespace

// apply per move, over a whole game (the state copied once per game).
static void BM_ApplyPerMove(benchmark::State& state) {
  const Game g = recordGame(7);
  int64_t moves = 0;
  for (auto _ : state) {
    TableState s = g.start;
    for (const Move& m : g.moves) benchmark::DoNotOptimize(apply(s, m));
    moves += static_cast<int64_t>(g.moves.size());
  }
  state.SetItemsProcessed(moves);
  state.counters["moves_per_game"] = static_cast<double>(g.moves.size());
}
BENCHMARK(BM_ApplyPerMove);

// The deal of a four-seat table.
static void BM_ApplyDeal(benchmark::State& state) {
  std::vector<int> order(zepo::kDeckSize);
  std::iota(order.begin(), order.end(), 0);
  const Move deal = Move::deal({1, 2, 3, 4}, order);
  for (auto _ : state) {
    TableState s;
    benchmark::DoNotOptimize(apply(s, deal));
  }
}
BENCHMARK(BM_ApplyDeal);

BENCHMARK_MAIN();
