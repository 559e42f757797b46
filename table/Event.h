#pragma once
#include <string>
#include <vector>

#include "table/CardValue.h"

namespace zepo::table {

enum class EventKind {
  Dealt,          // `card` to `seat`
  Opened,         // `card` opens the discard pile
  TurnBegan,      // `seat` is on the move until `at`
  Laid,           // `seat` laid `card`
  ColourAsked,    // `seat`'s wild or +4 waits for a colour
  ColourChosen,   // `colour` is in force
  Reversed,       // the direction of play is now `count` (0 clockwise)
  Penalised,      // `seat` is to take `count` cards for the card laid
  Drew,           // `seat` took `card` from the draw pile
  DrawPileEmpty,  // `seat` was to take a card and none was left anywhere
  Refilled,       // `count` cards went from under the discard pile's top two to under the draw pile
  ZepoOffered,
  ZepoWithdrawn,
  ZepoCalled,
  Caught,         // `seat` let its offered call go: two cards follow
  TimedOut,
  Left,
  GameOver,       // `order`: member numbers, best first
  Ended,          // too few players are left
  Stacked,        // `seat` must answer the stack or take its `count` cards
  TargetAsked,    // `seat`'s 7 waits for the seat to swap hands with
  HandsSwapped,   // `seat` and seat `count` swapped hands
  HandsPassed,    // every active hand went to the next active seat in direction `count`
  JumpedIn,       // `seat` lays `card` out of turn; play goes on from it
};

struct Event {
  EventKind kind = EventKind::Dealt;
  int seat = -1;
  CardValue card{};
  int count = 0;
  CARD_COLORS colour = COLOR_NONE;
  double at = 0;
  std::vector<int> order;
  bool operator==(const Event&) const = default;
};

const char* eventName(EventKind k);

// What a move did: its events, or why it was refused (the state is then
// as it was).
struct Applied {
  std::vector<Event> events;
  std::string refused;
  bool ok() const { return refused.empty(); }
};

}  // namespace zepo::table
