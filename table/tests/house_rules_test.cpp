// The house rules on the table model alone: positions, moves and their events.
#include <gtest/gtest.h>

#include "table/Apply.h"
#include "table/HouseRules.h"
#include "table/Rules.h"
#include "table/tests/Positions.h"

using namespace zepo;
using namespace zepo::table;

namespace {

// Refused text fails the test but does not stop it: the test goes on with whatever r then holds.
HouseRules rulesOf(const char* text) {
  HouseRules r;
  std::string why;
  EXPECT_TRUE(parseRules(text, r, why)) << text << ": " << why;
  return r;
}

// A move written short: "lay 0 r5", "take 1", "pass 0", "colour 0 b",
// "target 0 2", "jump 2 g5", "timeout 1", "leave 1".
Move moveOf(const std::string& text, double at = 1.0) {
  std::istringstream in(text);
  // Moves such as "take 1" have no third word: arg then stays empty, and only the branches that
  // need it read it.
  std::string verb, arg;
  int seat = -1;
  in >> verb >> seat >> arg;
  if (verb == "lay") return Move::lay(seat, card(arg).id, at);
  if (verb == "jump") return Move::jumpIn(seat, card(arg).id, at);
  if (verb == "take") return Move::take(seat, at);
  if (verb == "pass") return Move::pass(seat, at);
  // The letter's place in rgby is the colour's number: b gives 2, the number a refusal prints as
  // "colour 2".
  if (verb == "colour")
    return Move::colourOf(seat, static_cast<CARD_COLORS>(std::string("rgby").find(arg[0])), at);
  if (verb == "target") return Move::targetOf(seat, std::stoi(arg), at);
  // Ignores `at`: 100.0 lies past the deadlines in play, 15 as position sets it or 16 for a turn
  // begun by a move at 1.0.
  if (verb == "timeout") return Move::timeOut(seat, COLOR_GREEN, 100.0);
  if (verb == "leave") return Move::leave(seat, at);
  ADD_FAILURE() << "no move " << text;
  return {};
}

std::string handNames(const Seat& seat) {
  std::string out;
  for (const CardValue& c : seat.hand) out += (out.empty() ? "" : " ") + name(c);
  return out;
}

TEST(HouseRules, TextBitsAndTitles) {
  HouseRules r;
  std::string why;
  EXPECT_TRUE(r.plain());
  EXPECT_EQ(rulesText(r), "");
  EXPECT_EQ(rulesTitle(r), "plain rules");
  ASSERT_TRUE(parseRules("jump-in,stack", r, why)) << why;
  EXPECT_TRUE(r.stack && r.jumpIn && !r.stackMixed && !r.sevenZero);
  EXPECT_EQ(rulesText(r), "stack,jump-in") << "one order whatever the order given";
  EXPECT_EQ(rulesTitle(r), "stacking, jump-in");
  EXPECT_EQ(HouseRules::fromBits(r.bits()), r);
  const HouseRules all = rulesOf("all");
  EXPECT_EQ(all.bits(), HouseRules::kAllBits);
  EXPECT_EQ(rulesOf(rulesText(all).c_str()), all);
  EXPECT_EQ(HouseRules::fromBits(0xffffffffu), all) << "bits past the known rules are dropped";
  EXPECT_TRUE(rulesOf("plain").plain());
  // Starts from the full set, so a refused text that had cleared or changed a rule before failing
  // would show in the comparison with all.
  r = all;
  EXPECT_FALSE(parseRules("stack,stacking", r, why));
  EXPECT_EQ(why, "no house rule \"stacking\"");
  EXPECT_EQ(r, all) << "a refused text leaves the rules as they were";
  // A comma at either end leaves an empty name, and that is refused, not passed over.
  EXPECT_FALSE(parseRules("stack,", r, why));
  EXPECT_FALSE(parseRules(",stack", r, why));
}

// A position, moves one after another, and the events of the last move (or
// the refusal of the first move refused).
struct Case {
  const char* why;
  const char* rules;
  std::vector<std::vector<const char*>> hands;
  std::vector<const char*> draw;  // its top last
  // The whole discard pile at the start, so a refill has cards to return only once more than two
  // lie there.
  const char* top;
  std::vector<std::string> moves;
  std::string last;  // events of the last move, or "refused: ..."
};

// Plays a row on a table of its own, with seat 0 on the move. One text is compared with `last`:
// the first refusal, or else the last move's events. Events of earlier moves are not checked.
void run(const Case& c) {
  std::vector<std::vector<CardValue>> hands;
  for (const auto& h : c.hands) {
    std::vector<CardValue> hand;
    for (const char* n : h) hand.push_back(card(n));
    hands.push_back(hand);
  }
  std::vector<CardValue> draw;
  for (const char* n : c.draw) draw.push_back(card(n));
  TableState s = position(hands, draw, c.top);
  s.rules = rulesOf(c.rules);
  std::string got;
  for (const std::string& m : c.moves) {
    const TableState before = s;
    const Applied a = apply(s, moveOf(m));
    if (!a.ok()) {
      got = "refused: " + a.refused;
      EXPECT_EQ(s.stack, before.stack) << c.why;
      EXPECT_EQ(s.turn, before.turn) << c.why;
      // Stops here, or a later accepted move would overwrite the refusal in got.
      break;
    }
    got = describe(a.events);
  }
  EXPECT_EQ(got, c.last) << c.why;
}

// A +2 or +4 is not drawn at once under these rules: its count joins a sum that the next seat
// answers or takes. With r+ and then g+ the sum is 2 + 2 = 4; with P4 on r+ it is 2 + 4 = 6,
// announced only after the colour is named.
TEST(HouseRules, Stacking) {
  // In the row that takes four, the discard pile is r2, r+, g+: the refill keeps the top two and
  // puts r2 back under the draw pile, hence "refilled 1". The draws then come off the pile's end:
  // r8, r9, y3, y2. In the time-out row only r2 and r+ lie there, so nothing is refilled.
  const Case cases[] = {
      {"a +2 waits for the next seat's answer", "stack", {{"r+", "g1"}, {"g+", "b3"}, {"b7"}}, {"y1", "y2"}, "r2",
       {"lay 0 r+"}, "laid 0 r+; stacked 1 2; turn 1"},
      {"answered, the sum passes on", "stack", {{"r+", "g1"}, {"g+", "b3"}, {"b7"}}, {"y1", "y2"}, "r2",
       {"lay 0 r+", "lay 1 g+"}, "laid 1 g+; stacked 2 4; turn 2"},
      {"no answer: the whole sum, and the turn passes on", "stack",
       {{"r+", "g1"}, {"g+", "b3"}, {"b7"}, {"y4"}}, {"y1", "y2", "y3", "r9", "r8"}, "r2",
       {"lay 0 r+", "lay 1 g+", "take 2"}, "penalised 2 4; refilled 1; drew 2 r8; drew 2 r9; drew 2 y3; drew 2 y2; turn 3"},
      {"a stack meets a seat with no answer: it may lay nothing else", "stack", {{"r+", "g1"}, {"r3", "b3"}},
       {"y1", "y2"}, "r2", {"lay 0 r+", "lay 1 r3"}, "refused: a stack of 2 is due: answer it or take it"},
      {"nor pass", "stack", {{"r+", "g1"}, {"r3", "b3"}}, {"y1", "y2"}, "r2", {"lay 0 r+", "pass 1"},
       "refused: no card is taken this turn"},
      {"its time runs out: it takes the stack", "stack", {{"r+", "g1"}, {"r3", "b3"}, {"b7"}}, {"y1", "y2"}, "r2",
       {"lay 0 r+", "timeout 1"}, "timed out 1; penalised 1 2; drew 1 y2; drew 1 y1; turn 2"},
      {"a +4 on a +2 is the mixed switch", "stack", {{"r+", "g1"}, {"P4", "b3"}}, {"y1"}, "r2",
       {"lay 0 r+", "lay 1 P4"}, "refused: a stack of 2 is due: answer it or take it"},
      {"which adds its four", "stack-mixed", {{"r+", "g1"}, {"P4", "b3"}, {"b7"}}, {"y1"}, "r2",
       {"lay 0 r+", "lay 1 P4", "colour 1 b"}, "colour b; stacked 2 6; turn 2"},
      {"a +2 on a +4 keeps to the colour named", "stack-mixed", {{"P4", "g1"}, {"g+", "b+"}}, {"y1"}, "r2",
       {"lay 0 P4", "colour 0 b", "lay 1 g+"}, "refused: the card may not be laid on colour 2 rank 13"},
      {"in the colour named it answers", "stack-mixed", {{"P4", "g1"}, {"g+", "b+"}, {"b7"}}, {"y1"}, "r2",
       {"lay 0 P4", "colour 0 b", "lay 1 b+"}, "laid 1 b+; stacked 2 6; turn 2"},
      {"the mixed switch alone: no +2 on a +2", "stack-mixed", {{"r+", "g1"}, {"g+", "b3"}}, {"y1"}, "r2",
       {"lay 0 r+", "lay 1 g+"}, "refused: a stack of 2 is due: answer it or take it"},
      {"a +2 as the last card ends the game: no stack", "stack", {{"r+"}, {"g+", "b3"}}, {"y1"}, "r2",
       {"lay 0 r+"}, "laid 0 r+; game over 1 2"},
      {"the seat owing the stack leaves: it goes with it", "stack", {{"r+", "g1"}, {"r3"}, {"b7"}, {"y4"}},
       {"y1"}, "r2", {"lay 0 r+", "leave 1"}, "left 1; turn 2"},
      {"two seats: the stack comes back", "stack", {{"r+", "g+", "g1"}, {"b+", "b3"}}, {"y1"}, "r2",
       {"lay 0 r+", "lay 1 b+"}, "laid 1 b+; stacked 0 4; turn 0"},
  };
  for (const Case& c : cases) run(c);
}

// A jump-in moves the turn to the jumper first and then lays the card as that seat's own, so the
// next seat is counted from the jumper. With four seats, a skip from seat 3 passes over seat 0 and
// lands on seat 1.
TEST(HouseRules, JumpIn) {
  const Case cases[] = {
      {"the same rank out of turn: play goes on from it", "jump-in", {{"r5", "g1"}, {"b7"}, {"g5", "y3"}, {"y7"}},
       {"y1"}, "r2", {"lay 0 r5", "jump 2 g5"}, "jumped in 2 g5; turn 2; laid 2 g5; turn 3"},
      {"not without the rule", "", {{"r5", "g1"}, {"b7"}, {"g5", "y3"}}, {"y1"}, "r2", {"lay 0 r5", "jump 2 g5"},
       "refused: no jump-in at this table"},
      {"only on the card just laid", "jump-in", {{"r5", "g1"}, {"b7"}, {"g6", "y3"}}, {"y1"}, "r2",
       {"lay 0 r5", "jump 2 g6"}, "refused: the card does not match the card just laid"},
      {"not by the seat on the move", "jump-in", {{"r5", "g1"}, {"b5", "b7"}, {"y3"}}, {"y1"}, "r2",
       {"lay 0 r5", "jump 1 b5"}, "refused: its own turn: a card is laid, not jumped in"},
      {"not once the seat on the move has taken", "jump-in", {{"r5", "g1"}, {"b7"}, {"g5", "y3"}}, {"r9"}, "r2",
       {"lay 0 r5", "take 1", "jump 2 g5"}, "refused: the seat on the move has moved"},
      {"not on a wild still waiting for its colour", "jump-in", {{"W", "g1"}, {"b7"}, {"g5"}}, {"y1"}, "r2",
       {"lay 0 W", "jump 2 g5"}, "refused: the card laid is not done with"},
      {"not on the card that ended the game", "jump-in", {{"r5"}, {"b7"}, {"g5", "y3"}}, {"y1"}, "r2",
       {"lay 0 r5", "jump 2 g5"}, "refused: the game is over"},
      {"the jumper's last card wins the game", "jump-in", {{"r5", "g1"}, {"b7", "b8"}, {"g5"}}, {"y1"}, "r2",
       {"lay 0 r5", "jump 2 g5"}, "jumped in 2 g5; turn 2; laid 2 g5; game over 3 1 2"},
      {"a skip jumped in skips from the jumper", "jump-in", {{"rS", "g1"}, {"b7"}, {"y3"}, {"gS", "y7"}}, {"y1"},
       "r2", {"lay 0 rS", "jump 3 gS"}, "jumped in 3 gS; turn 3; laid 3 gS; turn 1"},
  };
  for (const Case& c : cases) run(c);
  // The seat cut off loses its offered call, and is not caught for it.
  TableState s = position({cards({"r5", "g1"}), cards({"b7", "r9"}), cards({"g5", "y3"})}, cards({"y1"}), "r2");
  s.rules = rulesOf("jump-in");
  ASSERT_TRUE(apply(s, Move::lay(0, card("r5").id)).ok());
  // The offer fits because seat 1 holds two cards and one is playable on r5: r9 by colour, while
  // b7 matches neither way.
  ASSERT_TRUE(apply(s, Move::offerZepo(1)).ok());
  const Applied a = apply(s, Move::jumpIn(2, card("g5").id, 3.0));
  ASSERT_TRUE(a.ok()) << a.refused;
  // The offer is withdrawn before the turn moves, since one still open when a turn ends counts as
  // a call not made. After seat 2 the next of three seats is 0.
  EXPECT_EQ(describe(a.events), "zepo withdrawn 1; jumped in 2 g5; turn 2; laid 2 g5; turn 0");
  EXPECT_FALSE(s.seats[1].zepoOffered);
  // 3 + 15 = 18: the clock restarts from the jump-in's time, not from the earlier lay at 0.
  EXPECT_EQ(s.deadline, 3.0 + kTurnSeconds) << "the next turn runs from the jump-in";
}

// A 7 leaves the turn open with a target due; a 0 moves the hands at once. Both give way to the
// end of the game: a hand emptied by the card gets no new cards.
TEST(HouseRules, SevenAndZero) {
  // In the time-out row the counts after the 7 is laid are 2, 2, 1 and 2, so seat 2 is the target.
  const Case cases[] = {
      {"a 7 waits for the seat it swaps with", "seven-zero", {{"r7", "g1"}, {"b7"}, {"y3", "y4"}}, {"y1"}, "r2",
       {"lay 0 r7"}, "laid 0 r7; target asked 0"},
      {"meanwhile nothing else", "seven-zero", {{"r7", "g1"}, {"b7"}, {"y3", "y4"}}, {"y1"}, "r2",
       {"lay 0 r7", "take 0"}, "refused: a target is due"},
      {"not itself", "seven-zero", {{"r7", "g1"}, {"b7"}, {"y3", "y4"}}, {"y1"}, "r2", {"lay 0 r7", "target 0 0"},
       "refused: no such seat"},
      {"not a seat that left", "seven-zero", {{"r7", "g1"}, {"b7"}, {"y3", "y4"}, {"y6"}}, {"y1"}, "r2",
       {"leave 2", "lay 0 r7", "target 0 2"}, "refused: that seat has left"},
      {"the swap, then the next seat", "seven-zero", {{"r7", "g1"}, {"b7"}, {"y3", "y4"}}, {"y1"}, "r2",
       {"lay 0 r7", "target 0 2"}, "hands swapped 0 2; turn 1"},
      {"a 7 as the last card ends the game: no swap", "seven-zero", {{"r7"}, {"b7"}, {"y3", "y4"}}, {"y1"}, "r2",
       {"lay 0 r7"}, "laid 0 r7; game over 1 2 3"},
      {"without the rule a 7 is a number", "", {{"r7", "g1"}, {"b7"}}, {"y1"}, "r2", {"lay 0 r7"},
       "laid 0 r7; turn 1"},
      {"its time runs out: the seat with the fewest cards", "seven-zero",
       {{"r7", "g1", "g2"}, {"b7", "b8"}, {"y3"}, {"y6", "y5"}}, {"y1"}, "r2", {"lay 0 r7", "timeout 0"},
       "timed out 0; hands swapped 0 2; turn 1"},
      {"its player leaves: no swap", "seven-zero", {{"r7", "g1"}, {"b7"}, {"y3", "y4"}, {"y6"}}, {"y1"}, "r2",
       {"lay 0 r7", "leave 0"}, "left 0; turn 1"},
      {"a 0 as the last card ends the game: no passing", "seven-zero", {{"r0"}, {"b7"}, {"y3"}}, {"y1"}, "r2",
       {"lay 0 r0"}, "laid 0 r0; game over 1 2 3"},
  };
  for (const Case& c : cases) run(c);

  // A 0 passes every hand on in the direction of play; the seat that left keeps its own.
  TableState s = position({cards({"r0", "g1"}), cards({"b7"}), cards({"y3", "y4"}), cards({"g8", "g9"})},
                          cards({"y1"}), "r2");
  s.rules = rulesOf("seven-zero");
  ASSERT_TRUE(apply(s, Move::leave(2)).ok());
  Applied a = apply(s, Move::lay(0, card("r0").id));
  ASSERT_TRUE(a.ok()) << a.refused;
  // The 0 is off the hand before the hands move, so seat 0 passes on g1 alone. Clockwise, passing
  // over seat 2, the hands go 0 to 1, 1 to 3 and 3 to 0.
  EXPECT_EQ(describe(a.events), "laid 0 r0; hands passed 0; turn 1");
  EXPECT_EQ(handNames(s.seats[0]), "g8 g9");
  EXPECT_EQ(handNames(s.seats[1]), "g1");
  EXPECT_EQ(handNames(s.seats[2]), "y3 y4");
  EXPECT_EQ(handNames(s.seats[3]), "b7");
}

TEST(HouseRules, DrawUntilPlayableAndForcedPlay) {
  // Whether the turn ends by itself after a take depends on the hand. With g1 and b4 on r5, a
  // drawn y1 leaves nothing to lay and the turn passes. With r1 in hand, a drawn g9 still leaves
  // r1 playable, so the turn waits for the pass. On a time-out the forced card is laid even when
  // it is a skip, and with two seats the turn comes back to seat 0.
  const Case cases[] = {
      {"the take goes on to a card that can be laid", "draw-until-playable", {{"g1", "b4"}, {"b7"}},
       {"r9", "y2", "g3", "y1"}, "r5", {"take 0"}, "drew 0 y1; drew 0 g3; drew 0 y2; drew 0 r9"},
      {"and then the choice to keep it", "draw-until-playable", {{"g1", "b4"}, {"b7"}}, {"r9", "y2", "g3", "y1"},
       "r5", {"take 0", "pass 0"}, "turn 1"},
      {"nothing playable anywhere: to the last card, and the turn passes", "draw-until-playable",
       {{"g1", "b4"}, {"b7"}}, {"y1", "g3"}, "r5", {"take 0"}, "drew 0 g3; drew 0 y1; nothing to draw 0; turn 1"},
      {"without the rule, one card", "", {{"g1", "b4"}, {"b7"}}, {"r9", "y2", "g3", "y1"}, "r5", {"take 0"},
       "drew 0 y1; turn 1"},
      {"forced: the card taken that can be laid is laid", "forced-play", {{"r1", "b4"}, {"b7"}}, {"r9"}, "r5",
       {"take 0", "pass 0"}, "refused: the card taken must be laid"},
      {"not another in its stead", "forced-play", {{"r1", "b4"}, {"b7"}}, {"r9"}, "r5", {"take 0", "lay 0 r1"},
       "refused: the card taken must be laid"},
      {"the card taken", "forced-play", {{"r1", "b4"}, {"b7"}}, {"r9"}, "r5", {"take 0", "lay 0 r9"},
       "laid 0 r9; turn 1"},
      {"a card taken that cannot be laid leaves the choice", "forced-play", {{"r1", "b4"}, {"b7"}}, {"g9"}, "r5",
       {"take 0", "pass 0"}, "turn 1"},
      {"forced, after a time-out: the card taken is laid", "forced-play", {{"g1", "b4"}, {"b7"}}, {"rS"}, "r5",
       {"take 0", "timeout 0"}, "timed out 0; laid 0 rS; turn 0"},
      {"both: taken until playable, then laid", "draw-until-playable,forced-play", {{"g1", "b4"}, {"b7"}},
       {"r9", "y2", "y1"}, "r5", {"take 0", "pass 0"}, "refused: the card taken must be laid"},
      {"the time-out's take draws until playable and lays it", "draw-until-playable,forced-play",
       {{"g1", "b4"}, {"b7"}}, {"r9", "y2", "y1"}, "r5", {"timeout 0"},
       "timed out 0; drew 0 y1; drew 0 y2; drew 0 r9; laid 0 r9; turn 1"},
  };
  for (const Case& c : cases) run(c);

  // The draw pile runs into a refill mid-take: what comes back is drawn too.
  TableState s = position({cards({"g1", "b4"}), cards({"b7"})}, cards({"y1"}), "r5");
  // The top stays r5, so the colour and rank that position took from it still hold. Only r9 and b3
  // can go back.
  s.discard = cards({"r9", "b3", "g8", "r5"});
  s.rules = rulesOf("draw-until-playable");
  const Applied a = apply(s, Move::take(0));
  ASSERT_TRUE(a.ok()) << a.refused;
  // The pile of one card is refilled before the first draw. The returned cards go under y1, giving
  // b3, r9, y1 from the bottom up; y1 does not fit r5, r9 does, and the take stops with b3 left.
  EXPECT_EQ(describe(a.events), "refilled 2; drew 0 y1; drew 0 r9");
  EXPECT_EQ(s.discard, cards({"g8", "r5"}));
  EXPECT_EQ(s.drawPile, cards({"b3"}));
  EXPECT_EQ(s.turn, 0) << "it may lay the red 9";
}

// The moves offered are the moves apply takes, out of turn too.
TEST(HouseRules, LegalMovesOfferJumpInsTargetsAndTheForcedCard) {
  // Turns moves into short text so that a list is compared as a whole, order included; an
  // unexpected kind shows as "other".
  auto kinds = [](const std::vector<Move>& moves) {
    std::vector<std::string> out;
    for (const Move& m : moves)
      out.push_back(m.kind == MoveKind::Lay      ? "lay " + name(cardOf(m.card))
                    : m.kind == MoveKind::JumpIn ? "jump " + name(cardOf(m.card))
                    : m.kind == MoveKind::Target ? "target " + std::to_string(m.target)
                    : m.kind == MoveKind::Take   ? "take"
                    : m.kind == MoveKind::Pass   ? "pass"
                                                 : "other");
    return out;
  };
  TableState s = position({cards({"r7", "r5", "g1"}), cards({"b7"}), cards({"g7", "y7", "b3"})}, cards({"r9"}), "r2");
  s.rules = rulesOf("jump-in,seven-zero,forced-play");
  ASSERT_TRUE(apply(s, Move::lay(0, card("r7").id)).ok());
  EXPECT_EQ(kinds(legalMoves(s, 0)), (std::vector<std::string>{"target 1", "target 2"}));
  EXPECT_TRUE(legalMoves(s, 2).empty()) << "no jump-in while the 7 waits for its target";
  // Seat 1 now holds r5 and g1 from seat 0, while seat 2's hand is untouched, so its two 7s still
  // match the r7 on top.
  ASSERT_TRUE(apply(s, Move::targetOf(0, 1)).ok());
  EXPECT_EQ(kinds(legalMoves(s, 2)), (std::vector<std::string>{"jump g7", "jump y7"}));
  for (const Move& m : legalMoves(s, 2)) {
    // Tried on a copy, since an accepted jump-in would change the table the next one is tried on.
    TableState t = s;
    EXPECT_TRUE(apply(t, m).ok());
  }
  ASSERT_EQ(s.turn, 1);
  // Seat 1 takes r9, which fits the red 7. Its r5 would fit too, but forced play offers neither
  // that nor a pass.
  ASSERT_TRUE(apply(s, Move::take(1)).ok());
  EXPECT_EQ(kinds(legalMoves(s, 1)), (std::vector<std::string>{"lay r9"})) << "forced: the card taken, nothing else";
}

// What a computer player does under each rule.
TEST(HouseRules, ComputerPlayers) {
  TableState s = position({cards({"r+", "g1"}), cards({"b3", "g+", "P4"}), cards({"b7"})}, cards({"y1", "y2"}),
                          "r2");
  s.rules = rulesOf("stack,stack-mixed");
  ASSERT_TRUE(apply(s, Move::lay(0, card("r+").id)).ok());
  std::vector<Move> moves = computerMoves(s, 1);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].kind, MoveKind::Lay);
  EXPECT_EQ(moves[0].card, card("g+").id) << "it answers the stack, the +2 before the +4";
  s = position({cards({"r+", "g1"}), cards({"b3", "g4"}), cards({"b7"})}, cards({"y1", "y2"}), "r2");
  s.rules = rulesOf("stack");
  ASSERT_TRUE(apply(s, Move::lay(0, card("r+").id)).ok());
  moves = computerMoves(s, 1);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].kind, MoveKind::Take) << "no answer: it takes the stack";

  // A 7's target: the fewest cards, the first in the direction of play among equals.
  s = position({cards({"r7", "g1", "g2"}), cards({"b7", "b8"}), cards({"y3", "y4"}), cards({"y5", "y6", "y8"})},
               cards({"y1"}), "r2");
  s.rules = rulesOf("seven-zero");
  // Laying the 7 leaves the counts at 2, 2, 2 and 3. Its own hand does not count, so seats 1 and 2
  // tie, and clockwise seat 1 comes first.
  ASSERT_TRUE(apply(s, Move::lay(0, card("r7").id)).ok());
  moves = computerMoves(s, 0);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].kind, MoveKind::Target);
  EXPECT_EQ(moves[0].target, 1);
  // Going the other way round, seat 3 holds three cards and seat 2 is met before seat 1, so the
  // tie turns.
  s.direction = kAnticlockwise;
  EXPECT_EQ(fewestCardsTarget(s, 0), 2);

  // Its colour is the one it holds most of.
  s = position({cards({"W", "g1", "b2", "b4"}), cards({"b7"})}, cards({"y1"}), "r2");
  ASSERT_TRUE(apply(s, Move::lay(0, card("W").id)).ok());
  moves = computerMoves(s, 0);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].kind, MoveKind::Colour);
  EXPECT_EQ(moves[0].colour, COLOR_BLUE);

  // It jumps in when it can, and only then.
  s = position({cards({"r5", "g1"}), cards({"b7"}), cards({"g5", "y3"})}, cards({"y1"}), "r2");
  s.rules = rulesOf("jump-in");
  ASSERT_TRUE(apply(s, Move::lay(0, card("r5").id)).ok());
  moves = computerJumpIn(s, 2);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].card, card("g5").id);
  EXPECT_TRUE(computerJumpIn(s, 1).empty());
  // Same table with the rule off: the empty list comes from the rule and not from the cards.
  s.rules = {};
  EXPECT_TRUE(computerJumpIn(s, 2).empty());

  // Forced play: it lays the card taken.
  s = position({cards({"r1", "b4"}), cards({"b7"})}, cards({"rS"}), "r5");
  s.rules = rulesOf("forced-play");
  ASSERT_TRUE(apply(s, Move::take(0)).ok());
  moves = computerMoves(s, 0);
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().card, card("rS").id);
}

// Whole games of computer moves, time-outs and jump-ins under each rule and
// under all: every move fits, the deck stays whole, the game ends, the same
// moves give the same events.
TEST(HouseRules, WholeGamesUnderEachRule) {
  // Each set with an event its rule must give somewhere in its games.
  const std::pair<const char*, const char*> sets[] = {
      {"stack", "stacked"},          {"stack-mixed", "stacked"},        {"jump-in", "jumped in"},
      {"seven-zero", "hands passed"}, {"draw-until-playable", "drew"}, {"forced-play", "drew"},
      {"all", "hands swapped"}};
  // The first text of a pair is the rule set; the second must turn up in at least one of its 20
  // games.
  for (const auto& [set, seen] : sets) {
    const HouseRules rules = rulesOf(set);
    bool ruleSeen = false;
    for (unsigned seed = 1; seed <= 20; ++seed) {
      // Gives tables of 3, 4 and 2 seats in turn as the seed goes 1, 2, 3.
      const int n = 2 + static_cast<int>(seed % 3);
      const std::vector<int> order = seededOrder(seed);
      std::vector<int> members(static_cast<size_t>(n));
      std::iota(members.begin(), members.end(), 1);
      const std::string where = std::string(set) + " seed " + std::to_string(seed);
      // Plays one game from the deal and logs the events of the moves after it. Members, order and
      // rules are its only inputs, so two runs can be compared.
      auto play = [&](std::vector<std::string>& log) {
        TableState s;
        Applied a = apply(s, Move::deal(members, order, 1, 0, rules));
        EXPECT_TRUE(a.ok()) << a.refused;
        EXPECT_EQ(s.rules, rules);
        double now = 0;
        // The cap stops a game that would run on; such a game then fails the check on over below.
        for (int step = 0; step < 3000 && s.playing(); ++step) {
          now += 1;
          std::vector<Move> moves;
          // One source of moves is used per step. On steps 0, 3, 6 ... the first seat off the move
          // that can jump in does so; failing that, steps 3, 10, 17 ... give a time-out; else the
          // seat on the move plays. On step 3 a jump-in thus comes before the time-out.
          for (int seat = 0; seat < n && moves.empty(); ++seat)
            if (seat != s.turn && step % 3 == 0) moves = computerJumpIn(s, seat, now);
          if (moves.empty() && step % 7 == 3) moves = {Move::timeOut(s.turn, COLOR_GREEN, s.deadline)};
          if (moves.empty()) moves = computerMoves(s, s.turn, now);
          // The list was worked out before any of it was applied, so its later moves must still
          // fit after the earlier ones.
          for (const Move& m : moves) {
            a = apply(s, m);
            ASSERT_TRUE(a.ok()) << where << " step " << step << ": " << a.refused;
            log.push_back(describe(a.events));
            expectWholeDeck(s, where);
          }
        }
        // No player leaves in these games, so they must finish with an emptied hand; ended is not
        // enough.
        EXPECT_TRUE(s.over) << where << ": a game of computer moves ends";
      };
      std::vector<std::string> first, second;
      play(first);
      play(second);
      EXPECT_EQ(first, second) << where;
      for (const std::string& line : first) ruleSeen = ruleSeen || line.find(seen) != std::string::npos;
    }
    EXPECT_TRUE(ruleSeen) << set << ": no \"" << seen << "\" in its games";
  }
}

}  // namespace
