// What each member of a refereed room is told: its own cards face up, the
// others' as counts, everything laid on the table, never the draw pile.
#include <cmath>

#include "online/room/Referee.h"

namespace zepo::room {

using TEvent = table::Event;
using table::EventKind;

namespace {

// Times go out as whole milliseconds left: 2.5 becomes 2500, and a moment already past, such as
// -0.3, becomes 0 rather than a negative number.
int32_t ms(double seconds) { return static_cast<int32_t>(std::lround(std::max(0.0, seconds) * 1000)); }

// 0 stands for nobody, which works because rooms number their members from 1.
int32_t memberOf(const std::vector<int32_t>& members, int seat) {
  return seat >= 0 && seat < static_cast<int>(members.size()) ? members[static_cast<size_t>(seat)] : 0;
}

}  // namespace

// Flattens events into groups of six ints: kind, member, card, count, colour, time. A reader steps
// by six, so a new field changes the layout for all kinds. Fields that a kind does not use keep
// their defaults, -1 for the card and 0 for the time.
std::vector<int32_t> encodeEvents(const std::vector<TEvent>& events, const std::vector<int32_t>& members, int32_t viewer,
                                  double now) {
  std::vector<int32_t> out;
  out.reserve(events.size() * 6);
  for (const TEvent& e : events) {
    // The deal goes as each member's view instead.
    if (e.kind == EventKind::Dealt || e.kind == EventKind::Opened) continue;
    const int32_t who = memberOf(members, e.seat);
    int32_t card = -1, count = e.count, time = 0;
    switch (e.kind) {
      case EventKind::Laid:
      case EventKind::ColourAsked:
      case EventKind::Penalised: card = e.card.id; break;
      // The drawn card is named to its drawer alone; others get -1. The test for viewer 0 matters
      // because an unfilled seat also maps to 0, and without it such a draw would be shown to a
      // viewer who has no seat.
      case EventKind::Drew: card = viewer != 0 && who == viewer ? e.card.id : -1; break;
      case EventKind::TurnBegan: time = ms(e.at - now); break;
      case EventKind::GameOver: count = static_cast<int32_t>(e.order.size()); break;
      default: break;
    }
    out.insert(out.end(), {static_cast<int32_t>(e.kind), who, card, count, static_cast<int32_t>(e.colour), time});
  }
  return out;
}

// Writes a flat list: three header ints, four for each seat, the viewer's number and hand, then
// six on the piles and eight on the turn. With two seats and seven cards in the viewer's hand that
// is 3+8+2+7+6+8 = 34 ints. Order is the whole format, as nothing is labelled.
std::vector<int32_t> encodeView(const table::TableState& s, const std::vector<int32_t>& members, int32_t viewer,
                                int32_t turnNo, double turnStart, double now) {
  std::vector<int32_t> v{kRefereeProtocol, turnNo, static_cast<int32_t>(s.seats.size())};
  for (size_t i = 0; i < s.seats.size(); ++i) {
    const table::Seat& seat = s.seats[i];
    v.insert(v.end(), {memberOf(members, static_cast<int>(i)), static_cast<int32_t>(seat.hand.size()), seat.active ? 1 : 0,
                       seat.zepoOffered ? 1 : 0});
  }
  // Stays -1 for a viewer without a seat, who then gets 0 and an empty hand below. The two ints
  // are still written, so the fields after them can be found in the same way.
  int own = -1;
  for (size_t i = 0; i < members.size() && i < s.seats.size(); ++i)
    if (viewer != 0 && members[i] == viewer) own = static_cast<int>(i);
  v.push_back(own >= 0 ? viewer : 0);
  if (own >= 0) {
    const auto& hand = s.seats[static_cast<size_t>(own)].hand;
    v.push_back(static_cast<int32_t>(hand.size()));
    for (const auto& c : hand) v.push_back(c.id);
  } else {
    v.push_back(0);
  }
  v.insert(v.end(), {s.discard.empty() ? -1 : s.discard.back().id, static_cast<int32_t>(s.colour), s.rank, s.direction,
                     static_cast<int32_t>(s.drawPile.size()), static_cast<int32_t>(s.discard.size())});
  // Between games the member and both times are 0, so stale values of the turn and deadline do not
  // go out.
  v.insert(v.end(), {s.playing() ? memberOf(members, s.turn) : 0, s.playing() ? ms(s.deadline - now) : 0,
                     s.playing() ? ms(turnStart - now) : 0, s.pending == table::Pending::Colour ? 1 : 0,
                     s.moves.took ? 1 : 0, s.moves.laid ? 1 : 0, s.over ? 1 : 0, s.ended ? 1 : 0});
  return v;
}

// Lists the winners, then member, hand size and card ids for each seat, all hands open. The seats
// are not counted in the list: a reader takes the number from the view or reads to the end.
// Members {5,7} with a win order of 2,1 begin 2,7,5.
std::vector<int32_t> encodeReveal(const table::TableState& s, const std::vector<int32_t>& members) {
  std::vector<int32_t> v{static_cast<int32_t>(s.winOrder.size())};
  // The model numbers its members 1 to n by seat.
  for (int m : s.winOrder) v.push_back(memberOf(members, m - 1));
  for (size_t i = 0; i < s.seats.size(); ++i) {
    v.push_back(memberOf(members, static_cast<int>(i)));
    v.push_back(static_cast<int32_t>(s.seats[i].hand.size()));
    for (const auto& c : s.seats[i].hand) v.push_back(c.id);
  }
  return v;
}

}  // namespace zepo::room
