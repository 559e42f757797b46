/*
 * Makes a random draw-pile order and applies one to a pile. getShuffledCardIndices feeds
 * 0..kDeckSize-1 to shuffleIndexes, and reorderByIndices moves the cards once isPermutation
 * accepts the order. An order is plain indexes, so it can be made on one device and applied on
 * another.
 */
#include "cards/ShuffledOrder.h"

#include <numeric>
#include <string>

#include "cards/CardKinds.h"

namespace zepo {

std::vector<int> getShuffledCardIndices(engine::Random& rng) {
  std::vector<int> in(kDeckSize);
  std::iota(in.begin(), in.end(), 0);
  return shuffleIndexes(in, rng);
}

std::vector<int> shuffleIndexes(std::vector<int>& inList, engine::Random& rng) {
  std::vector<int> out;
  out.reserve(inList.size());
  while (!inList.empty()) {
    // Each draw removes its entry, so nothing repeats: from 0 1 2, draws of k = 1, 1, 0 give 1 2
    // 0.
    const int k = rng.range(0, static_cast<int>(inList.size()));
    out.push_back(inList[static_cast<size_t>(k)]);
    inList.erase(inList.begin() + k);
  }
  return out;
}

bool isPermutation(const std::vector<int>& order, size_t size) {
  if (order.size() != size) return false;
  // With the length equal, in-range values without a repeat must cover every position.
  std::vector<bool> seen(size, false);
  for (int v : order) {
    if (v < 0 || static_cast<size_t>(v) >= size || seen[static_cast<size_t>(v)]) return false;
    seen[static_cast<size_t>(v)] = true;
  }
  return true;
}

bool reorderByIndices(CardList& pile, const std::vector<int>& order, engine::DebugLog& log) {
  log.debug("COUNT: " + std::to_string(order.size()));
  if (!isPermutation(order, pile.size())) {
    log.debug("updateCardIndices: refused an order that is not a permutation of 0.." +
              std::to_string(static_cast<int>(pile.size()) - 1));
    return false;
  }
  CardList next;
  next.reserve(pile.size());
  for (int i : order) next.push_back(pile[static_cast<size_t>(i)]);
  pile = std::move(next);
  return true;
}

}  // namespace zepo
