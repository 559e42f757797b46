#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "cards/CardTypes.h"

namespace zepo::table {

// The variants the players agree on before a game. Every switch is off by
// default: a game then plays exactly the plain rules. A plain value, so a
// room or a server can hold it and send it as its text or its bits.
struct HouseRules {
  bool stack = false;        // a +2 answers a +2, a +4 a +4: the sum passes on
  bool stackMixed = false;   // a +2 answers a +4 and a +4 a +2
  bool jumpIn = false;       // the card matching the one just laid may be laid out of turn
  bool sevenZero = false;    // a 7 swaps hands with a chosen seat, a 0 passes every hand on
  bool drawUntil = false;    // a take goes on until a card can be laid
  bool forcedPlay = false;   // a card taken that can be laid must be laid

  bool plain() const { return !(stack || stackMixed || jumpIn || sevenZero || drawUntil || forcedPlay); }
  bool operator==(const HouseRules&) const = default;

  // One bit a rule, in the order above.
  uint32_t bits() const;
  static HouseRules fromBits(uint32_t bits);
  static constexpr uint32_t kAllBits = 0x3f;
};

// Rule i (bit i): its name in a list and its title as a player reads it.
inline constexpr size_t kHouseRuleCount = 6;
const char* ruleName(size_t i);
const char* ruleTitle(size_t i);

// The rules' names joined by commas ("stack,jump-in"); "" when plain.
std::string rulesText(const HouseRules& r);
// The rules for "plain" (or ""), "all", or a comma list of names; false
// with `why` for a name it does not know.
bool parseRules(std::string_view text, HouseRules& out, std::string& why);
// What a player reads: "stacking, jump-in"; "plain rules" when none.
std::string rulesTitle(const HouseRules& r);

// A stack on a `top` of this kind may be answered with `answer`.
constexpr bool answersStack(const HouseRules& r, ACTION_CARDS top, ACTION_CARDS answer) {
  const bool two = answer == ACTION_CARDS::PluseTwo, four = answer == ACTION_CARDS::PlusFour;
  if (!two && !four) return false;
  const bool same = answer == top;
  return same ? r.stack : r.stackMixed;
}

}  // namespace zepo::table
