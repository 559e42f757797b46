/*
 * Applies handOrder to card pointers, reading COLOR and RANK; the input stays untouched.
 */
#include "cards/HandOrder.h"

#include "cards/HandOrderRule.h"

namespace zepo {

CardList getGroupedCards(const CardList& cards) {
  return handOrder(cards, [](const Card* c) { return c->COLOR; }, [](const Card* c) { return c->RANK; });
}

}  // namespace zepo
