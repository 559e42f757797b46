#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cards/CardKinds.h"
#include "cards/Deck.h"

namespace zepo::sim {

// Every one of the deck's 54 cards in exactly one of the lists (the draw
// pile, the discard pile, the hands). Run every frame, so it is cheap: the
// count and a sum of mixed card addresses, the same in every frame where all
// 54 are there once, are compared with the last frame that passed the whole
// test (which sorts them).
class CardCheck {
 public:
  static constexpr size_t kDeckSize = static_cast<size_t>(zepo::kDeckSize);
  // False with the reason in `why`.
  bool operator()(const std::vector<const CardList*>& lists, std::string& why);

 private:
  size_t mGoodCount = 0;
  uint64_t mGoodSum = 0;
};

}  // namespace zepo::sim
