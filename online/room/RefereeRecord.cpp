// A refereed game as the record the simulator writes (docs/game-record.md):
// seats are the table's (seat 0 is the room's first member), members the
// room's numbers.
#include <cstdio>

#include "online/room/Referee.h"

namespace zepo::room {

using TEvent = table::Event;
using table::EventKind;

namespace {

// Four ints take at most 11 characters each; with three commas, two brackets and the terminator
// that is 50, inside the 64 here. Widening a field or adding one means counting again, because
// snprintf would cut the text and leave broken JSON.
std::string card(const table::CardValue& c) {
  char b[64];
  std::snprintf(b, sizeof b, "[%d,%d,%d,%d]", static_cast<int>(c.color), c.rank, static_cast<int>(c.action), c.score);
  return b;
}

// The comma goes before each element but the first, so {3,5} gives "[3,5]" and an empty vector
// "[]".
std::string ints(const std::vector<int32_t>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}

}  // namespace

// Turns one move and its events into JSON lines, one object to a line. All of them share the
// prefix in `head`, so a whole move carries the same time and game number; t 12.5 and game 3 start
// each line with {"t":12.500,"game":3,"ev":.
std::string recordLines(const table::Move& m, const std::vector<TEvent>& events, const table::TableState& after,
                        const std::vector<int32_t>& members, int game, double t) {
  char head[96];
  std::snprintf(head, sizeof head, "{\"t\":%.3f,\"game\":%d,\"ev\":", t, game);
  std::string out;
  // `rest` must be empty or begin with a comma, since it follows the closing quote of the event
  // name. Neither argument is escaped, which holds as long as names are plain literals and the
  // rest is built from numbers and fixed text.
  auto line = [&](const std::string& ev, const std::string& rest) {
    out += head;
    out += "\"" + ev + "\"" + rest + "}\n";
  };
  auto seat = [](int s) { return ",\"seat\":" + std::to_string(s); };
  // A seat outside the members gives 0 rather than reading past the vector.
  auto member = [&](int s) { return s >= 0 && s < static_cast<int>(members.size()) ? members[static_cast<size_t>(s)] : 0; };
  // The table and order lines are written before the event loop, so a reader knows the seats
  // before the first deal line names one.
  if (m.kind == table::MoveKind::Deal) {
    std::string seats = "[";
    for (size_t i = 0; i < members.size(); ++i)
      seats += std::string(i ? "," : "") + "{\"seat\":" + std::to_string(i) + ",\"member\":" + std::to_string(members[i]) +
               ",\"kind\":\"network\"}";
    line("table", ",\"players\":" + std::to_string(members.size()) + ",\"seats\":" + seats + "]");
    std::vector<int32_t> order(m.order.begin(), m.order.end());
    line("order", ",\"indices\":" + ints(order));
  }
  for (const TEvent& e : events) {
    switch (e.kind) {
      case EventKind::Dealt: line("deal", seat(e.seat) + ",\"card\":" + card(e.card)); break;
      case EventKind::Opened: line("open", ",\"card\":" + card(e.card)); break;
      case EventKind::TurnBegan: {
        std::string hand = "[";
        // The hand comes from the state after the whole move, not from the moment of the event.
        // The seat is used as an index without a check, so a TurnBegan event has to carry a real
        // one.
        const auto& h = after.seats[static_cast<size_t>(e.seat)].hand;
        for (size_t i = 0; i < h.size(); ++i) hand += (i ? "," : "") + card(h[i]);
        line("turn", seat(e.seat) + ",\"member\":" + std::to_string(member(e.seat)) + ",\"hand\":" + hand + "]");
        break;
      }
      // One event becomes two lines with the same seat and card, "play" and then "land".
      case EventKind::Laid:
        line("play", seat(e.seat) + ",\"card\":" + card(e.card));
        line("land", seat(e.seat) + ",\"card\":" + card(e.card));
        break;
      case EventKind::ColourChosen: line("color", ",\"color\":" + std::to_string(e.colour)); break;
      case EventKind::Drew: line("draw", seat(e.seat) + ",\"card\":" + card(e.card)); break;
      case EventKind::Refilled: line("refill", ",\"moved\":" + std::to_string(e.count)); break;
      // For this kind the count field carries the direction, not a number of things.
      case EventKind::Reversed: line("direction", ",\"dir\":" + std::to_string(e.count)); break;
      case EventKind::TimedOut: line("timeout", seat(e.seat)); break;
      case EventKind::ZepoOffered: line("zepo_offer", seat(e.seat)); break;
      case EventKind::ZepoCalled: line("zepo_call", seat(e.seat)); break;
      case EventKind::ZepoWithdrawn: line("zepo_withdraw", seat(e.seat)); break;
      case EventKind::Caught: line("catch", seat(e.seat)); break;
      case EventKind::GameOver: {
        std::vector<int32_t> order, cards;
        // The winning order numbers players from 1, hence the -1: with members {4,9}, an order of
        // 2,1 is written as [9,4]. The cards list beside it runs by seat instead, so the two
        // arrays do not line up by position.
        for (int w : e.order) order.push_back(member(w - 1));
        for (const auto& s : after.seats) cards.push_back(static_cast<int32_t>(s.hand.size()));
        line("gameover", ",\"order\":" + ints(order) + ",\"cards\":" + ints(cards));
        break;
      }
      // Kinds without a case, ColourAsked and Penalised among them, leave no line in the record.
      default: break;
    }
  }
  return out;
}

}  // namespace zepo::room
