#pragma once
#include <vector>

#include "cards/CardTypes.h"
#include "table/HouseRules.h"

namespace zepo::table {

enum class MoveKind {
  Deal,          // seat the members, order the pile, deal, open a card, begin the first turn
  Lay,           // `seat` lays the card `card` (creation index)
  Take,          // `seat` takes its one card of the turn
  Pass,          // `seat` lays nothing after its take: the turn passes
  Colour,        // `seat` names the colour its wild or +4 waits for
  OfferZepo,     // `seat` is offered the ZEPO call
  CallZepo,      // `seat` makes the call
  TimeOut,       // `seat`'s time ran out: the rules move for it (`colour` if one is due)
  Leave,         // `seat`'s player left
  Target,        // `seat` names the seat `target` its 7 swaps hands with
  JumpIn,        // `seat` lays `card` out of turn on the card just laid
};

struct Move {
  MoveKind kind = MoveKind::Lay;
  int seat = -1;
  int card = -1;
  CARD_COLORS colour = COLOR_RED;
  int target = -1;
  double at = 0;  // the caller's clock: a turn begun by this move runs out kTurnSeconds later
  // Deal only: members by seat (seat 0 first), the shuffled index order,
  // and the member who opens.
  std::vector<int> members;
  std::vector<int> order;
  int opener = 1;
  HouseRules rules;  // for the game this deal begins

  static Move deal(std::vector<int> members, std::vector<int> order, int opener = 1, double at = 0,
                   HouseRules rules = {}) {
    Move m = of(MoveKind::Deal, -1, at);
    m.members = std::move(members);
    m.order = std::move(order);
    m.opener = opener;
    m.rules = rules;
    return m;
  }
  static Move of(MoveKind k, int seat, double at, int card = -1, CARD_COLORS c = COLOR_RED) {
    Move m;
    m.kind = k;
    m.seat = seat;
    m.card = card;
    m.colour = c;
    m.at = at;
    return m;
  }
  static Move lay(int seat, int card, double at = 0) { return of(MoveKind::Lay, seat, at, card); }
  static Move take(int seat, double at = 0) { return of(MoveKind::Take, seat, at); }
  static Move pass(int seat, double at = 0) { return of(MoveKind::Pass, seat, at); }
  static Move colourOf(int seat, CARD_COLORS c, double at = 0) { return of(MoveKind::Colour, seat, at, -1, c); }
  static Move offerZepo(int seat, double at = 0) { return of(MoveKind::OfferZepo, seat, at); }
  static Move callZepo(int seat, double at = 0) { return of(MoveKind::CallZepo, seat, at); }
  static Move timeOut(int seat, CARD_COLORS c, double at) { return of(MoveKind::TimeOut, seat, at, -1, c); }
  static Move leave(int seat, double at = 0) { return of(MoveKind::Leave, seat, at); }
  static Move targetOf(int seat, int target, double at = 0) {
    Move m = of(MoveKind::Target, seat, at);
    m.target = target;
    return m;
  }
  static Move jumpIn(int seat, int card, double at = 0) { return of(MoveKind::JumpIn, seat, at, card); }
};

}  // namespace zepo::table
