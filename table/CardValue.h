#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "cards/CardTypes.h"

namespace zepo::table {

// One card as a value: what the rules read, and its creation index.
struct CardValue {
  CARD_COLORS color = COLOR_RED;
  int32_t rank = 0;
  ACTION_CARDS action = ACTION_CARDS::None;
  int32_t score = 0;
  int32_t id = -1;  // creation index, 0 to kDeckSize - 1
  bool operator==(const CardValue&) const = default;
};

// What a kind of card is and does. Every rule that depends on the kind
// reads this table, so a new action card is one enum value and one row.
struct Kind {
  ACTION_CARDS action;
  int32_t rank;        // the rank of the action cards; number cards carry their number
  int32_t score;       // number cards score their number
  bool black;          // one card, no colour of its own: a colour is chosen when it lands
  bool skipsNext;      // the next seat loses its turn
  bool reverses;       // the direction of play turns; with two seats it skips too
  int penalty;         // cards the next seat takes when it lands
  const char* name;    // as the logs spell it (the enum's names)
};

inline constexpr std::array<Kind, 6> kKinds{{
    {ACTION_CARDS::None, -1, -1, false, false, false, 0, "None"},
    {ACTION_CARDS::Skip, RANK_SKIP, 20, false, true, false, 0, "Skip"},
    {ACTION_CARDS::Reverse, RANK_REVERSE, 20, false, false, true, 0, "Reverse"},
    {ACTION_CARDS::PluseTwo, RANK_PLUS_TWO, 20, false, true, false, 2, "PluseTwo"},
    {ACTION_CARDS::PlusFour, RANK_PLUS_FOUR, 50, true, true, false, 4, "PlusFour"},
    {ACTION_CARDS::Wild, RANK_WILD, 50, true, false, false, 0, "Wild"},
}};

constexpr const Kind& kindOf(ACTION_CARDS a) {
  for (const Kind& k : kKinds)
    if (k.action == a) return k;
  return kKinds[0];
}
// The action numbered `v`, when one is (what a message carries).
constexpr bool isAction(int32_t v) {
  for (const Kind& k : kKinds)
    if (static_cast<int32_t>(k.action) == v) return true;
  return false;
}
constexpr const char* actionName(ACTION_CARDS a) { return kindOf(a).name; }

// A wild or +4 that has landed waits for its colour.
constexpr bool waitsForColour(ACTION_CARDS a) { return kindOf(a).black; }

inline constexpr int kNumbersPerColour = 10;
inline constexpr int kColours = 4;

// The deck in creation order: per colour its numbers, then its action
// cards by rank; then the black cards by rank.
std::vector<CardValue> deckValues();
// The card with that creation index; a value with id -1 outside the deck.
CardValue cardOf(int id);

}  // namespace zepo::table
