/*
 * Sorts a hand for display by collecting cards per colour, sorting inside each group and then
 * ordering the groups by their first card. Red 9, blue 2, red 5 becomes blue 2, red 5, red 9.
 */
#include "cards/HandOrder.h"

#include <algorithm>
#include <array>

namespace zepo {

CardList getGroupedCards(const CardList& cards) {
  // At most six colours: fixed arrays keep this free of small allocations.
  std::array<int, 6> groupOf;
  groupOf.fill(-1);
  std::array<CardList, 6> groups;
  int ngroups = 0;
  for (Card* c : cards) {
    // Clamping keeps an out-of-range colour inside the six-entry arrays.
    const int col = std::clamp(static_cast<int>(c->COLOR), 0, 5);
    if (groupOf[col] < 0) groupOf[col] = ngroups++;
    groups[groupOf[col]].push_back(c);
  }
  for (int g = 0; g < ngroups; ++g)
    std::stable_sort(groups[g].begin(), groups[g].end(), [](Card* a, Card* b) { return a->RANK < b->RANK; });
  std::array<int, 6> order{0, 1, 2, 3, 4, 5};
  // Only the first ngroups groups hold cards, so limiting the sort to them keeps front() valid.
  std::stable_sort(order.begin(), order.begin() + ngroups,
                   [&](int a, int b) { return groups[a].front()->RANK < groups[b].front()->RANK; });
  CardList out;
  out.reserve(cards.size());
  for (int i = 0; i < ngroups; ++i) out.insert(out.end(), groups[order[i]].begin(), groups[order[i]].end());
  return out;
}

}  // namespace zepo
