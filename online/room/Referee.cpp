/*
 * Runs one room's game by turning intents, departures and expired clocks into moves that
 * table::apply judges. start, intent, leave and tick meet in play, which applies the move, times
 * the next turn, offers the call, then records and sends the outcome. mSeq orders the outcomes and
 * mTurnNo ties an intent to the turn it was meant for. Nothing here waits: the caller passes the
 * same clock to every call and runs tick when due() is reached.
 */
#include "online/room/Referee.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace zepo::room {

using TEvent = table::Event;
using table::EventKind;
using table::Move;
using table::MoveKind;

namespace {

// A client's tween ends on the frame after its time: an intent that left as
// soon as its table was ready may come this much before the turn's start.
constexpr double kEarlyTolerance = 0.1;
// The deal: a second's pause, one card a frame, the open card's flight.
constexpr double kDealSeconds = 3;

// Starts from every card id once and only permutes, so no card is lost or doubled.
std::vector<int> osShuffle() {
  std::vector<int> order(table::deckValues().size());
  std::iota(order.begin(), order.end(), 0);
  std::random_device rd;  // the OS's generator: nothing a member sent can predict it
  std::shuffle(order.begin(), order.end(), rd);
  return order;
}

CARD_COLORS osColour() {
  std::random_device rd;
  return static_cast<CARD_COLORS>(std::uniform_int_distribution<int>(COLOR_RED, COLOR_YELLOW)(rd));
}

// The payload is const and shared, so one message can go to many members without a copy.
std::shared_ptr<const MessagePayload> payloadOf(const char* name, Args args) {
  return std::make_shared<const MessagePayload>(MessagePayload{name, std::move(args)});
}

}  // namespace

// Adds up what players watch before the next turn may start. A lay that skips the next seat and
// begins a turn takes 0.3 + 0.8 + 0.5 = 1.6 s; a penalty of two cards alone takes 0.5 * 2 + 0.8 =
// 1.8 s.
double settleSeconds(MoveKind move, const std::vector<TEvent>& events) {
  double t = move == MoveKind::Deal ? kDealSeconds : 0;
  bool began = false, penalty = false;
  for (const TEvent& e : events) {
    switch (e.kind) {
      case EventKind::Laid: {
        t += 0.3;  // the flight
        const auto& k = table::kindOf(e.card.action);
        if (k.reverses || k.skipsNext) t += 0.8;
        break;
      }
      case EventKind::Penalised:
        penalty = true;
        t += 0.5 * e.count + 0.8;  // the cards 0.5 s apart, then the close
        break;
      case EventKind::Caught: t += 1; break;
      case EventKind::TurnBegan: began = true; break;
      default: break;
    }
  }
  // A second pass, because a penalty anywhere in the list cancels this pause, even one that comes
  // after the colour.
  for (const TEvent& e : events)
    if (e.kind == EventKind::ColourChosen && !penalty) t += 0.5;  // a wild's close
  // A take that ends the turn hands it on after the card has come.
  if (move == MoveKind::Take || move == MoveKind::TimeOut) {
    // A time-out that lays nothing and begins the next turn gets 0.8 + 0.5 = 1.3 s.
    const bool laid = std::any_of(events.begin(), events.end(), [](const TEvent& e) { return e.kind == EventKind::Laid; });
    if (!laid && began) t += 0.8;
  }
  if (began && move != MoveKind::Deal) t += 0.5;  // every member's acknowledgement
  return t;
}

Referee::Referee(Shuffle shuffle, Record record) : mShuffle(std::move(shuffle)), mRecord(std::move(record)) {
  if (!mShuffle) mShuffle = osShuffle;
}

int Referee::seatOf(int32_t member) const {
  for (size_t i = 0; i < mMembers.size(); ++i)
    if (mMembers[i] == member) return static_cast<int>(i);
  return -1;
}

int32_t Referee::memberAt(int seat) const {
  return seat >= 0 && seat < static_cast<int>(mMembers.size()) ? mMembers[static_cast<size_t>(seat)] : 0;
}

double Referee::due() const {
  // Infinity lets a caller take the earliest of several due times without a special case.
  return mState.playing() ? mState.deadline : std::numeric_limits<double>::infinity();
}

bool Referee::rematchWanted(const std::vector<int32_t>& members) const {
  if (!mStarted || mState.playing() || members.size() < 2) return false;
  // The list is the caller's, so a member who is gone does not hold up the rematch. One without a
  // seat does, since intent refuses its Again.
  return std::all_of(members.begin(), members.end(), [&](int32_t m) { return mAgain.count(m) != 0; });
}

// mSeq is not reset for a rematch: a client drops events whose number does not rise.
void Referee::start(const std::vector<int32_t>& members, double now, RefereeOut& out) {
  mMembers = members;
  mAgain.clear();
  mStarted = true;
  std::vector<int> seats(members.size());
  std::iota(seats.begin(), seats.end(), 1);  // the model's members are 1 to n, by seat
  mClock = now;
  mLines.clear();
  const Move deal = Move::deal(seats, mShuffle(), 1, now);
  // Zeroed before play, which counts the deal's first turn as 1.
  mTurnNo = 0;
  if (!play(deal, now, out).empty()) {
    // Only a broken shuffle gets here: nobody can play, so say so.
    mState.ended = true;
    return;
  }
}

std::string Referee::play(const Move& move, double now, RefereeOut& out) {
  Move m = move;
  m.at = now;
  table::Applied a = table::apply(mState, m);
  // A refused move leaves here before anything is numbered, recorded or sent.
  if (!a.ok()) return a.refused;
  std::vector<TEvent> events = std::move(a.events);
  const bool began = std::any_of(events.begin(), events.end(), [](const TEvent& e) { return e.kind == EventKind::TurnBegan; });
  if (began) {
    // Start and deadline move by the same pause, so the player keeps the whole turn. With a 1.6 s
    // pause at 100, the start is 101.6 and a deadline of 115 becomes 116.6. The event gets the new
    // deadline too, before it is recorded and sent.
    const double settle = settleSeconds(m.kind, events) * mPace;
    mState.deadline += settle;
    mTurnStart = now + settle;
    ++mTurnNo;
    for (TEvent& e : events)
      if (e.kind == EventKind::TurnBegan) e.at = mState.deadline;
  }
  // The call is offered as a turn begins, and after the seat's own take.
  if (mState.playing() && (began || (m.kind == MoveKind::Take && mState.turn == m.seat))) {
    const int seat = mState.turn;
    if (!mState.seats[static_cast<size_t>(seat)].zepoOffered) {
      // The offer joins the move's own events, so both travel under one outcome number.
      table::Applied offer = table::apply(mState, Move::offerZepo(seat, now));
      for (TEvent& e : offer.events) events.push_back(std::move(e));
    }
  }
  record(m, events, now);
  // A deal sends whole views, as clients have no table yet to replay events on.
  if (m.kind == MoveKind::Deal) sendViews(now, out);
  else send(events, now, out);
  if (!mState.playing()) finishRecord();
  return {};
}

void Referee::send(const std::vector<TEvent>& events, double now, RefereeOut& out) {
  // Raised once per outcome, before any message is built, so every member's copy has the same
  // number.
  ++mSeq;
  const bool over = std::any_of(events.begin(), events.end(), [](const TEvent& e) {
    return e.kind == EventKind::GameOver || e.kind == EventKind::Ended;
  });
  const std::vector<int32_t> reveal = over ? encodeReveal(mState, mMembers) : std::vector<int32_t>{};
  // The drawers each see their own cards; everyone else shares one message.
  std::set<int32_t> drawers;
  for (const TEvent& e : events)
    if (e.kind == EventKind::Drew) drawers.insert(memberAt(e.seat));
  auto message = [&](int32_t viewer) {
    return payloadOf(kEvents, {mSeq, mTurnNo, encodeEvents(events, mMembers, viewer, now), reveal});
  };
  // No member has number 0, so this copy shows nobody's drawn cards.
  const auto shared = message(0);
  for (size_t i = 0; i < mMembers.size(); ++i) {
    const int32_t m = mMembers[i];
    // A seat that has left gets no more events, except the one that ends the game and shows the
    // hands.
    if (!mState.seats[i].active && !over) continue;
    out.push_back({m, drawers.count(m) ? message(m) : shared});
  }
  out.push_back({0, shared});
}

void Referee::sendViews(double now, RefereeOut& out) {
  ++mSeq;
  for (int32_t m : mMembers) out.push_back({m, view(m, now)});
  out.push_back({0, view(0, now)});
}

// Does not raise mSeq: it repeats the state after the last outcome, so the next events still
// follow on. Hands are added only once a started game is no longer playing.
std::shared_ptr<const MessagePayload> Referee::view(int32_t member, double now) const {
  const bool over = mStarted && !mState.playing();
  return payloadOf(kView, {mSeq, encodeView(mState, mMembers, member, mTurnNo, mTurnStart, now),
                           over ? encodeReveal(mState, mMembers) : std::vector<int32_t>{}});
}

// Takes no outcome number, because the other members never see it and would find a gap.
void Referee::refuse(int32_t member, int32_t kind, const std::string& why, RefereeOut& out) {
  ++mRefusals;
  out.push_back({member, payloadOf(kRefused, {mTurnNo, kind, why})});
}

void Referee::intent(int32_t member, const Args& args, double now, RefereeOut& out) {
  // A missing value or turn reads as -1. That never matches mTurnNo, which is at least 1 in play,
  // so a move without its turn number is refused; View and Again need only the kind.
  int32_t v[3] = {0, -1, -1};
  if (args.empty() || args.size() > 3) return refuse(member, 0, "an intent is one to three ints", out);
  for (size_t i = 0; i < args.size(); ++i) {
    const auto* n = std::get_if<int32_t>(&args[i]);
    if (!n) return refuse(member, 0, "an intent is one to three ints", out);
    v[i] = *n;
  }
  const int32_t kind = v[0], value = v[1], turnNo = v[2];
  // Answered before the seat check, so a member without a seat can ask for a view too.
  if (kind == static_cast<int32_t>(Intent::View)) {
    out.push_back({member, view(member, now)});
    return;
  }
  const int seat = seatOf(member);
  if (seat < 0) return refuse(member, kind, "no seat at this table", out);
  if (kind == static_cast<int32_t>(Intent::Again)) {
    if (!mStarted || mState.playing()) return refuse(member, kind, "the game is not over", out);
    mAgain.insert(member);
    return;
  }
  if (!mState.playing()) return refuse(member, kind, "the game is over", out);
  if (seat != mState.turn) return refuse(member, kind, "not its turn", out);
  // Being on the move is not enough: the same seat may come up again, and an intent sent for turn
  // 7 must not act in turn 8.
  if (turnNo != mTurnNo) return refuse(member, kind, "for another turn", out);
  // With a start of 101.6, intents count from 101.5.
  if (now + kEarlyTolerance < mTurnStart) return refuse(member, kind, "its turn has not begun", out);
  // At the exact deadline the intent is refused and tick plays the time-out, so the two never both
  // apply.
  if (now >= mState.deadline) return refuse(member, kind, "its time has run out", out);
  Move m;
  switch (static_cast<Intent>(kind)) {
    case Intent::Lay: m = Move::lay(seat, value); break;
    case Intent::Take: m = Move::take(seat); break;
    case Intent::Pass: m = Move::pass(seat); break;
    case Intent::Colour:
      // Checked before the cast, so the model gets one of the four colours. A card id in Lay goes
      // on unchecked for table::apply to judge.
      if (value < COLOR_RED || value > COLOR_YELLOW) return refuse(member, kind, "no such colour", out);
      m = Move::colourOf(seat, static_cast<CARD_COLORS>(value));
      break;
    case Intent::Zepo: m = Move::callZepo(seat); break;
    default: return refuse(member, kind, "no such intent", out);
  }
  if (auto why = play(m, now, out); !why.empty()) refuse(member, kind, why, out);
}

void Referee::leave(int32_t member, double now, RefereeOut& out) {
  mAgain.erase(member);
  const int seat = seatOf(member);
  // A member without a seat, or one that has already left, changes nothing, so a repeated call
  // does no harm.
  if (seat < 0 || !mStarted || !mState.seats[static_cast<size_t>(seat)].active) return;
  play(Move::leave(seat), now, out);
}

void Referee::tick(double now, RefereeOut& out) {
  if (!mState.playing() || now < mState.deadline) return;
  // A colour is drawn only when the seat owes one; otherwise red just fills the argument.
  const CARD_COLORS c = mState.pending == table::Pending::Colour ? osColour() : COLOR_RED;
  play(Move::timeOut(mState.turn, c, now), now, out);
}

void Referee::record(const Move& m, const std::vector<TEvent>& events, double now) {
  if (!mRecord) return;
  // Times in the record count from the deal, not from the caller's clock.
  mLines += recordLines(m, events, mState, mMembers, mGame, now - mClock);
}

void Referee::finishRecord() {
  // The lines are cleared once handed over, so a second call with nothing new does nothing. mGame
  // rises after that, so the next game's lines carry the next number.
  if (!mRecord || mLines.empty()) return;
  mRecord(mLines);
  mLines.clear();
  ++mGame;
}

}  // namespace zepo::room
