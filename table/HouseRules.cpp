/*
 * Turns a set of house rules into bits, a comma list or a title for players, and reads bits and
 * lists back. All of these walk the one table `kNamed`, whose entries point at the switches of
 * HouseRules, so a rule's bit, name and title stay together.
 */
#include "table/HouseRules.h"

#include <array>

namespace zepo::table {

namespace {
struct Named {
  bool HouseRules::* rule;
  const char* name;   // in a list of rules
  const char* title;  // as a player reads it
};
// The position here is the rule's bit, so reordering the entries changes what existing bits mean.
// A name must not hold a comma, because `parseRules` splits there.
constexpr std::array<Named, 6> kNamed{{
    {&HouseRules::stack, "stack", "stacking"},
    {&HouseRules::stackMixed, "stack-mixed", "+2 and +4 on each other"},
    {&HouseRules::jumpIn, "jump-in", "jump-in"},
    {&HouseRules::sevenZero, "seven-zero", "seven and zero"},
    {&HouseRules::drawUntil, "draw-until-playable", "draw until playable"},
    {&HouseRules::forcedPlay, "forced-play", "forced play"},
}};
}  // namespace

static_assert(kNamed.size() == kHouseRuleCount);

const char* ruleName(size_t i) { return i < kNamed.size() ? kNamed[i].name : ""; }
const char* ruleTitle(size_t i) { return i < kNamed.size() ? kNamed[i].title : ""; }

uint32_t HouseRules::bits() const {
  uint32_t out = 0;
  // With stack and jumpIn on, bits 0 and 2 are set, which gives 5.
  for (size_t i = 0; i < kNamed.size(); ++i)
    if (this->*kNamed[i].rule) out |= 1u << i;
  return out;
}

HouseRules HouseRules::fromBits(uint32_t bits) {
  HouseRules r;
  // Bits past the last rule are ignored.
  for (size_t i = 0; i < kNamed.size(); ++i) r.*kNamed[i].rule = (bits >> i) & 1u;
  return r;
}

std::string rulesText(const HouseRules& r) {
  std::string out;
  for (const Named& n : kNamed)
    if (r.*n.rule) out += (out.empty() ? "" : ",") + std::string(n.name);
  return out;
}

std::string rulesTitle(const HouseRules& r) {
  std::string out;
  for (const Named& n : kNamed)
    if (r.*n.rule) out += (out.empty() ? "" : ", ") + std::string(n.title);
  return out.empty() ? "plain rules" : out;
}

// Collects into `r` and writes `out` only on success, so a refused text leaves the caller's rules
// as they were. "all" and "plain" count only as the whole text, not inside a list.
bool parseRules(std::string_view text, HouseRules& out, std::string& why) {
  HouseRules r;
  if (text == "all") {
    out = HouseRules::fromBits(HouseRules::kAllBits);
    return true;
  }
  if (text.empty() || text == "plain") {
    out = r;
    return true;
  }
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view word = text.substr(0, comma);
    bool known = false;
    for (const Named& n : kNamed)
      if (word == n.name) {
        r.*n.rule = true;
        known = true;
      }
    // An empty word, as in "stack,,jump-in", matches no name and is refused here too.
    if (!known) {
      why = "no house rule \"" + std::string(word) + "\"";
      return false;
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    // After "stack," nothing is left, and without this test the loop would end and accept the
    // text.
    if (text.empty()) {
      why = "a comma with no rule after it";
      return false;
    }
  }
  out = r;
  return true;
}

}  // namespace zepo::table
