#pragma once
#include <array>
#include <cstdint>

#include "cards/CardTypes.h"

namespace zepo {

// What a kind of card is and does. The deck is made from this table and
// every rule that depends on the kind reads it, so a new action card is one
// enum value and one row (and its art, and its wire name).
struct CardKind {
  ACTION_CARDS action;
  int32_t rank;     // the rank of the action cards; number cards carry their number
  int32_t score;    // number cards score their number
  bool black;       // one card, no colour of its own: a colour is chosen when it lands
  bool skipsNext;   // the next seat loses its turn
  bool reverses;    // the direction of play turns; with two seats it skips too
  int penalty;      // cards the next seat takes when it lands
  const char* name; // as the logs spell it (the enum's names)
};

inline constexpr std::array<CardKind, 6> kCardKinds{{
    {ACTION_CARDS::None, -1, -1, false, false, false, 0, "None"},
    {ACTION_CARDS::Skip, RANK_SKIP, 20, false, true, false, 0, "Skip"},
    {ACTION_CARDS::Reverse, RANK_REVERSE, 20, false, false, true, 0, "Reverse"},
    {ACTION_CARDS::PluseTwo, RANK_PLUS_TWO, 20, false, true, false, 2, "PluseTwo"},
    {ACTION_CARDS::PlusFour, RANK_PLUS_FOUR, 50, true, true, false, 4, "PlusFour"},
    {ACTION_CARDS::Wild, RANK_WILD, 50, true, false, false, 0, "Wild"},
}};

inline constexpr int kNumbersPerColour = 10;
inline constexpr int kColours = 4;

constexpr const CardKind& kindOf(ACTION_CARDS a) {
  for (const CardKind& k : kCardKinds)
    if (k.action == a) return k;
  return kCardKinds[0];
}
// Whether `v` numbers an action (what a message carries).
constexpr bool isAction(int32_t v) {
  for (const CardKind& k : kCardKinds)
    if (static_cast<int32_t>(k.action) == v) return true;
  return false;
}
constexpr const char* actionName(ACTION_CARDS a) { return kindOf(a).name; }
// A wild or +4 that has landed waits for its colour.
constexpr bool waitsForColour(ACTION_CARDS a) { return kindOf(a).black; }

// Per colour its numbers and one of each coloured action card; then one of each black card.
constexpr int deckSize() {
  int n = 0;
  for (const CardKind& k : kCardKinds)
    if (k.action != ACTION_CARDS::None) n += k.black ? 1 : kColours;
  return n + kColours * kNumbersPerColour;
}
inline constexpr int kDeckSize = deckSize();

}  // namespace zepo
