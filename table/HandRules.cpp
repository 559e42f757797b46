/*
 * Runs the table model's rules over hands of card objects. The rule helpers read each card through
 * `value` and answer with positions in the hand, which the methods turn back into the caller's own
 * pointers; no card is copied or created. `valueOf` also looks up the creation index, in a table
 * built from the deck on first use.
 */
#include "table/HandRules.h"

#include <algorithm>
#include <array>

#include "cards/Card.h"
#include "table/Rules.h"

namespace zepo {

namespace {
// Creation index by colour and rank; -1 where the deck has no such card.
const std::array<std::array<int, 16>, 5>& idTable() {
  static const auto t = [] {
    std::array<std::array<int, 16>, 5> out{};
    for (auto& row : out) row.fill(-1);
    for (const table::CardValue& c : table::deckValues())
      if (c.color >= 0 && c.color < 5 && c.rank >= 0 && c.rank < 16)
        out[static_cast<size_t>(c.color)][static_cast<size_t>(c.rank)] = c.id;
    return out;
  }();
  return t;
}
// Leaves the id at -1; `valueOf` fills it in.
table::CardValue value(const Card* c) { return {c->COLOR, c->RANK, c->ACTION, c->SCORE, -1}; }
}  // namespace

table::CardValue valueOf(const Card& c) {
  table::CardValue v = value(&c);
  // The same bounds as the table's: a colour or rank outside them keeps id -1 instead of reading
  // past the array.
  if (c.COLOR >= 0 && c.COLOR < 5 && c.RANK >= 0 && c.RANK < 16)
    v.id = idTable()[static_cast<size_t>(c.COLOR)][static_cast<size_t>(c.RANK)];
  return v;
}

bool ZEPO::isPlayable(const Card& c, int rank, CARD_COLORS color) {
  return table::isPlayable(c.COLOR, c.RANK, c.ACTION, rank, color);
}

CardList ZEPO::getDroppableCardList(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const {
  CardList out;
  for (size_t i : table::playablePositions(cardsList, value, RANK, COLOR)) out.push_back(cardsList[i]);
  return out;
}

Card* ZEPO::getDropCard(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const {
  const int i = table::choicePosition(cardsList, value, RANK, COLOR);
  // The test must come before the cast, since a negative position would become a huge index.
  return i < 0 ? nullptr : cardsList[static_cast<size_t>(i)];
}

Card* ZEPO::getTimeOutCard(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const {
  const int i = table::timeOutLayPosition(cardsList, value, RANK, COLOR);
  return i < 0 ? nullptr : cardsList[static_cast<size_t>(i)];
}

void highlightDropableCards(Player& player, const CardList& droppable) {
  for (Card* c : player.mCards) {
    // Compares pointers, not values: an equal card that is another object does not count as
    // droppable.
    if (std::find(droppable.begin(), droppable.end(), c) != droppable.end()) c->enable();
    else c->disable();
  }
}

void dehighlightPlayerCards(Player& player) {
  for (Card* c : player.mCards) {
    c->enable();
    // Set after enable(), so the flag ends up false whatever enable() does to it.
    c->mIsTappable = false;
  }
}

}  // namespace zepo
