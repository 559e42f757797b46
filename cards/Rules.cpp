/*
 * Picks which cards of a hand may be played, chooses one for the computer, and shows the choice on
 * the cards by enabling or disabling them.
 */
#include "cards/Rules.h"

#include <algorithm>

namespace zepo {

namespace {
bool isWildKind(const Card& c) { return c.ACTION == ACTION_CARDS::Wild || c.ACTION == ACTION_CARDS::PlusFour; }
}  // namespace

CardList ZEPO::getDroppableCardList(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const {
  CardList out;
  for (Card* c : cardsList)
    if (c->COLOR == COLOR || c->RANK == RANK) out.push_back(c);
  // A wild or +4 may already be listed through its colour or rank; the search stops it appearing
  // twice.
  for (Card* c : cardsList)
    if (isWildKind(*c) && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

// Each preference gets its own full pass, so colour beats hand position: for red and rank 5, a
// hand of blue 5, red 9 gives red 9.
Card* ZEPO::getDropCard(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const {
  for (Card* c : cardsList)
    if (c->COLOR == COLOR) return c;
  for (Card* c : cardsList)
    if (c->RANK == RANK) return c;
  for (Card* c : cardsList)
    if (isWildKind(*c)) return c;
  return nullptr;
}

void highlightDropableCards(Player& player, const CardList& droppable) {
  for (Card* c : player.mCards) {
    if (std::find(droppable.begin(), droppable.end(), c) != droppable.end()) c->enable();
    else c->disable();
  }
}

void dehighlightPlayerCards(Player& player) {
  for (Card* c : player.mCards) {
    c->enable();
    // Must follow enable(), which turns tapping on.
    c->mIsTappable = false;
  }
}

}  // namespace zepo
