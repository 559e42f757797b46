// Positions and moves written short, for the tests of the table model.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "table/Apply.h"

namespace zepo::table {

// "r9" red 9, "gS" green skip, "bR" blue reverse, "y+" yellow +2, "P4" +4, "W" wild.
inline CardValue card(const std::string& s) {
  const std::vector<CardValue> deck = deckValues();
  if (s == "P4" || s == "W") {
    const ACTION_CARDS a = s == "W" ? ACTION_CARDS::Wild : ACTION_CARDS::PlusFour;
    return *std::find_if(deck.begin(), deck.end(), [&](const CardValue& c) { return c.action == a; });
  }
  const int colour = static_cast<int>(std::string("rgby").find(s[0]));
  int rank = s[1] - '0';
  if (s[1] == 'S') rank = RANK_SKIP;
  if (s[1] == 'R') rank = RANK_REVERSE;
  if (s[1] == '+') rank = RANK_PLUS_TWO;
  return *std::find_if(deck.begin(), deck.end(), [&](const CardValue& c) { return c.color == colour && c.rank == rank; });
}

inline std::string name(const CardValue& c) {
  if (c.action == ACTION_CARDS::PlusFour) return "P4";
  if (c.action == ACTION_CARDS::Wild) return "W";
  std::string out(1, "rgby"[c.color]);
  if (c.rank < 10) out += static_cast<char>('0' + c.rank);
  else out += c.rank == RANK_SKIP ? 'S' : c.rank == RANK_REVERSE ? 'R' : '+';
  return out;
}

inline std::vector<CardValue> cards(std::initializer_list<const char*> names) {
  std::vector<CardValue> out;
  for (const char* n : names) out.push_back(card(n));
  return out;
}

// One line per event: "laid 0 r5", "turn 1", "drew 2 b3", "caught 0" ...
inline std::string describe(const std::vector<Event>& events) {
  std::ostringstream o;
  for (const Event& e : events) {
    if (o.tellp() > 0) o << "; ";
    o << eventName(e.kind);
    switch (e.kind) {
      case EventKind::Dealt:
      case EventKind::Laid:
      case EventKind::Drew: o << ' ' << e.seat << ' ' << name(e.card); break;
      case EventKind::Opened: o << ' ' << name(e.card); break;
      case EventKind::ColourChosen: o << ' ' << "rgby"[e.colour]; break;
      case EventKind::Reversed:
      case EventKind::Refilled: o << ' ' << e.count; break;
      case EventKind::Penalised:
      case EventKind::Stacked:
      case EventKind::HandsSwapped: o << ' ' << e.seat << ' ' << e.count; break;
      case EventKind::JumpedIn: o << ' ' << e.seat << ' ' << name(e.card); break;
      case EventKind::GameOver:
        for (int m : e.order) o << ' ' << m;
        break;
      case EventKind::Ended: break;
      default: o << ' ' << e.seat; break;
    }
  }
  return o.str();
}

// A position: hands by seat, the draw pile (its top last), the discard
// pile's top, the seat on the move.
inline TableState position(std::vector<std::vector<CardValue>> hands, std::vector<CardValue> draw, const char* top,
                    int turn = 0) {
  TableState s;
  for (size_t i = 0; i < hands.size(); ++i) {
    Seat seat;
    seat.member = static_cast<int>(i) + 1;
    seat.hand = hands[i];
    s.seats.push_back(seat);
  }
  s.drawPile = std::move(draw);
  s.discard = cards({top});
  s.colour = s.discard.back().color;
  s.rank = s.discard.back().rank;
  s.turn = turn;
  s.deadline = kTurnSeconds;
  return s;
}

// Every card of the deck is in exactly one place.
inline void expectWholeDeck(const TableState& s, const std::string& why) {
  std::vector<int> ids;
  for (const Seat& seat : s.seats)
    for (const CardValue& c : seat.hand) ids.push_back(c.id);
  for (const CardValue& c : s.drawPile) ids.push_back(c.id);
  for (const CardValue& c : s.discard) ids.push_back(c.id);
  std::sort(ids.begin(), ids.end());
  std::vector<int> all(deckValues().size());
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(ids, all) << why;
}

// A shuffled index order of the whole deck, the same for the same seed on
// every machine.
inline std::vector<int> seededOrder(unsigned seed) {
  std::vector<int> order(kDeckSize);
  std::iota(order.begin(), order.end(), 0);
  unsigned x = seed * 2654435761u;
  for (size_t i = order.size() - 1; i > 0; --i) {
    x = x * 1103515245u + 12345u;
    std::swap(order[i], order[(x >> 8) % (i + 1)]);
  }
  return order;
}

}  // namespace zepo::table
