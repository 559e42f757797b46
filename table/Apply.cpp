/*
 * Holds the rules of play as a state machine: apply() asks refusal() about a move, changes nothing
 * if it is refused, and otherwise runs it through Run, which edits the TableState and records an
 * event for each step. A laid card goes through lay(), waits for a colour or target if it needs
 * one, then takes effect() and ends in endTurn(), which catches an uncalled zepo, detects the end
 * of the game or begins the next turn. legalMoves() and the computer player's functions only read
 * the state and use the same refusals, so they agree with apply() on what is allowed.
 */
#include "table/Apply.h"

#include <algorithm>
#include <array>

#include "cards/HandOrderRule.h"
#include "table/Rules.h"

namespace zepo::table {

int TableState::activeCount() const {
  return static_cast<int>(std::count_if(seats.begin(), seats.end(), [](const Seat& s) { return s.active; }));
}

std::vector<bool> TableState::activeSeats() const {
  std::vector<bool> out;
  for (const Seat& s : seats) out.push_back(s.active);
  return out;
}

// Turns a member number, which starts at 1, into an index into `seats`; -1 when nobody has that
// number.
int TableState::seatOf(int member) const {
  for (size_t i = 0; i < seats.size(); ++i)
    if (seats[i].member == member) return static_cast<int>(i);
  return -1;
}

const char* eventName(EventKind k) {
  switch (k) {
    case EventKind::Dealt: return "dealt";
    case EventKind::Opened: return "opened";
    case EventKind::TurnBegan: return "turn";
    case EventKind::Laid: return "laid";
    case EventKind::ColourAsked: return "colour asked";
    case EventKind::ColourChosen: return "colour";
    case EventKind::Reversed: return "reversed";
    case EventKind::Penalised: return "penalised";
    case EventKind::Drew: return "drew";
    case EventKind::DrawPileEmpty: return "nothing to draw";
    case EventKind::Refilled: return "refilled";
    case EventKind::ZepoOffered: return "zepo offered";
    case EventKind::ZepoWithdrawn: return "zepo withdrawn";
    case EventKind::ZepoCalled: return "zepo called";
    case EventKind::Caught: return "caught";
    case EventKind::TimedOut: return "timed out";
    case EventKind::Left: return "left";
    case EventKind::GameOver: return "game over";
    case EventKind::Ended: return "ended";
    case EventKind::Stacked: return "stacked";
    case EventKind::TargetAsked: return "target asked";
    case EventKind::HandsSwapped: return "hands swapped";
    case EventKind::HandsPassed: return "hands passed";
    case EventKind::JumpedIn: return "jumped in";
  }
  // Reached only by a value that none of the cases names.
  return "?";
}

// The next active seat in the direction of play. Whether `laid` also skips one depends on how many
// seats are still active, so a seat leaving can change the answer.
int nextSeatAfter(const TableState& s, int seat, ACTION_CARDS laid) {
  return nextSeat(s.activeSeats(), seat, s.direction, skipsNext(laid, s.activeCount()));
}

namespace {

// The rule functions take a hand and a function that gets the card out of each entry; here the
// entries are the cards themselves.
CardValue same(const CardValue& c) { return c; }

// Hands are kept in hand order: the rules that pick a card read it.
void order(std::vector<CardValue>& hand) {
  hand = handOrder(hand, [](const CardValue& c) { return c.color; }, [](const CardValue& c) { return c.rank; });
}

// What `count` means depends on the kind: cards moved for Refilled, cards owed for Penalised and
// Stacked, the direction for Reversed and HandsPassed, the other seat for HandsSwapped. The time
// is filled in by emit().
Event ev(EventKind k, int seat = -1, CardValue card = {}, int count = 0, CARD_COLORS colour = COLOR_NONE) {
  Event e;
  e.kind = k;
  e.seat = seat;
  e.card = card;
  e.count = count;
  e.colour = colour;
  return e;
}

size_t playableCount(const TableState& s, const Seat& seat) {
  return playablePositions(seat.hand, same, s.rank, s.colour).size();
}

bool hasPlayable(const TableState& s, const Seat& seat) { return playableCount(s, seat) > 0; }

// The common refusals of a move by `seat` in its own turn.
std::string turnRefusal(const TableState& s, int seat) {
  if (s.over || s.ended) return "the game is over";
  if (s.turn < 0) return "no turn has begun";
  // The range is checked before the seat is used as an index on the next line.
  if (seat < 0 || seat >= static_cast<int>(s.seats.size())) return "no such seat";
  if (!s.seats[static_cast<size_t>(seat)].active) return "that seat has left";
  if (seat != s.turn) return "not its turn";
  return {};
}

// Members may sit in any order, such as 3, 1, 2, but must be exactly the numbers 1 to n, since
// deal() finds each seat by counting through them.
std::string dealRefusal(const Move& m) {
  const size_t n = m.members.size();
  if (n < 2 || n > 4) return "a table seats 2 to 4";
  std::vector<int> sorted = m.members;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < n; ++i)
    if (sorted[i] != static_cast<int>(i) + 1) return "member numbers must be 1 to the number of seats";
  if (m.opener < 1 || m.opener > static_cast<int>(n)) return "the opener is not seated";
  const size_t deckSize = deckValues().size();
  if (m.order.size() != deckSize) return "the order does not hold the deck";
  // The size is already right, so if every index is in range and none repeats, each card of the
  // deck occurs exactly once.
  std::vector<bool> seen(deckSize, false);
  for (int i : m.order) {
    if (i < 0 || i >= static_cast<int>(deckSize) || seen[static_cast<size_t>(i)]) return "the order is not a permutation";
    seen[static_cast<size_t>(i)] = true;
  }
  return {};
}

// One accepted move being carried out: the state it changes, the events it gives and the time it
// was made. Its methods check little themselves and rely on refusal() having passed the move.
struct Run {
  TableState& s;
  Applied& out;
  double at;

  void emit(Event e) {
    e.at = at;
    out.events.push_back(std::move(e));
  }

  // Cards from under the discard pile's top two go under the draw pile, the
  // oldest played nearest the top of what goes back.
  void refillIfLow() {
    // Does nothing while the draw pile is high enough or the discard pile has no cards to spare.
    // The newest discards must stay, because effects and jump-ins read the top one.
    if (s.drawPile.size() > kRefillAt || s.discard.size() <= kPileKept) return;
    const size_t moved = s.discard.size() - kPileKept;
    std::vector<CardValue> back(s.discard.begin(), s.discard.begin() + static_cast<long>(moved));
    s.discard.erase(s.discard.begin(), s.discard.begin() + static_cast<long>(moved));
    // The front of drawPile is its bottom. With two cards kept, a discard pile of a b c d e puts c
    // b a under the pile, so of these a is drawn first.
    std::reverse(back.begin(), back.end());
    s.drawPile.insert(s.drawPile.begin(), back.begin(), back.end());
    emit(ev(EventKind::Refilled, -1, CardValue{}, static_cast<int>(moved)));
  }

  // The card drawn; id -1 when none was left anywhere.
  CardValue draw(int seat) {
    // Refilling comes before the empty test, so drawing fails only when the discard pile has
    // nothing to give either.
    refillIfLow();
    if (s.drawPile.empty()) {
      emit(ev(EventKind::DrawPileEmpty, seat));
      return {};
    }
    const CardValue c = s.drawPile.back();
    s.drawPile.pop_back();
    s.seats[static_cast<size_t>(seat)].hand.push_back(c);
    order(s.seats[static_cast<size_t>(seat)].hand);
    emit(ev(EventKind::Drew, seat, c));
    return c;
  }

  // Ranks the active seats by cards left, fewest first, and puts every seat that left behind them,
  // ranked the same way. The sort is stable, so equal hands keep seat order: active hands of 3, 0
  // and 3 cards give seats 1, 0, 2.
  void gameOver() {
    s.over = true;
    std::vector<size_t> active, left;
    for (size_t i = 0; i < s.seats.size(); ++i) (s.seats[i].active ? active : left).push_back(i);
    auto byHand = [&](size_t a, size_t b) { return s.seats[a].hand.size() < s.seats[b].hand.size(); };
    std::stable_sort(active.begin(), active.end(), byHand);
    std::stable_sort(left.begin(), left.end(), byHand);
    s.winOrder.clear();
    for (size_t i : active) s.winOrder.push_back(s.seats[i].member);
    for (size_t i : left) s.winOrder.push_back(s.seats[i].member);
    Event e = ev(EventKind::GameOver, s.turn);
    e.order = s.winOrder;
    emit(e);
  }

  // Clears all that belongs to the turn before. With lastAction back at None, a turn in which no
  // card is laid carries no action into the choice of the next seat.
  void beginTurn(int seat) {
    s.turn = seat;
    s.deadline = at + kTurnSeconds;
    s.moves = {};
    s.pending = Pending::None;
    s.lastAction = ACTION_CARDS::None;
    emit(ev(EventKind::TurnBegan, seat));
    // The event carries the time the turn runs out, not the time it began, so the value set by
    // emit() is replaced.
    out.events.back().at = s.deadline;
  }

  // The turn of the seat on the move is over: an empty hand ends the game;
  // an offered call not made is caught; then the next seat, skipped or not
  // by the card laid, begins. A stack passed on is answered by the next
  // seat, which is therefore not skipped.
  void endTurn(bool stacked = false) {
    const int cur = s.turn;
    Seat& seat = s.seats[static_cast<size_t>(cur)];
    // Tested before the catch, since penalty cards would fill the empty hand and hide the win.
    if (seat.hand.empty()) return gameOver();
    if (seat.zepoOffered) {
      // Cleared before the cards are drawn, so one offer is caught only once.
      seat.zepoOffered = false;
      emit(ev(EventKind::Caught, cur));
      for (int i = 0; i < kCatchPenalty; ++i) draw(cur);
    }
    // Checked after the penalty draws, because they change both the hands and the draw pile.
    if (isBlocked(s)) return gameOver();
    const int next = stacked ? nextSeat(s.activeSeats(), cur, s.direction, false) : nextSeatAfter(s, cur, s.lastAction);
    // No active seat is left to play, so the table ends without a ranking.
    if (next < 0) {
      s.ended = true;
      emit(ev(EventKind::Ended));
      return;
    }
    beginTurn(next);
  }

  // What a landed card does, once its colour (if due) is known.
  void effect(const CardValue& card) {
    const Kind& k = kindOf(card.action);
    // The turn of direction comes first, so a penalty and the next turn already follow the new
    // one.
    if (k.reverses) {
      s.direction = s.direction == kClockwise ? kAnticlockwise : kClockwise;
      emit(ev(EventKind::Reversed, s.turn, CardValue{}, s.direction));
    }
    if (k.penalty > 0) {
      const int victim = nextSeat(s.activeSeats(), s.turn, s.direction, false);
      if (victim >= 0 && (s.rules.stack || s.rules.stackMixed)) {
        // Under a stacking rule nobody draws yet: a penalty of 4 laid on a stack of 2 makes 6, and
        // the next seat must answer it or take all 6.
        s.stack += k.penalty;
        emit(ev(EventKind::Stacked, victim, card, s.stack));
        return endTurn(true);
      }
      if (victim >= 0) {
        emit(ev(EventKind::Penalised, victim, card, k.penalty));
        for (int i = 0; i < k.penalty; ++i) draw(victim);
      }
    }
    endTurn();
  }

  // The seat that cannot or will not answer the stack takes it all, and
  // its turn is over.
  void takeStack(int seatNo) {
    const int owed = s.stack;
    // Emptied before endTurn(), or the next seat would be asked for cards that have already been
    // drawn.
    s.stack = 0;
    s.moves.took = true;
    emit(ev(EventKind::Penalised, seatNo, s.discard.back(), owed));
    for (int i = 0; i < owed; ++i) draw(seatNo);
    endTurn();
  }

  // A 0: every active hand goes to the next active seat in the direction
  // of play; a seat that left keeps what it had.
  void passHands() {
    const std::vector<bool> active = s.activeSeats();
    // All hands are first moved aside and only then handed out, so none is overwritten before it
    // has been passed on. Whole sorted hands change place, so they need no new ordering.
    std::vector<std::vector<CardValue>> moved(s.seats.size());
    for (size_t i = 0; i < s.seats.size(); ++i) {
      if (!active[i]) continue;
      const int to = nextSeat(active, static_cast<int>(i), s.direction, false);
      moved[static_cast<size_t>(to)] = std::move(s.seats[i].hand);
    }
    for (size_t i = 0; i < s.seats.size(); ++i)
      if (active[i]) s.seats[i].hand = std::move(moved[i]);
    emit(ev(EventKind::HandsPassed, s.turn, CardValue{}, s.direction));
  }

  // The swap comes before the effect of the 7, so endTurn() sees the hands as they are after it.
  void target(int other) {
    s.pending = Pending::None;
    std::swap(s.seats[static_cast<size_t>(s.turn)].hand, s.seats[static_cast<size_t>(other)].hand);
    emit(ev(EventKind::HandsSwapped, s.turn, CardValue{}, other));
    effect(s.discard.back());
  }

  // The card is taken by value because callers pass one that lives in the very hand it is erased
  // from. Colour, rank and action are set before anything else runs, since the checks and effects
  // that follow read them from the state.
  void lay(int seatNo, const CardValue card) {
    Seat& seat = s.seats[static_cast<size_t>(seatNo)];
    std::erase(seat.hand, card);
    order(seat.hand);
    s.discard.push_back(card);
    s.colour = card.color;
    s.rank = card.rank;
    s.lastAction = card.action;
    s.moves.laid = true;
    emit(ev(EventKind::Laid, seatNo, card));
    // The last card ends the game: no colour, no penalty (a reverse still turns).
    if (seat.hand.empty()) {
      if (kindOf(card.action).reverses) {
        s.direction = s.direction == kClockwise ? kAnticlockwise : kClockwise;
        emit(ev(EventKind::Reversed, seatNo, CardValue{}, s.direction));
      }
      return gameOver();
    }
    if (waitsForColour(card.action)) {
      s.pending = Pending::Colour;
      emit(ev(EventKind::ColourAsked, seatNo, card));
      // The turn stays with this seat; the colour or target move, a time-out or the seat's leaving
      // carries it on.
      return;
    }
    if (s.rules.sevenZero && swapsHands(card)) {
      s.pending = Pending::Target;
      emit(ev(EventKind::TargetAsked, seatNo, card));
      return;
    }
    if (s.rules.sevenZero && passesHands(card)) passHands();
    effect(card);
  }

  // The jumping seat takes over the turn, so the card's effect and the next seat are counted from
  // it. The interrupted seat's offer is withdrawn first; left standing, it would be caught at the
  // end of that seat's next turn.
  void jumpIn(int seatNo, const CardValue card) {
    Seat& cut = s.seats[static_cast<size_t>(s.turn)];
    if (cut.zepoOffered) {
      cut.zepoOffered = false;
      emit(ev(EventKind::ZepoWithdrawn, s.turn));
    }
    emit(ev(EventKind::JumpedIn, seatNo, card));
    // Must come before lay(), because it clears the move flags and the last action that lay() then
    // sets.
    beginTurn(seatNo);
    lay(seatNo, card);
  }

  void colour(CARD_COLORS c) {
    s.colour = c;
    s.pending = Pending::None;
    emit(ev(EventKind::ColourChosen, s.turn, CardValue{}, 0, c));
    // The top of the discard pile is still the card that asked for the colour, as no card can be
    // laid while one is pending.
    effect(s.discard.back());
  }

  // The take: one card, or under draw-until-playable cards until one can
  // be laid (or none is left).
  void drawTake(int seatNo) {
    s.moves.took = true;
    for (;;) {
      const CardValue c = draw(seatNo);
      // Holds the last card drawn, or -1 when the piles gave none. Forced play looks at this card
      // alone, even if several were taken.
      s.moves.taken = c.id;
      if (c.id < 0 || !s.rules.drawUntil || isPlayable(c, s.rank, s.colour)) return;
    }
  }

  // Forced play: the card just taken can be laid, so it must be.
  bool takenMustBeLaid() const {
    if (!s.rules.forcedPlay || !s.moves.took || s.moves.laid || s.moves.taken < 0) return false;
    const CardValue c = cardOf(s.moves.taken);
    return isPlayable(c, s.rank, s.colour);
  }

  void take(int seatNo) {
    Seat& seat = s.seats[static_cast<size_t>(seatNo)];
    // A take brings the hand to three or more, so the call can no longer be made, and without this
    // the open offer would be caught.
    if (seat.hand.size() == 2 && seat.zepoOffered) {
      seat.zepoOffered = false;
      emit(ev(EventKind::ZepoWithdrawn, seatNo));
    }
    if (s.stack > 0) return takeStack(seatNo);
    drawTake(seatNo);
    // Nothing to lay after the take: the turn passes, no skip.
    if (!hasPlayable(s, seat)) endTurn();
  }

  // What a laid card still waits for, when nobody chooses: the time-out's
  // colour, the fewest-cards target.
  void settle(const Move& m) {
    if (s.playing() && s.pending == Pending::Colour) colour(m.colour);
    if (s.playing() && s.pending == Pending::Target) target(fewestCardsTarget(s, s.turn));
  }

  // Plays the rest of a turn for a seat that did not answer. What is already due comes first: a
  // colour, a target, then a stack. After that it lays the forced card or one from the hand, and
  // only if neither exists takes a card and passes on.
  void timeOut(const Move& m) {
    s.moves.timedOut = true;
    emit(ev(EventKind::TimedOut, m.seat));
    if (s.pending == Pending::Colour) return colour(m.colour);
    if (s.pending == Pending::Target) return target(fewestCardsTarget(s, m.seat));
    if (s.stack > 0) return takeStack(m.seat);
    Seat& seat = s.seats[static_cast<size_t>(m.seat)];
    if (takenMustBeLaid()) {
      lay(m.seat, cardOf(s.moves.taken));
      return settle(m);
    }
    // The rule gives a position in the hand, or a negative number when it finds nothing to lay.
    const int i = timeOutLayPosition(seat.hand, same, s.rank, s.colour);
    if (i >= 0 && !s.moves.laid) {
      lay(m.seat, seat.hand[static_cast<size_t>(i)]);
      return settle(m);
    }
    drawTake(m.seat);
    // A card just taken is laid here only under forced play; otherwise it stays in the hand and
    // the turn ends.
    if (takenMustBeLaid()) {
      lay(m.seat, cardOf(s.moves.taken));
      return settle(m);
    }
    endTurn();
  }

  // The seat stays in the list with its hand, so the indexes of the others do not shift and
  // gameOver() can still rank it.
  void leave(int seatNo) {
    Seat& seat = s.seats[static_cast<size_t>(seatNo)];
    seat.active = false;
    emit(ev(EventKind::Left, seatNo));
    // After a finished game the leaving is only recorded; the ranking stands and no Ended event
    // follows.
    if (s.over) return;
    if (s.seats.size() == 2 || s.activeCount() < 2) {
      s.ended = true;
      emit(ev(EventKind::Ended));
      return;
    }
    // When another seat is on the move its turn goes on untouched.
    if (seatNo != s.turn) return;
    // Its colour never comes: red, and the turn passes on by the card laid.
    if (s.pending == Pending::Colour) {
      s.pending = Pending::None;
      s.colour = COLOR_RED;
      emit(ev(EventKind::ColourChosen, seatNo, CardValue{}, 0, COLOR_RED));
    }
    // Its 7's target never comes: no swap. A stack it owed goes with it.
    s.pending = Pending::None;
    s.stack = 0;
    endTurn();
  }

  void deal(const Move& m) {
    const std::vector<CardValue> deck = deckValues();
    // Everything from an earlier game is dropped, so a deal can start from any state.
    s = TableState{};
    s.rules = m.rules;
    for (int member : m.members) {
      Seat seat;
      seat.member = member;
      s.seats.push_back(seat);
    }
    for (int i : m.order) s.drawPile.push_back(deck[static_cast<size_t>(i)]);
    const int n = static_cast<int>(s.seats.size());
    int member = 1;
    // Cards are dealt singly by member number, not by seat index: with three members the numbers
    // run 1, 2, 3, 1 and so on. Dealing takes from the front of the pile, while draw() takes from
    // the back.
    for (int i = 0; i < kHandSize * n; ++i) {
      const int seat = s.seatOf(member);
      const CardValue c = s.drawPile.front();
      s.drawPile.erase(s.drawPile.begin());
      s.seats[static_cast<size_t>(seat)].hand.push_back(c);
      emit(ev(EventKind::Dealt, seat, c));
      member = member % n + 1;
    }
    // Sorted once after the deal, so the Dealt events keep the order in which the cards were
    // handed out.
    for (Seat& seat : s.seats) order(seat.hand);
    // The first card without an action opens, searched from the front; action cards passed over
    // keep their place in the pile.
    auto open = std::find_if(s.drawPile.begin(), s.drawPile.end(),
                             [](const CardValue& c) { return c.action == ACTION_CARDS::None; });
    if (open != s.drawPile.end()) {
      const CardValue c = *open;
      s.drawPile.erase(open);
      s.discard.push_back(c);
      s.colour = c.color;
      s.rank = c.rank;
      emit(ev(EventKind::Opened, -1, c));
    }
    beginTurn(s.seatOf(m.opener));
  }
};

// The pointer goes into the seat's hand and is good only until that hand changes; null when the
// card is not held.
const CardValue* inHand(const Seat& seat, int id) {
  for (const CardValue& c : seat.hand)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace

// Forced play: the card the seat's take gave it, when it can be laid.
int forcedCard(const TableState& s) {
  if (!s.rules.forcedPlay || !s.moves.took || s.moves.laid || s.moves.taken < 0) return -1;
  return isPlayable(cardOf(s.moves.taken), s.rank, s.colour) ? s.moves.taken : -1;
}

// A jump-in is possible only in the short time between the start of a turn and its first take or
// lay, with no colour, target or stack outstanding. An empty text means it is allowed.
std::string jumpInRefusal(const TableState& s, const Move& m) {
  if (!s.rules.jumpIn) return "no jump-in at this table";
  if (!s.playing()) return s.turn < 0 ? "no turn has begun" : "the game is over";
  if (m.seat < 0 || m.seat >= static_cast<int>(s.seats.size())) return "no such seat";
  const Seat& seat = s.seats[static_cast<size_t>(m.seat)];
  if (!seat.active) return "that seat has left";
  if (m.seat == s.turn) return "its own turn: a card is laid, not jumped in";
  if (s.pending != Pending::None || s.stack > 0) return "the card laid is not done with";
  if (s.moves.took || s.moves.laid) return "the seat on the move has moved";
  const CardValue* c = inHand(seat, m.card);
  if (!c) return "the hand holds no such card";
  if (s.discard.empty() || !jumpsIn(s.discard.back(), *c)) return "the card does not match the card just laid";
  return {};
}

// The single place that decides whether a move is allowed; an empty text means yes. Deal, jump-in
// and leave are handled first, because the seat making them need not be the one on the move.
std::string refusal(const TableState& s, const Move& m) {
  if (m.kind == MoveKind::Deal) return dealRefusal(m);
  if (m.kind == MoveKind::JumpIn) return jumpInRefusal(s, m);
  if (m.kind == MoveKind::Leave) {
    if (m.seat < 0 || m.seat >= static_cast<int>(s.seats.size())) return "no such seat";
    if (!s.seats[static_cast<size_t>(m.seat)].active) return "that seat has left";
    // Only `ended` is tested, not `over`: a seat may still leave after a game has been won.
    if (s.ended) return "the game is over";
    return {};
  }
  if (auto why = turnRefusal(s, m.seat); !why.empty()) return why;
  const Seat& seat = s.seats[static_cast<size_t>(m.seat)];
  const bool colourDue = s.pending == Pending::Colour;
  const bool targetDue = s.pending == Pending::Target;
  switch (m.kind) {
    case MoveKind::Lay: {
      if (colourDue) return "a colour is due";
      if (targetDue) return "a target is due";
      if (s.moves.laid) return "a card is laid already this turn";
      const CardValue* c = inHand(seat, m.card);
      if (!c) return "the hand holds no such card";
      // A card answering a stack must pass this test too, not only the stack rule below.
      if (!isPlayable(*c, s.rank, s.colour))
        return "the card may not be laid on colour " + std::to_string(s.colour) + " rank " + std::to_string(s.rank);
      if (s.stack > 0 && !answersStack(s.rules, s.discard.back().action, c->action))
        return "a stack of " + std::to_string(s.stack) + " is due: answer it or take it";
      if (const int forced = forcedCard(s); forced >= 0 && forced != c->id) return "the card taken must be laid";
      return {};
    }
    case MoveKind::Take:
      if (colourDue) return "a colour is due";
      if (targetDue) return "a target is due";
      if (s.moves.laid) return "a card is laid already this turn";
      if (s.moves.took) return "a card is taken already this turn";
      return {};
    case MoveKind::Pass:
      // Passing is only for a seat that has taken a card, so a turn cannot be given up for
      // nothing.
      if (!s.moves.took) return "no card is taken this turn";
      if (s.moves.laid || colourDue || targetDue) return "a card is laid already this turn";
      if (forcedCard(s) >= 0) return "the card taken must be laid";
      return {};
    case MoveKind::Target: {
      if (!targetDue) return "no 7 of its waits for a target";
      if (m.target < 0 || m.target >= static_cast<int>(s.seats.size()) || m.target == m.seat) return "no such seat";
      if (!s.seats[static_cast<size_t>(m.target)].active) return "that seat has left";
      return {};
    }
    case MoveKind::Colour:
      if (!colourDue) return "no wild or +4 of its waits for a colour";
      if (m.colour < COLOR_RED || m.colour > COLOR_YELLOW) return "no such colour";
      return {};
    case MoveKind::OfferZepo:
      if (s.moves.laid) return "a card is laid already this turn";
      if (!offersZepo(seat.hand.size(), playableCount(s, seat)))
        return "not with " + std::to_string(seat.hand.size()) + " cards in hand";
      return {};
    case MoveKind::CallZepo:
      if (s.moves.laid) return "a card is laid already this turn";
      if (seat.hand.size() != 2) return "not with " + std::to_string(seat.hand.size()) + " cards in hand";
      return {};
    case MoveKind::TimeOut:
      // A time-out exactly at the deadline is accepted.
      if (m.at < s.deadline) return "its time has not run out";
      if (colourDue && (m.colour < COLOR_RED || m.colour > COLOR_YELLOW)) return "no such colour";
      return {};
    // Answered at the top; listed so that the switch names every kind.
    case MoveKind::Deal:
    case MoveKind::Leave:
    case MoveKind::JumpIn: break;
  }
  return {};
}

// A refused move returns with the reason and no events, and the state is unchanged.
Applied apply(TableState& s, const Move& m) {
  Applied out;
  out.refused = refusal(s, m);
  if (!out.ok()) return out;
  Run run{s, out, m.at};
  switch (m.kind) {
    case MoveKind::Deal: run.deal(m); break;
    // inHand() cannot give null here, as refusal() has already found the card.
    case MoveKind::Lay: run.lay(m.seat, *inHand(s.seats[static_cast<size_t>(m.seat)], m.card)); break;
    case MoveKind::Take: run.take(m.seat); break;
    case MoveKind::Pass: run.endTurn(); break;
    case MoveKind::Colour: run.colour(m.colour); break;
    case MoveKind::OfferZepo:
      s.seats[static_cast<size_t>(m.seat)].zepoOffered = true;
      run.emit(ev(EventKind::ZepoOffered, m.seat));
      break;
    case MoveKind::CallZepo:
      s.seats[static_cast<size_t>(m.seat)].zepoOffered = false;
      run.emit(ev(EventKind::ZepoCalled, m.seat));
      break;
    case MoveKind::TimeOut: run.timeOut(m); break;
    case MoveKind::Leave: run.leave(m.seat); break;
    case MoveKind::Target: run.target(m.target); break;
    case MoveKind::JumpIn: run.jumpIn(m.seat, *inHand(s.seats[static_cast<size_t>(m.seat)], m.card)); break;
  }
  return out;
}

// Makes every move the seat could try and keeps those that refusal() accepts, so no rule is
// written twice. Dealing, leaving and timing out are not offered. The moves are built without a
// time, which matters to none of these kinds.
std::vector<Move> legalMoves(const TableState& s, int seat) {
  std::vector<Move> candidates;
  if (seat >= 0 && seat < static_cast<int>(s.seats.size())) {
    for (const CardValue& c : s.seats[static_cast<size_t>(seat)].hand) candidates.push_back(Move::lay(seat, c.id));
    for (const CardValue& c : s.seats[static_cast<size_t>(seat)].hand) candidates.push_back(Move::jumpIn(seat, c.id));
    for (size_t t = 0; t < s.seats.size(); ++t) candidates.push_back(Move::targetOf(seat, static_cast<int>(t)));
  }
  candidates.push_back(Move::take(seat));
  candidates.push_back(Move::pass(seat));
  for (int c = COLOR_RED; c <= COLOR_YELLOW; ++c) candidates.push_back(Move::colourOf(seat, static_cast<CARD_COLORS>(c)));
  candidates.push_back(Move::offerZepo(seat));
  candidates.push_back(Move::callZepo(seat));
  std::vector<Move> out;
  for (Move& m : candidates)
    if (refusal(s, m).empty()) out.push_back(std::move(m));
  return out;
}

// Walks from `seat` in the direction of play and stops on coming back to it. Only a strictly
// smaller hand replaces the best, so of the hands 5, 3, 3 the first 3 is taken; -1 when no other
// seat is active.
int fewestCardsTarget(const TableState& s, int seat) {
  const std::vector<bool> active = s.activeSeats();
  int best = -1;
  for (int t = seat, i = 0; i < static_cast<int>(s.seats.size()); ++i) {
    t = nextSeat(active, t, s.direction, false);
    if (t < 0 || t == seat) break;
    if (best < 0 || s.seats[static_cast<size_t>(t)].hand.size() < s.seats[static_cast<size_t>(best)].hand.size())
      best = t;
  }
  return best;
}

// The colour held most often, the lowest colour value winning a tie. Cards whose colour lies
// outside red to yellow are not counted, and a hand without coloured cards gives value 0.
CARD_COLORS computerColour(const TableState& s, int seat) {
  std::array<int, 4> held{};
  if (seat >= 0 && seat < static_cast<int>(s.seats.size()))
    for (const CardValue& c : s.seats[static_cast<size_t>(seat)].hand)
      if (c.color >= COLOR_RED && c.color <= COLOR_YELLOW) ++held[static_cast<size_t>(c.color)];
  return static_cast<CARD_COLORS>(std::max_element(held.begin(), held.end()) - held.begin());
}

// At most one move: the first card in hand order that may be jumped in, or nothing.
std::vector<Move> computerJumpIn(const TableState& s, int seat, double at) {
  if (!s.rules.jumpIn || seat < 0 || seat >= static_cast<int>(s.seats.size())) return {};
  for (const CardValue& c : s.seats[static_cast<size_t>(seat)].hand) {
    const Move m = Move::jumpIn(seat, c.id, at);
    if (jumpInRefusal(s, m).empty()) return {m};
  }
  return {};
}

// The moves for one step of the computer's turn, in the order they must be applied. A take ends
// the list, so if the turn is still open afterwards the function has to be asked again with the
// new state.
std::vector<Move> computerMoves(const TableState& s, int seat, double at) {
  if (!turnRefusal(s, seat).empty()) return {};
  const Seat& me = s.seats[static_cast<size_t>(seat)];
  if (s.pending == Pending::Colour) return {Move::colourOf(seat, computerColour(s, seat), at)};
  if (s.pending == Pending::Target) return {Move::targetOf(seat, fewestCardsTarget(s, seat), at)};
  std::vector<Move> out;
  auto layFrom = [&](int id) {
    // The call goes before the lay: it needs exactly two cards in hand and is refused once a card
    // is laid.
    if (me.hand.size() == 2) out.push_back(Move::callZepo(seat, at));
    out.push_back(Move::lay(seat, id, at));
    return out;
  };
  if (s.stack > 0) {
    // Answer the stack when it can: passing it on costs nothing now.
    for (const CardValue& c : me.hand)
      if (refusal(s, Move::lay(seat, c.id)).empty()) return layFrom(c.id);
    return {Move::take(seat, at)};
  }
  if (const int forced = forcedCard(s); forced >= 0) return layFrom(forced);
  const int i = choicePosition(me.hand, same, s.rank, s.colour);
  // Nothing to lay: take a card first, and pass if one has been taken already.
  if (i < 0) return {s.moves.took ? Move::pass(seat, at) : Move::take(seat, at)};
  return layFrom(me.hand[static_cast<size_t>(i)].id);
}

// Gathers what the blocked() rule needs: the sizes of both piles, whether an active seat can lay a
// card, and whether a seat has left. Hands of seats that left do not count as playable.
bool isBlocked(const TableState& s) {
  bool anyPlayable = false;
  for (const Seat& other : s.seats) anyPlayable = anyPlayable || (other.active && hasPlayable(s, other));
  const bool anyLeft = s.activeCount() < static_cast<int>(s.seats.size());
  return blocked(s.drawPile.size(), s.discard.size(), anyPlayable, anyLeft);
}

}  // namespace zepo::table
