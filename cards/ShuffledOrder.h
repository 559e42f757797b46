#pragma once
#include <vector>

#include "cards/Deck.h"
#include "engine/Log.h"
#include "engine/Random.h"

namespace zepo {

// A shuffled index order: entry i is the creation index of the card that goes
// to position i of the draw pile.
std::vector<int> getShuffledCardIndices(engine::Random& rng);
// The entries of `inList` in a random order; `inList` is left empty.
std::vector<int> shuffleIndexes(std::vector<int>& inList, engine::Random& rng);

// True when `order` is a permutation of 0..size-1.
bool isPermutation(const std::vector<int>& order, size_t size);

// Reorders `pile` (in creation order) by `order`: writes "COUNT: n", then
// replaces the pile. An order that is not a permutation of the pile's
// positions (it may come from another device) is refused with a debug line
// and leaves the pile as it was; the result says which happened.
bool reorderByIndices(CardList& pile, const std::vector<int>& order, engine::DebugLog& log);

}  // namespace zepo
