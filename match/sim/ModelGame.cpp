/*
 * Plays whole games on the table model alone, with a clock that jumps from move to move, and
 * writes what happens as lines of JSON. play() shuffles and deals, then in each step looks for a
 * jump-in, then for seat 0's ZEPO offer, and last for the moves of the seat on the move. Each move
 * goes through `run`, which applies it, hands its events to record() and has wholeDeck() count the
 * cards. record() also counts the turns in mTurns, by which play() knows a new turn. The shuffle
 * and seat 0's random moves share mRng, so an extra draw in either changes what follows.
 */
#include "match/sim/ModelGame.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "table/Apply.h"
#include "table/Rules.h"

namespace zepo::sim {

using namespace table;

namespace {
std::string cardText(const CardValue& c) {
  return "[" + std::to_string(c.color) + "," + std::to_string(c.rank) + "," +
         std::to_string(static_cast<int>(c.action)) + "," + std::to_string(c.score) + "]";
}
std::string ints(const std::vector<int>& v) {
  std::string s = "[";
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s + "]";
}
std::string seatField(int s) { return "\"seat\":" + std::to_string(s); }

// Every card of the deck in exactly one place.
bool wholeDeck(const TableState& s) {
  std::vector<int> ids;
  for (const Seat& seat : s.seats)
    for (const CardValue& c : seat.hand) ids.push_back(c.id);
  for (const CardValue& c : s.drawPile) ids.push_back(c.id);
  for (const CardValue& c : s.discard) ids.push_back(c.id);
  std::sort(ids.begin(), ids.end());
  // Once sorted, each id must equal its index. A doubled card breaks this: in 0, 1, 1, 3 index 2
  // holds 1.
  for (size_t i = 0; i < ids.size(); ++i)
    if (ids[i] != static_cast<int>(i)) return false;
  // The loop alone would pass a deck that lacks its highest ids, such as 0 to 52 out of 54 cards.
  return ids.size() == static_cast<size_t>(kDeckSize);
}
}  // namespace

// With a null mOut a game plays without a record; its turns still count, as record() counts them
// before it writes.
void ModelGame::write(double t, const std::string& ev, const std::string& fields) {
  if (!mOut) return;
  // Rounded to whole milliseconds, then split: 5.05 gives 5050 and is written 5.050. Without the
  // padding to three digits it would read 5.50.
  const long long ms = std::llround(t * 1000.0);
  std::fprintf(mOut, "{\"t\":%lld.%03lld,\"game\":%d,\"ev\":\"%s\"%s%s}\n", ms / 1000, ms % 1000, mGame, ev.c_str(),
               fields.empty() ? "" : ",", fields.c_str());
}

// Called after the whole move is applied, so a hand read from `s` is the one at the move's end,
// even for an event early in it.
void ModelGame::record(const TableState& s, const Event& e) {
  // TurnBegan carries the end of the turn's time, so the turn's length is taken off to get its
  // start.
  const double t = e.kind == EventKind::TurnBegan ? e.at - kTurnSeconds : e.at;
  switch (e.kind) {
    case EventKind::Dealt: return write(t, "deal", seatField(e.seat) + ",\"card\":" + cardText(e.card));
    case EventKind::Opened: return write(t, "open", "\"card\":" + cardText(e.card));
    case EventKind::TurnBegan: {
      ++mTurns;
      const Seat& seat = s.seats[static_cast<size_t>(e.seat)];
      std::string hand = "[";
      for (size_t i = 0; i < seat.hand.size(); ++i) hand += (i ? "," : "") + cardText(seat.hand[i]);
      return write(t, "turn", seatField(e.seat) + ",\"member\":" + std::to_string(seat.member) + ",\"hand\":" + hand +
                                  "]");
    }
    case EventKind::Laid:
      // The model has no flight of a card, so the lay and its landing are written with the same
      // time.
      write(t, "play", seatField(e.seat) + ",\"card\":" + cardText(e.card));
      return write(t, "land", seatField(e.seat) + ",\"card\":" + cardText(e.card));
    case EventKind::ColourChosen: return write(t, "color", "\"color\":" + std::to_string(e.colour));
    // `count` changes its meaning with the kind: a direction here, cards moved for a refill, the
    // other seat for a swap.
    case EventKind::Reversed: return write(t, "direction", "\"dir\":" + std::to_string(e.count));
    case EventKind::Drew: return write(t, "draw", seatField(e.seat) + ",\"card\":" + cardText(e.card));
    case EventKind::Refilled: return write(t, "refill", "\"moved\":" + std::to_string(e.count));
    case EventKind::ZepoOffered: return write(t, "zepo_offer", seatField(e.seat));
    case EventKind::ZepoCalled: return write(t, "zepo_call", seatField(e.seat));
    case EventKind::ZepoWithdrawn: return write(t, "zepo_withdraw", seatField(e.seat));
    case EventKind::Caught: return write(t, "catch", seatField(e.seat));
    case EventKind::TimedOut: return write(t, "timeout", seatField(e.seat));
    case EventKind::GameOver: {
      std::vector<int> cards;
      for (const Seat& seat : s.seats) cards.push_back(static_cast<int>(seat.hand.size()));
      return write(t, "gameover", "\"order\":" + ints(e.order) + ",\"cards\":" + ints(cards));
    }
    case EventKind::Stacked:
      return write(t, "stack", seatField(e.seat) + ",\"total\":" + std::to_string(e.count));
    case EventKind::HandsSwapped:
      return write(t, "swap", seatField(e.seat) + ",\"with\":" + std::to_string(e.count));
    case EventKind::HandsPassed: return write(t, "pass_hands", "\"dir\":" + std::to_string(e.count));
    case EventKind::JumpedIn: return write(t, "jump_in", seatField(e.seat) + ",\"card\":" + cardText(e.card));
    // Shown by the lines around them: the draws, the colour, the swap.
    case EventKind::Penalised:
    case EventKind::ColourAsked:
    case EventKind::TargetAsked:
    case EventKind::DrawPileEmpty:
    case EventKind::Left:
    case EventKind::Ended: return;
  }
}

// Gives seat 0's moves in the order they must be applied. An idle seat lets each turn run to its
// deadline.
std::vector<Move> ModelGame::seatZeroMoves(const TableState& s, double now) {
  if (mHuman == HumanPolicy::Kind::Computer) return computerMoves(s, 0, now);
  if (mHuman == HumanPolicy::Kind::Idle) return {Move::timeOut(0, COLOR_RED, s.deadline)};
  // Random: any move the rules allow, calling ZEPO half the time when due.
  std::vector<Move> moves;
  // The offer and jump-ins are made in play() and the call is added below, so none of them may be
  // drawn here.
  for (Move& m : legalMoves(s, 0))
    if (m.kind != MoveKind::OfferZepo && m.kind != MoveKind::CallZepo && m.kind != MoveKind::JumpIn)
      moves.push_back(m);
  if (moves.empty()) return {Move::timeOut(0, COLOR_RED, s.deadline)};
  Move m = moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(mRng)];
  m.at = now;
  std::vector<Move> out;
  // A lay from two cards leaves one, so the call goes into the list ahead of it. The coin is
  // tossed last, and only for such a lay.
  if (m.kind == MoveKind::Lay && s.seats[0].hand.size() == 2 && (mRng() & 1)) out.push_back(Move::callZepo(0, now));
  out.push_back(m);
  return out;
}

ModelGameResult ModelGame::play(int game, int players) {
  mGame = game;
  mTurns = 0;
  ModelGameResult r;
  std::vector<int> order(kDeckSize);
  std::iota(order.begin(), order.end(), 0);
  // Swaps each place, from the last down, with one drawn from 0 up to itself, which makes every
  // order equally likely. It stops at 1, so the unsigned index never wraps.
  for (size_t i = order.size() - 1; i > 0; --i)
    std::swap(order[i], order[std::uniform_int_distribution<size_t>(0, i)(mRng)]);
  std::vector<int> members(static_cast<size_t>(players));
  std::iota(members.begin(), members.end(), 1);

  std::string seats = "[";
  for (int i = 0; i < players; ++i)
    seats += (i ? "," : "") + std::string("{\"seat\":") + std::to_string(i) + ",\"member\":" + std::to_string(i + 1) +
             ",\"kind\":\"" + (i == 0 ? "human" : "computer") + "\"}";
  write(0, "table", "\"players\":" + std::to_string(players) + ",\"seats\":" + seats + "]" +
                        (mRules.plain() ? "" : ",\"rules\":\"" + rulesText(mRules) + "\""));
  write(0, "order", "\"indices\":" + ints(order));

  TableState s;
  double now = 1.0;
  // False ends the game with the reason in r.problem. The deal goes through here too, so it counts
  // as a move.
  auto run = [&](const Move& m) {
    const Applied a = apply(s, m);
    if (!a.ok()) {
      r.problem = "the model refuses a move of seat " + std::to_string(m.seat) + ": " + a.refused;
      return false;
    }
    ++r.moves;
    for (const Event& e : a.events) record(s, e);
    if (!wholeDeck(s)) {
      r.problem = "a card is lost or doubled";
      return false;
    }
    return true;
  };
  if (!run(Move::deal(members, order, 1, now, mRules))) return r;
  // mTurns is at least 1 once a turn has begun, so -1 lets the first turn have its offer.
  int offeredTurn = -1;
  // The cap on steps turns a game that would go on for ever into a reported problem.
  for (int step = 0; step < 5000 && s.playing(); ++step) {
    // Out of turn first: a jump-in comes before the seat on the move acts.
    std::vector<Move> moves;
    // Seats are asked from 0 up and the first with a jump-in gets it. It is timed half a think
    // ahead, before the full think of the seat on the move.
    for (int seat = 0; seat < players && moves.empty(); ++seat)
      if (seat != s.turn && (seat != 0 || mHuman != HumanPolicy::Kind::Idle))
        moves = computerJumpIn(s, seat, now + kThink / 2);
    // An offer uses up the step, and the seat acts in the next one; offeredTurn keeps that step
    // from offering again. A refused offer leaves `moves` empty, so the seat acts at once.
    if (moves.empty() && s.turn == 0 && offeredTurn != mTurns && mHuman != HumanPolicy::Kind::Computer) {
      // The table offers seat 0 its call as its turn begins.
      offeredTurn = static_cast<int>(mTurns);
      if (refusal(s, Move::offerZepo(0, now)).empty()) moves = {Move::offerZepo(0, now)};
    }
    if (moves.empty()) {
      now += kThink;
      moves = s.turn == 0 ? seatZeroMoves(s, now) : computerMoves(s, s.turn, now);
    }
    for (const Move& m : moves) {
      // The clock jumps to a later move and never runs back: at 10, a time-out due at 22 sets it
      // to 22, a move stamped 8 leaves it at 10.
      now = std::max(now, m.at);
      // An earlier move of the list may have ended the game, and the rest must then be dropped.
      if (!s.playing() || !run(m)) break;
    }
    if (!r.problem.empty()) break;
  }
  r.ended = s.over;
  r.turns = mTurns;
  r.seconds = now;
  if (r.problem.empty() && !r.ended) r.problem = "the game did not end";
  return r;
}

}  // namespace zepo::sim
