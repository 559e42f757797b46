#pragma once
#include "cards/Deck.h"

namespace zepo {

// Hand order: cards grouped by colour, each group ascending by rank, groups
// ordered by their lowest rank (ties keep the order in which the colours
// first occur).
CardList getGroupedCards(const CardList& cards);

}  // namespace zepo
