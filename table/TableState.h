#pragma once
#include <string>
#include <vector>

#include "table/CardValue.h"
#include "table/HouseRules.h"

namespace zepo::table {

inline constexpr double kTurnSeconds = 15;  // every seat's turn, local and online
inline constexpr int kHandSize = 7;          // dealt to each seat
inline constexpr size_t kRefillAt = 10;      // a draw from a pile this low refills it first
inline constexpr size_t kPileKept = 2;       // the refill leaves the discard pile's top two
inline constexpr int kCatchPenalty = 2;      // cards for a ZEPO call offered and not made
inline constexpr int kClockwise = 0;
inline constexpr int kAnticlockwise = 1;

struct Seat {
  int member = 0;  // member number, 1 to the number of seats
  std::vector<CardValue> hand;
  bool active = true;
  bool zepoOffered = false;  // offered the call and not made it: caught when the turn ends
};

// What the seat on the move has done in its turn.
struct TurnMoves {
  bool took = false;      // its one voluntary take
  bool laid = false;      // its one card
  bool timedOut = false;  // its time ran out
  int taken = -1;         // the last card its take gave it (creation index)
};

// What the seat on the move still owes for the card it laid.
enum class Pending { None, Colour, Target };

// The whole table as a value. Piles run bottom first: a draw takes the last
// card, the deal takes the first and a refill puts cards back at the front.
struct TableState {
  std::vector<Seat> seats;
  std::vector<CardValue> drawPile;
  std::vector<CardValue> discard;
  CARD_COLORS colour = COLOR_RED;  // in force
  int32_t rank = 1;                // in force
  int direction = kClockwise;
  int turn = -1;         // the seat on the move; -1 before the first turn
  double deadline = 0;   // when the turn's time runs out, on the caller's clock
  Pending pending = Pending::None;
  HouseRules rules;      // agreed before the deal, kept for the game
  int stack = 0;         // cards the seat on the move takes unless it answers the stack
  TurnMoves moves;
  ACTION_CARDS lastAction = ACTION_CARDS::None;  // of the card laid this turn
  bool over = false;     // a hand emptied: the game is over
  bool ended = false;    // too few players are left for the game to go on
  std::vector<int> winOrder;  // member numbers, best first, once over

  int activeCount() const;
  std::vector<bool> activeSeats() const;
  int seatOf(int member) const;  // -1 when no seat holds it
  bool playing() const { return turn >= 0 && !over && !ended; }
};

}  // namespace zepo::table
