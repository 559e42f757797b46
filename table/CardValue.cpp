/*
 * Builds the deck from the table of card kinds and finds cards by creation index. A card's id is
 * its position in the built vector, so the order of the pushes fixes every id.
 */
#include "table/CardValue.h"

#include <algorithm>

namespace zepo::table {

namespace {
std::vector<CardValue> build() {
  std::vector<const Kind*> coloured, black;
  for (const Kind& k : kKinds) {
    // Number cards come from the loop over n below, so kinds without an action are left out here.
    if (k.action == ACTION_CARDS::None) continue;
    (k.black ? black : coloured).push_back(&k);
  }
  auto byRank = [](const Kind* a, const Kind* b) { return a->rank < b->rank; };
  std::sort(coloured.begin(), coloured.end(), byRank);
  std::sort(black.begin(), black.end(), byRank);
  std::vector<CardValue> out;
  for (int c = 0; c < kColours; ++c) {
    const auto colour = static_cast<CARD_COLORS>(c);
    // The size before the push becomes the id: the first card gets 0, and id and position stay
    // equal.
    for (int n = 0; n < kNumbersPerColour; ++n)
      out.push_back({colour, n, ACTION_CARDS::None, n, static_cast<int32_t>(out.size())});
    for (const Kind* k : coloured) out.push_back({colour, k->rank, k->action, k->score, static_cast<int32_t>(out.size())});
  }
  for (const Kind* k : black) out.push_back({COLOR_BLACK, k->rank, k->action, k->score, static_cast<int32_t>(out.size())});
  return out;
}
}  // namespace

std::vector<CardValue> deckValues() {
  static const std::vector<CardValue> deck = build();
  return deck;
}

CardValue cardOf(int id) {
  static const std::vector<CardValue> deck = build();
  if (id < 0 || id >= static_cast<int>(deck.size())) return {};
  return deck[static_cast<size_t>(id)];
}

}  // namespace zepo::table
