#pragma once
#include "cards/CardTypes.h"

namespace zepo {

// What the player on the move has done in the current turn. Every table
// applies the same moves in the room's one order, so this is alike on
// every table, and each move is judged against it before it is applied.
struct TurnMoves {
  int player = -1;         // member number on the move; -1 between games
  int serial = 0;          // turns begun at this table, for checks that come later
  bool took = false;       // its one voluntary take from the draw pile (or the time-out's)
  bool timeOutTook = false;  // the take of a turn that ran out, after its voluntary one
  bool laid = false;       // its one card
  ACTION_CARDS laidAction = ACTION_CARDS::None;  // what that card does: it alone decides the next seat
  bool colourDue = false;  // its wild or +4 waits for a colour
  bool passed = false;     // took, lays nothing: the turn is over
  bool playedFor = false;  // the master played this turn for a silent member
  int moves = 0;           // cards, colours and takes applied in this turn, in the room's order
  int takes() const { return static_cast<int>(took) + static_cast<int>(timeOutTook); }
  bool done() const { return passed || (laid && !colourDue); }
};

}  // namespace zepo
