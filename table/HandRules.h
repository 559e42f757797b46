#pragma once
#include "cards/Player.h"
#include "table/CardValue.h"

namespace zepo {

// A card object's value for the table model's rules.
table::CardValue valueOf(const Card& c);

// The table model's playable test and computer choice over a hand of card
// objects (in hand order), the rank in force and the colour in force.
class ZEPO {
 public:
  PlayerList mPlayers;

  void setPlayers(const PlayerList& players) { mPlayers = players; }

  static bool isPlayable(const Card& c, int rank, CARD_COLORS color);
  // Cards matching by colour or rank, in hand order, then wilds and +4s.
  CardList getDroppableCardList(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const;
  // First card of the colour in force, else of the rank in force, else a
  // wild or +4; null when none.
  Card* getDropCard(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const;
  // The card the time-out lays, or null when it takes one instead.
  Card* getTimeOutCard(const CardList& cardsList, int RANK, CARD_COLORS COLOR) const;
};

// Seat 0's hand: cards in `droppable` enabled, every other card disabled.
void highlightDropableCards(Player& player, const CardList& droppable);
// Every card of the hand looks enabled but ignores taps.
void dehighlightPlayerCards(Player& player);

}  // namespace zepo
