#pragma once
#include <cstddef>
#include <vector>

#include "table/CardValue.h"
#include "table/TableState.h"

namespace zepo::table {

// The playable test: the colour in force, the rank in force, or a black card.
constexpr bool isPlayable(CARD_COLORS color, int32_t rank, ACTION_CARDS action, int32_t rankInForce,
                          CARD_COLORS colourInForce) {
  return color == colourInForce || rank == rankInForce || kindOf(action).black;
}
constexpr bool isPlayable(const CardValue& c, int32_t rankInForce, CARD_COLORS colourInForce) {
  return isPlayable(c.color, c.rank, c.action, rankInForce, colourInForce);
}

// Written once over any hand: `value(card)` gives a card's CardValue.
// The positions of the playable cards: those matching by colour or rank in
// hand order, then the black ones.
template <class Hand, class Value>
std::vector<size_t> playablePositions(const Hand& hand, Value value, int32_t rank, CARD_COLORS colour) {
  std::vector<size_t> out;
  size_t i = 0;
  for (const auto& c : hand) {
    const CardValue v = value(c);
    if (v.color == colour || v.rank == rank) out.push_back(i);
    ++i;
  }
  i = 0;
  for (const auto& c : hand) {
    const CardValue v = value(c);
    if (kindOf(v.action).black && !(v.color == colour || v.rank == rank)) out.push_back(i);
    ++i;
  }
  return out;
}

// The computer's choice: the first card of the colour in force, else of the
// rank in force, else a black card; -1 when none.
template <class Hand, class Value>
int choicePosition(const Hand& hand, Value value, int32_t rank, CARD_COLORS colour) {
  int i = 0;
  for (const auto& c : hand) {
    if (value(c).color == colour) return i;
    ++i;
  }
  i = 0;
  for (const auto& c : hand) {
    if (value(c).rank == rank) return i;
    ++i;
  }
  i = 0;
  for (const auto& c : hand) {
    if (kindOf(value(c).action).black) return i;
    ++i;
  }
  return -1;
}

// The next seat loses its turn after a card of this kind, with `active`
// seats still in the game.
constexpr bool skipsNext(ACTION_CARDS a, int active) {
  const Kind& k = kindOf(a);
  return k.skipsNext || (k.reverses && active == 2);
}

// The seat after `seat` in the direction of play (0 clockwise), passing
// over seats that are not active; with `skip`, the active one after that.
// -1 when a pass round the table finds nobody active.
int nextSeat(const std::vector<bool>& active, int seat, int direction, bool skip);

// The time-out's move, when no colour is due: the card the computer would
// choose is laid when it is a number card; else one card is taken.
// The position of the card to lay, or -1 to take.
template <class Hand, class Value>
int timeOutLayPosition(const Hand& hand, Value value, int32_t rank, CARD_COLORS colour) {
  const int i = choicePosition(hand, value, rank, colour);
  if (i < 0) return -1;
  size_t k = 0;
  for (const auto& c : hand)
    if (k++ == static_cast<size_t>(i)) return value(c).action == ACTION_CARDS::None ? i : -1;
  return -1;
}

// Jump-in: the deck holds one card of each colour and rank, so the card that
// may come in out of turn is the one of the same rank as the card just laid,
// in another colour.
constexpr bool jumpsIn(const CardValue& top, const CardValue& c) {
  return c.rank == top.rank && c.id != top.id && !kindOf(c.action).black;
}

// Seven and zero: which number cards move hands.
constexpr bool swapsHands(const CardValue& c) { return c.action == ACTION_CARDS::None && c.rank == 7; }
constexpr bool passesHands(const CardValue& c) { return c.action == ACTION_CARDS::None && c.rank == 0; }

// Nothing on the table can change again: no card to take (the draw pile is
// empty and the discard pile holds no more than the top cards a refill
// keeps) and no active seat holds a card it may lay. The game cannot go on.
// Only a seat that left can take the cards out of play for good: with every
// seat still in, the colour in force is in some hand.
constexpr bool blocked(size_t drawPile, size_t discard, bool anyPlayable, bool anyLeft) {
  return anyLeft && drawPile == 0 && discard <= kPileKept && !anyPlayable;
}

// The ZEPO call is offered with two cards in hand, one or two of them playable.
constexpr bool offersZepo(size_t handSize, size_t playable) {
  return handSize == 2 && (playable == 1 || playable == 2);
}

}  // namespace zepo::table
