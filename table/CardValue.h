#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "cards/CardKinds.h"

namespace zepo::table {

// One card as a value: what the rules read, and its creation index.
struct CardValue {
  CARD_COLORS color = COLOR_RED;
  int32_t rank = 0;
  ACTION_CARDS action = ACTION_CARDS::None;
  int32_t score = 0;
  int32_t id = -1;  // creation index, 0 to kDeckSize - 1
  bool operator==(const CardValue&) const = default;
};

// What each kind does lives with the cards (cards/CardKinds.h), which the
// deck is made from; the model reads it under these names.
using Kind = CardKind;
inline constexpr const auto& kKinds = kCardKinds;
using zepo::actionName;
using zepo::isAction;
using zepo::kindOf;
using zepo::waitsForColour;

// The deck in creation order: per colour its numbers, then its action
// cards by rank; then the black cards by rank.
std::vector<CardValue> deckValues();
// The card with that creation index; a value with id -1 outside the deck.
CardValue cardOf(int id);

}  // namespace zepo::table
