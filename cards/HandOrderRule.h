#pragma once
#include <algorithm>
#include <array>
#include <vector>

namespace zepo {

// Hand order: cards grouped by colour, each group ascending by rank, groups
// ordered by their lowest rank (ties keep the order in which the colours
// first occur). Written once over any card type: `colour(c)` is 0 to 5,
// `rank(c)` the card's rank.
template <class C, class Colour, class Rank>
std::vector<C> handOrder(const std::vector<C>& cards, Colour colour, Rank rank) {
  // At most six colours: fixed arrays keep this free of small allocations.
  std::array<int, 6> groupOf;
  groupOf.fill(-1);
  std::array<std::vector<C>, 6> groups;
  int ngroups = 0;
  for (const C& c : cards) {
    const int col = std::clamp(static_cast<int>(colour(c)), 0, 5);
    if (groupOf[col] < 0) groupOf[col] = ngroups++;
    groups[groupOf[col]].push_back(c);
  }
  for (int g = 0; g < ngroups; ++g)
    std::stable_sort(groups[g].begin(), groups[g].end(), [&](const C& a, const C& b) { return rank(a) < rank(b); });
  std::array<int, 6> order{0, 1, 2, 3, 4, 5};
  std::stable_sort(order.begin(), order.begin() + ngroups,
                   [&](int a, int b) { return rank(groups[a].front()) < rank(groups[b].front()); });
  std::vector<C> out;
  out.reserve(cards.size());
  for (int i = 0; i < ngroups; ++i) out.insert(out.end(), groups[order[i]].begin(), groups[order[i]].end());
  return out;
}

}  // namespace zepo
