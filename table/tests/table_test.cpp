// The rules on the table model alone: positions, moves and the events each gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "table/Apply.h"
#include "table/Rules.h"
#include "table/tests/Positions.h"

using namespace zepo;
using namespace zepo::table;

namespace {

// Builds small table positions, applies moves to them and compares the events, the refusals and
// the state left behind with what the rules call for. In many tests position() sets the hands, the
// draw pile and the top card, apply() changes that state in place, and describe() turns the
// returned events into a string such as "laid 0 r5; turn 1". refusal() gives the reason a move is
// turned down, or an empty string if it would be taken. Piles are listed bottom first, so the last
// card is drawn first. Successive moves in a test build on the same state until a new position
// replaces it.
TEST(TableDeck, CreationOrderAndValues) {
  const std::vector<CardValue> deck = deckValues();
  ASSERT_EQ(deck.size(), static_cast<size_t>(kDeckSize));
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 13; ++r) {
      // An id is also the card's index: four colours of 13 ranks, so colour 2 rank 7 sits at 13 *
      // 2 + 7 = 33. The refill test below picks its cards by this layout.
      const CardValue& v = deck[static_cast<size_t>(13 * c + r)];
      EXPECT_EQ(v.color, c);
      EXPECT_EQ(v.rank, r);
      EXPECT_EQ(v.id, 13 * c + r);
      // Number cards score their rank and the three action ranks 10 to 12 score 20; the two black
      // cards checked below score 50.
      EXPECT_EQ(v.score, r < 10 ? r : 20);
    }
  EXPECT_EQ(deck[10].action, ACTION_CARDS::Skip);
  EXPECT_EQ(deck[11].action, ACTION_CARDS::Reverse);
  EXPECT_EQ(deck[12].action, ACTION_CARDS::PluseTwo);
  EXPECT_EQ(deck[52], (CardValue{COLOR_BLACK, RANK_PLUS_FOUR, ACTION_CARDS::PlusFour, 50, 52}));
  EXPECT_EQ(deck[53], (CardValue{COLOR_BLACK, RANK_WILD, ACTION_CARDS::Wild, 50, 53}));
  // Ids run from 0 to 53, and the first one past the end gives a card with id -1 rather than a
  // failure.
  EXPECT_EQ(cardOf(kDeckSize).id, -1);
}

TEST(TableRules, NextSeatByDirectionSkipAndDepartures) {
  struct Case {
    const char* why;
    // Indexed by seat; false marks a seat that has left but keeps its index, so seat numbers never
    // shift.
    std::vector<bool> active;
    int seat, direction;
    bool skip;
    // Steps are counted in active seats, one for a plain turn and two with a skip: from seat 0
    // with seat 1 gone, a skip passes seat 2 and lands on 3. It is -1 when no seat is active, so
    // the result needs a check before it is used as an index.
    int next;
  };
  const Case cases[] = {
      {"clockwise", {true, true, true, true}, 0, 0, false, 1},
      {"wraps", {true, true, true, true}, 3, 0, false, 0},
      {"anticlockwise", {true, true, true, true}, 0, 1, false, 3},
      {"skip passes one", {true, true, true, true}, 0, 0, true, 2},
      {"a seat that left is passed over", {true, false, true, true}, 0, 0, false, 2},
      {"and does not count as the skipped", {true, false, true, true}, 0, 0, true, 3},
      {"two seats: a skip comes back", {true, true}, 0, 0, true, 0},
      {"nobody active", {false, false, false}, 0, 0, false, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(nextSeat(c.active, c.seat, c.direction, c.skip), c.next) << c.why;
  // With two seats, turning the direction alone would still hand the turn to the other player, so
  // a reverse counts as a skip there. From three seats on it only turns the play.
  EXPECT_TRUE(skipsNext(ACTION_CARDS::Reverse, 2));
  EXPECT_FALSE(skipsNext(ACTION_CARDS::Reverse, 3));
}

// Every card laid, from one position, and what follows.
TEST(TableApply, EveryCardLaid) {
  struct Case {
    const char* why;
    int seats;
    // An initializer_list does not own its strings' array. The array lives as long as the cases
    // array because the rows are brace-initialised in place; rows copied into a vector from
    // temporaries would be left pointing at a dead array.
    std::initializer_list<const char*> hand0;
    const char* top;
    const char* laid;
    std::string events;
    int direction = kClockwise;
  };
  // The spare g1 keeps the hand from running empty, so each card's own effect shows; the last
  // three rows leave it out on purpose. No row offers zepo, so going down to one card brings no
  // "caught" event.
  const Case cases[] = {
      {"number card: the next seat", 4, {"r5", "g1"}, "r2", "r5", "laid 0 r5; turn 1"},
      {"number by rank", 4, {"b2", "g1"}, "r2", "b2", "laid 0 b2; turn 1"},
      {"skip passes seat 1", 4, {"rS", "g1"}, "r2", "rS", "laid 0 rS; turn 2"},
      {"reverse turns the play", 4, {"rR", "g1"}, "r2", "rR", "laid 0 rR; reversed 1; turn 3", kAnticlockwise},
      {"reverse with two seats: again", 2, {"rR", "g1"}, "r2", "rR", "laid 0 rR; reversed 1; turn 0", kAnticlockwise},
      {"skip with two seats: again", 2, {"rS", "g1"}, "r2", "rS", "laid 0 rS; turn 0"},
      {"+2: two to seat 1, which is skipped", 4, {"r+", "g1"}, "r2", "r+",
       "laid 0 r+; penalised 1 2; drew 1 y9; drew 1 y8; turn 2"},
      {"+4 waits for its colour", 4, {"P4", "g1"}, "r2", "P4", "laid 0 P4; colour asked 0"},
      {"wild waits for its colour", 4, {"W", "g1"}, "r2", "W", "laid 0 W; colour asked 0"},
      {"a number card as the last card ends the game", 3, {"r5"}, "r2", "r5", "laid 0 r5; game over 1 2 3"},
      {"a wild as the last card: no colour", 4, {"W"}, "r2", "W", "laid 0 W; game over 1 2 3 4"},
      {"a +2 as the last card: no penalty", 4, {"r+"}, "r2", "r+", "laid 0 r+; game over 1 2 3 4"},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<CardValue>> hands{cards(c.hand0)};
    // The other seats hold the same 14 points each, so the game-over rows also cover a tie, which
    // comes out in seat order.
    for (int i = 1; i < c.seats; ++i) hands.push_back(cards({"g7", "b7"}));
    TableState s = position(hands, cards({"y7", "y8", "y9"}), c.top);
    const Applied a = apply(s, Move::lay(0, card(c.laid).id, 1.0));
    ASSERT_TRUE(a.ok()) << c.why << ": " << a.refused;
    EXPECT_EQ(describe(a.events), c.events) << c.why;
    EXPECT_EQ(s.direction, c.direction) << c.why;
    EXPECT_EQ(s.discard.back(), card(c.laid)) << c.why;
  }
}

TEST(TableApply, ColourOfAWildAndAPlusFour) {
  TableState s = position({cards({"P4", "W", "g1"}), cards({"g7"}), cards({"b7", "b8"})},
                          cards({"y1", "y2", "y3", "y4", "y5"}), "r2");
  // One state is carried through to the end of the test, and the +4 has to get its colour before
  // any later lay can be accepted.
  ASSERT_TRUE(apply(s, Move::lay(0, card("P4").id)).ok());
  EXPECT_EQ(refusal(s, Move::take(0)), "a colour is due");
  EXPECT_EQ(refusal(s, Move::colourOf(0, COLOR_BLACK)), "no such colour");
  EXPECT_EQ(refusal(s, Move::colourOf(1, COLOR_BLUE)), "not its turn");
  Applied a = apply(s, Move::colourOf(0, COLOR_BLUE, 2.0));
  ASSERT_TRUE(a.ok()) << a.refused;
  // Naming the colour, not laying the card, sets off the penalty: seat 1 draws y5 down to y2 and
  // is skipped, so seat 2 is next.
  EXPECT_EQ(describe(a.events), "colour b; penalised 1 4; drew 1 y5; drew 1 y4; drew 1 y3; drew 1 y2; turn 2");
  EXPECT_EQ(s.colour, COLOR_BLUE);
  // Only the colour is replaced by the choice; the rank stays that of the +4. Seat 2's b7 below
  // therefore fits by colour.
  EXPECT_EQ(s.rank, RANK_PLUS_FOUR);
  // The deadline counts from the time carried by the colour move, 2.0, so the next seat starts
  // with a full turn.
  EXPECT_EQ(s.deadline, 2.0 + kTurnSeconds) << "the deadline lives in the state";
  // Seat 2 lays blue 7, seat 0 a wild: green, and seat 1 follows unskipped.
  ASSERT_TRUE(apply(s, Move::lay(2, card("b7").id)).ok());
  ASSERT_TRUE(apply(s, Move::lay(0, card("W").id)).ok());
  // Asking does not apply the move: the same colour is still accepted by apply() on the next line.
  EXPECT_EQ(refusal(s, Move::colourOf(0, COLOR_GREEN)), "");
  a = apply(s, Move::colourOf(0, COLOR_GREEN));
  EXPECT_EQ(describe(a.events), "colour g; turn 1");
  EXPECT_EQ(refusal(s, Move::colourOf(1, COLOR_RED)), "no wild or +4 of its waits for a colour");
}

TEST(TableApply, RefusalsLeaveTheStateAsItWas) {
  struct Case {
    const char* why;
    Move move;
    std::string refused;
  };
  // Each row starts with seat 0 on the move, holding r5, g1 and b4 on a red 2. The time-out comes
  // 0.1 s early; other tests send one at exactly kTurnSeconds and it is taken, so the limit itself
  // already counts as run out.
  const Case cases[] = {
      {"not its turn", Move::lay(1, card("g7").id), "not its turn"},
      {"a card it does not hold", Move::lay(0, card("y3").id), "the hand holds no such card"},
      {"a card that does not fit", Move::lay(0, card("g1").id), "the card may not be laid on colour 0 rank 2"},
      {"no such seat", Move::take(7), "no such seat"},
      {"the call with three cards", Move::callZepo(0), "not with 3 cards in hand"},
      {"the offer with three cards", Move::offerZepo(0), "not with 3 cards in hand"},
      {"a time-out in time", Move::timeOut(0, COLOR_RED, kTurnSeconds - 0.1), "its time has not run out"},
      {"no colour is due", Move::colourOf(0, COLOR_RED), "no wild or +4 of its waits for a colour"},
  };
  for (const Case& c : cases) {
    TableState s = position({cards({"r5", "g1", "b4"}), cards({"g7"})}, cards({"y7"}), "r2");
    // The copy must come before the move, since apply() works on s itself and leaves nothing else
    // to compare with.
    const TableState before = s;
    const Applied a = apply(s, c.move);
    EXPECT_EQ(a.refused, c.refused) << c.why;
    EXPECT_TRUE(a.events.empty()) << c.why;
    EXPECT_EQ(s.seats[0].hand, before.seats[0].hand) << c.why;
    EXPECT_EQ(s.turn, before.turn) << c.why;
  }
  TableState s = position({cards({"W", "r6", "r7"}), cards({"g7"})}, cards({"y7"}), "r2");
  ASSERT_TRUE(apply(s, Move::lay(0, card("W").id)).ok());
  EXPECT_EQ(refusal(s, Move::lay(0, card("r6").id)), "a colour is due");
  // Two cards are left after the wild, a number that would allow the call, so the refusal comes
  // from the card already laid.
  EXPECT_EQ(refusal(s, Move::callZepo(0)), "a card is laid already this turn");
  // Set by hand while the wild's colour is still due. The expected reason shows that the end of
  // the game is checked before the missing colour.
  s.over = true;
  EXPECT_EQ(refusal(s, Move::take(0)), "the game is over");
}

TEST(TableApply, TakeOncePlayOnOrPass) {
  // Nothing playable after the take: the turn passes, not skipped.
  TableState s = position({cards({"g1", "b4"}), cards({"g7"}), cards({"b7"})}, cards({"y3"}), "r2");
  Applied a = apply(s, Move::take(0));
  EXPECT_EQ(describe(a.events), "drew 0 y3; turn 1");
  // A playable card after the take: the turn goes on, any playable card may follow, one take only.
  s = position({cards({"r1", "b4"}), cards({"g7"})}, cards({"g2"}), "r2");
  a = apply(s, Move::take(0));
  // No turn event follows, because g2 fits the red 2 by rank and r1 fits it by colour.
  EXPECT_EQ(describe(a.events), "drew 0 g2");
  EXPECT_EQ(s.turn, 0);
  EXPECT_EQ(refusal(s, Move::take(0)), "a card is taken already this turn");
  // Copied before the lay, so that both ways of finishing the turn start from the same state after
  // the take.
  TableState passing = s;
  EXPECT_EQ(describe(apply(s, Move::lay(0, card("r1").id)).events), "laid 0 r1; turn 1");
  // Or it lays nothing after all: the turn passes, not skipped.
  EXPECT_EQ(describe(apply(passing, Move::pass(0)).events), "turn 1");
  s = position({cards({"r1", "b4"}), cards({"g7"})}, cards({"g2"}), "r2");
  EXPECT_EQ(refusal(s, Move::pass(0)), "no card is taken this turn");
}

TEST(TableApply, RefillsBeforeALowDraw) {
  struct Case {
    const char* why;
    size_t drawPile, discard;
    // A refill leaves two cards on the discard pile, so 5 cards move 3, 3 move 1 and 2 move none.
    // It is triggered by a draw pile of 10 but not by one of 11, counted before the draw.
    int refilled;  // -1: none
    size_t discardAfter;
  };
  const Case cases[] = {
      {"11 in the pile: no refill", 11, 5, -1, 5},
      {"10 in the pile: refill first, the old top still drawn", 10, 5, 3, 2},
      {"3 on the discard pile move 1", 10, 3, 1, 2},
      {"2 on the discard pile move none", 10, 2, -1, 2},
  };
  const std::vector<CardValue> deck = deckValues();
  for (const Case& c : cases) {
    // Yellow and green number cards to draw, blue ones played (oldest first).
    std::vector<CardValue> draw, discard;
    // The first ten cards are yellow 0 to 9 from index 39; an eleventh is index 13, green 0, and
    // ends up on top.
    for (size_t i = 0; i < c.drawPile; ++i) draw.push_back(deck[(i < 10 ? 39 : 13) + i % 10]);
    for (size_t i = 0; i < c.discard; ++i) discard.push_back(deck[26 + i]);
    TableState s = position({cards({"r1", "b4"}), cards({"g7"})}, draw, "b0");
    // Replacing the pile does not touch the colour and rank in play, which the state holds
    // separately, so both are set by hand. Green 0 is chosen so that neither r1 nor b4 fits.
    s.discard = discard;
    s.colour = COLOR_GREEN;
    s.rank = 0;
    Applied a = apply(s, Move::take(0));
    ASSERT_TRUE(a.ok()) << a.refused;
    const std::string drew = "drew 0 " + name(draw.back());
    const std::string want = c.refilled < 0 ? drew : "refilled " + std::to_string(c.refilled) + "; " + drew;
    // Only the start is compared because the endings differ: y9 does not fit green 0 and the turn
    // passes, while in the 11-card row g0 fits and the turn stays open.
    EXPECT_EQ(describe(a.events).substr(0, want.size()), want) << c.why;
    EXPECT_EQ(s.discard.size(), c.discardAfter) << c.why;
  }
  // Nothing left anywhere: no card, and no failure.
  TableState s = position({cards({"r1", "b4"}), cards({"g7"})}, {}, "g0");
  // The game goes on although both piles are used up, because seat 1's g7 fits the g0.
  EXPECT_EQ(describe(apply(s, Move::take(0)).events), "nothing to draw 0; turn 1");
  // The oldest card played goes back nearest the top, after what was left.
  s = position({cards({"r1", "b4"}), cards({"g7"})}, cards({"y1"}), "b0");
  s.discard = cards({"b3", "b4", "b5", "b6"});
  s.colour = COLOR_GREEN;
  apply(s, Move::take(0));
  // b5 and b6 stay on the discard pile while b3 and b4 go under y1 in reverse, giving b4, b3, y1.
  // The take removes y1, so b3 would be drawn next.
  EXPECT_EQ(s.drawPile, cards({"b4", "b3"}));
}

TEST(TableApply, TheZepoCallAndTheCatch) {
  struct Case {
    const char* why;
    std::vector<Move> moves;
    std::string events;  // of the last move
    // Starting from two cards, a catch gives 2 - 1 + 2 = 3 and a plain take 2 + 1 = 3; only a
    // called lay ends at 1.
    size_t handAfter;
  };
  const int r5 = card("r5").id;
  const Case cases[] = {
      {"offered, laid without the call: caught, two cards, then the next seat",
       {Move::offerZepo(0), Move::lay(0, r5)}, "laid 0 r5; caught 0; drew 0 y9; drew 0 y8; turn 1", 3},
      {"offered and called: safe", {Move::offerZepo(0), Move::callZepo(0), Move::lay(0, r5)}, "laid 0 r5; turn 1", 1},
      {"a take with two cards withdraws it: no catch",
       {Move::offerZepo(0), Move::take(0)}, "zepo withdrawn 0; drew 0 y9", 3},
      {"its time runs out: caught whatever the time-out does",
       {Move::offerZepo(0), Move::timeOut(0, COLOR_RED, kTurnSeconds)},
       "timed out 0; laid 0 r5; caught 0; drew 0 y9; drew 0 y8; turn 1", 3},
  };
  for (const Case& c : cases) {
    TableState s = position({cards({"r5", "g1"}), cards({"g7", "b7"})}, cards({"y7", "y8", "y9"}), "r2");
    // Declared outside the loop so that it still holds the last move's result afterwards; events
    // of the earlier moves are not compared.
    Applied a;
    for (const Move& m : c.moves) {
      a = apply(s, m);
      ASSERT_TRUE(a.ok()) << c.why << ": " << a.refused;
    }
    EXPECT_EQ(describe(a.events), c.events) << c.why;
    EXPECT_EQ(s.seats[0].hand.size(), c.handAfter) << c.why;
    // Holds for every row: the offer is gone whether it ended in a call, a catch or a withdrawal.
    EXPECT_FALSE(s.seats[0].zepoOffered) << c.why;
  }
  // Three playable cards of two: no offer; none playable: none either.
  TableState s = position({cards({"r5", "r6"}), cards({"g7"})}, {}, "r2");
  // Both cards fit the red 2 by colour, and the offer is accepted.
  EXPECT_EQ(refusal(s, Move::offerZepo(0)), "");
  s = position({cards({"g5", "g6"}), cards({"g7"})}, {}, "r2");
  // The hand size is the same as above, but neither g5 nor g6 fits the red 2. The offer thus
  // depends on a playable card as well, though the reason given mentions only the number of cards.
  EXPECT_EQ(refusal(s, Move::offerZepo(0)), "not with 2 cards in hand");
}

TEST(TableApply, TimeOutMoves) {
  struct Case {
    const char* why;
    std::initializer_list<const char*> hand;
    const char* top;
    std::string events;
  };
  // A take forced by the time-out ends the turn even if a card still fits: in the second row b5
  // matches the 5 on top, yet y9 is drawn and seat 1 is next.
  const Case cases[] = {
      {"the chosen number card is laid", {"b5", "r3"}, "r2", "timed out 0; laid 0 r3; turn 1"},
      {"the choice is an action card: take and pass, though b5 would fit", {"b5", "rS"}, "r5",
       "timed out 0; drew 0 y9; turn 1"},
      {"the choice is black: take and pass", {"W", "g1"}, "r2", "timed out 0; drew 0 y9; turn 1"},
      {"nothing fits: take and pass", {"g1", "b4"}, "r2", "timed out 0; drew 0 y9; turn 1"},
  };
  for (const Case& c : cases) {
    TableState s = position({cards(c.hand), cards({"g7"})}, cards({"y9"}), c.top);
    // The colour passed along matters only when a wild or +4 is waiting for one; in these rows it
    // leaves no trace in the events.
    const Applied a = apply(s, Move::timeOut(0, COLOR_RED, kTurnSeconds));
    ASSERT_TRUE(a.ok()) << c.why << ": " << a.refused;
    EXPECT_EQ(describe(a.events), c.events) << c.why;
  }
  // A colour that is due: the time-out names it.
  TableState s = position({cards({"W", "g1"}), cards({"g7"})}, cards({"y9"}), "r2");
  apply(s, Move::lay(0, card("W").id));
  EXPECT_EQ(describe(apply(s, Move::timeOut(0, COLOR_YELLOW, kTurnSeconds)).events),
            "timed out 0; colour y; turn 1");
  // After a voluntary take with a card to lay, the time-out may still lay it.
  s = position({cards({"b1", "b4"}), cards({"g7"})}, cards({"r3"}), "r2");
  apply(s, Move::take(0));
  // b1 and b4 do not fit the red 2, so the card laid is the r3 just taken. Having used up its take
  // does not keep the seat from laying on a time-out.
  EXPECT_EQ(describe(apply(s, Move::timeOut(0, COLOR_RED, kTurnSeconds)).events), "timed out 0; laid 0 r3; turn 1");
}

TEST(TableApply, ASeatLeaving) {
  // A function rather than a shared state, since leaving cannot be undone and each part needs all
  // four seats again.
  const auto four = [] {
    return position({cards({"r5", "W", "g1"}), cards({"g7"}), cards({"b7"}), cards({"y7"})}, cards({"y9"}), "r2");
  };
  // Not on the move: passed over from then on.
  TableState s = four();
  // No turn event, because seat 0 was on the move and stays there.
  EXPECT_EQ(describe(apply(s, Move::leave(1)).events), "left 1");
  EXPECT_EQ(describe(apply(s, Move::lay(0, card("r5").id)).events), "laid 0 r5; turn 2");
  // On the move with its colour due: red, and the turn passes on.
  s = four();
  apply(s, Move::lay(0, card("W").id));
  // The seat leaves with its wild already on the pile, so a colour must be settled before seat 1
  // can play; red is filled in for it.
  EXPECT_EQ(describe(apply(s, Move::leave(0)).events), "left 0; colour r; turn 1");
  EXPECT_EQ(s.colour, COLOR_RED);
  // Two seats: the game cannot go on.
  s = position({cards({"r5"}), cards({"g7"})}, {}, "r2");
  // This is "ended", not "game over" with places: nobody laid a last card, there is just one seat
  // left.
  EXPECT_EQ(describe(apply(s, Move::leave(1)).events), "left 1; ended");
  EXPECT_EQ(refusal(s, Move::lay(0, card("r5").id)), "the game is over");
  // Four seats down to one.
  s = four();
  apply(s, Move::leave(1));
  apply(s, Move::leave(2));
  EXPECT_EQ(describe(apply(s, Move::leave(3)).events), "left 3; ended");
  // The game has ended too, but the reason names the seat, so a departed seat is checked before
  // the end of the game.
  EXPECT_EQ(refusal(s, Move::leave(3)), "that seat has left");
}

// A seat that left keeps its cards: when nothing is left to take and no
// seat still here may lay a card, the game is over, ranked by the hands.
TEST(TableApply, NoCardToLayOrTakeEndsTheGame) {
  const auto table = [](std::vector<CardValue> second, std::vector<CardValue> draw) {
    TableState s = position({cards({"r3", "g1", "g2"}), second, cards({"r7", "r8", "W"})}, draw, "r5");
    // Seat 2 could lay r7, r8 or W on a red card. Marking it as gone proves that its cards no
    // longer keep the game going.
    s.seats[2].active = false;
    return s;
  };
  TableState s = table(cards({"b1", "b4"}), {});
  // After the lay, red 3 is on top and neither g1, g2 nor b1, b4 fits. The hands then hold 3, 5
  // and 65 points, in the same order as the result.
  EXPECT_EQ(describe(apply(s, Move::lay(0, card("r3").id)).events), "laid 0 r3; game over 1 2 3");
  EXPECT_TRUE(s.over);
  // Someone may still lay, or take: play goes on.
  s = table(cards({"b1", "b3"}), {});
  // b3 matches the 3 by rank, so seat 1 can still lay a card with nothing left to draw.
  EXPECT_EQ(describe(apply(s, Move::lay(0, card("r3").id)).events), "laid 0 r3; turn 1");
  s = table(cards({"b1", "b4"}), cards({"y9"}));
  EXPECT_EQ(describe(apply(s, Move::lay(0, card("r3").id)).events), "laid 0 r3; turn 1");
}

TEST(TableApply, DealOpensTheFirstNumberCard) {
  // Positions 28 and 29 after a four-seat deal hold a +2 and a skip; the
  // blue 7 after them opens.
  std::vector<int> order(kDeckSize);
  std::iota(order.begin(), order.end(), 0);
  const int plusTwo = card("r+").id, skip = card("gS").id;
  std::vector<int> rest;
  for (int i = 0; i < kDeckSize; ++i)
    if (i != plusTwo && i != skip && i != card("b7").id) rest.push_back(i);
  // The first 28 entries are the four hands of seven, so the +2 lands at position 28, the skip at
  // 29 and the blue 7 at 30.
  order.assign(rest.begin(), rest.begin() + 28);
  order.insert(order.end(), {plusTwo, skip, card("b7").id});
  order.insert(order.end(), rest.begin() + 28, rest.end());
  TableState s;
  const Applied a = apply(s, Move::deal({3, 4, 1, 2}, order, 1, 5.0));
  ASSERT_TRUE(a.ok()) << a.refused;
  // One event for each of the 28 cards dealt, and two more for the whole deal.
  EXPECT_EQ(a.events.size(), 28u + 2u);
  // Member 1 (seat 2 here) takes positions 0, 4, 8, ...
  for (int k = 0; k < 7; ++k) EXPECT_EQ(s.seats[2].hand[static_cast<size_t>(k)].id, order[static_cast<size_t>(4 * k)]);
  EXPECT_EQ(s.discard, cards({"b7"}));
  EXPECT_EQ(s.colour, COLOR_BLUE);
  EXPECT_EQ(s.rank, 7);
  // 54 cards less 28 dealt and one opened leave 25.
  EXPECT_EQ(s.drawPile.size(), static_cast<size_t>(kDeckSize) - 29);
  // Index 0 is the bottom of the pile, so the two action cards passed over will be the last of
  // these cards to be drawn.
  EXPECT_EQ(s.drawPile[0].id, plusTwo) << "the action cards before it stay";
  EXPECT_EQ(s.drawPile[1].id, skip);
  // Turns go by seat index, not member number: member 1 is third in the list {3, 4, 1, 2}, hence
  // seat 2.
  EXPECT_EQ(s.turn, 2) << "member 1 opens";
  EXPECT_EQ(s.deadline, 5.0 + kTurnSeconds);
  expectWholeDeck(s, "after the deal");

  TableState t;
  EXPECT_EQ(refusal(t, Move::deal({1, 2, 4}, order)), "member numbers must be 1 to the number of seats");
  // Doubling one id keeps the length right but loses another card, so this reaches the permutation
  // check and not the length check below.
  order[0] = order[1];
  EXPECT_EQ(refusal(t, Move::deal({1, 2}, order)), "the order is not a permutation");
  EXPECT_EQ(refusal(t, Move::deal({1, 2}, {1, 2, 3})), "the order does not hold the deck");
}

TEST(TableApply, LegalMovesAreWhatApplyTakes) {
  TableState s = position({cards({"r5", "g1", "W"}), cards({"g7"})}, cards({"y9"}), "r2");
  std::vector<std::string> got;
  // Moves of another kind become "other", so an unexpected call, offer or pass would break the
  // comparison. g1 is missing because it does not fit, and a pass because nothing has been taken
  // yet.
  for (const Move& m : legalMoves(s, 0))
    got.push_back(m.kind == MoveKind::Lay ? "lay " + name(cardOf(m.card)) : m.kind == MoveKind::Take ? "take" : "other");
  EXPECT_EQ(got, (std::vector<std::string>{"lay r5", "lay W", "take"}));
  apply(s, Move::take(0));
  // r5 and W still fit after y9 is drawn; the pass has taken the place of the take.
  EXPECT_EQ(legalMoves(s, 0).size(), 3u) << "its two cards or a pass";
  EXPECT_TRUE(legalMoves(s, 1).empty());
  apply(s, Move::lay(0, card("W").id));
  EXPECT_EQ(legalMoves(s, 0).size(), 4u) << "the four colours";
}

// Whole games from shuffled orders, computer moves and time-outs: every
// move fits, no card is lost or doubled, and the same moves give the same
// events twice.
TEST(TableApply, WholeGamesAreDeterministicAndKeepTheDeck) {
  for (unsigned seed = 1; seed <= 30; ++seed) {
    // Gives 2 to 4 seats: seed 1 plays with three, seed 2 with four, seed 3 with two.
    const int n = 2 + static_cast<int>(seed % 3);
    const std::vector<int> order = seededOrder(seed);
    std::vector<int> members(static_cast<size_t>(n));
    std::iota(members.begin(), members.end(), 1);
    // Starts from an empty state and its own clock at 0 on each call, so both runs see the same
    // times as well as the same order.
    auto play = [&](std::vector<std::string>& log) {
      TableState s;
      Applied a = apply(s, Move::deal(members, order));
      EXPECT_TRUE(a.ok()) << a.refused;
      log.push_back(describe(a.events));
      double now = 0;
      // The limit turns a game that never finishes into a failed check after the loop instead of a
      // hanging test.
      for (int step = 0; step < 2000 && s.playing(); ++step) {
        now += 1;
        std::vector<Move> moves;
        // A due colour comes first, because no other move but a time-out or a departure is
        // accepted then. The step picks the colour, so all four get used without any randomness.
        if (s.pending == Pending::Colour) moves = {Move::colourOf(s.turn, static_cast<CARD_COLORS>(step % 4), now)};
        else if (step % 7 == 3) moves = {Move::timeOut(s.turn, COLOR_GREEN, s.deadline)};
        else moves = computerMoves(s, s.turn, now);
        // A computer turn may consist of several moves, and they must be applied in the order
        // given.
        for (const Move& m : moves) {
          a = apply(s, m);
          EXPECT_TRUE(a.ok()) << "seed " << seed << " step " << step << ": " << a.refused;
          log.push_back(describe(a.events));
          // Checked after each single move, so a lost or doubled card shows at the move that
          // caused it rather than at the end of the game.
          expectWholeDeck(s, "seed " + std::to_string(seed));
        }
      }
      EXPECT_TRUE(s.over) << "seed " << seed << ": a game of computer moves ends";
    };
    std::vector<std::string> first, second;
    play(first);
    play(second);
    EXPECT_EQ(first, second) << "seed " << seed;
  }
}

}  // namespace
