/*
 * Times one grouping of a 20-card hand followed by one card choice; the deck and the hand are
 * built before the timed loop.
 */
#include <benchmark/benchmark.h>

#include "cards/CardTemplate.h"
#include "cards/Deck.h"
#include "cards/HandOrder.h"
#include "table/HandRules.h"
#include "engine/HeadlessDriver.h"

using namespace zepo;

// Hand order then the computer's choice, on a 20-card hand.
static void BM_GroupThenChoose(benchmark::State& state) {
  engine::Device d;
  engine::HeadlessDriver drv(d);
  auto& root = d.create("cards");
  auto& deck = d.create("deck").addComponent<Deck>();
  deck.mRefCard = buildCardTemplate(d, nullptr).ref();
  deck.mCardRoot = root.ref();
  drv.step();
  CardList hand;
  // 7 and 54 share no factor, so the 20 indices all differ: 0, 7 ... 49, 2, 9 ...
  for (int i = 0; i < 20; ++i) hand.push_back(deck.mCards[static_cast<size_t>((i * 7) % 54)]);
  ZEPO rules;
  for (auto _ : state) {
    CardList ordered = getGroupedCards(hand);
    benchmark::DoNotOptimize(rules.getDropCard(ordered, 9, COLOR_YELLOW));
  }
}
BENCHMARK(BM_GroupThenChoose);

BENCHMARK_MAIN();
