#pragma once
#include <string>
#include <vector>

#include "table/Event.h"
#include "table/Move.h"
#include "table/TableState.h"

namespace zepo::table {

// Applies one move: the events it gives, in order, with the state moved on;
// or a refusal, with the state untouched. Deterministic: the move carries
// everything chance decides (the deck order, a chosen colour).
Applied apply(TableState& state, const Move& move);

// Why `move` does not fit `state` now; empty when it does.
std::string refusal(const TableState& state, const Move& move);

// The moves `seat` may make now (not the time-out, which needs the clock).
std::vector<Move> legalMoves(const TableState& state, int seat);

// What a computer player does in its turn: the call when it lays from two
// cards, then its card; or a take.
std::vector<Move> computerMoves(const TableState& state, int seat, double at = 0);

// The seat a 7 of `seat` swaps hands with when the seat does not choose
// (a computer, a time-out): the active one with the fewest cards, the first
// in the direction of play among equals; -1 when none.
int fewestCardsTarget(const TableState& state, int seat);

// The colour a computer names for its wild or +4: the one it holds most of.
CARD_COLORS computerColour(const TableState& state, int seat);

// A computer out of turn: it jumps in whenever it holds the card for it.
std::vector<Move> computerJumpIn(const TableState& state, int seat, double at = 0);

// The next seat from `seat`, with the skip decided by the card laid.
int nextSeatAfter(const TableState& state, int seat, ACTION_CARDS laid);

// Nothing on the table can change again (see `blocked`): the game ends.
bool isBlocked(const TableState& state);

}  // namespace zepo::table
