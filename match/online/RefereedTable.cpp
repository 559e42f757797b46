/*
 * Keeps one member's picture of a refereed table and turns taps into intents for the server.
 * Messages enter through take, which feeds them to mView and queues the outcomes as steps until
 * takeSteps hands them over. Moves are checked against mView first and then sent; a laid card also
 * sits in mPending, so hand() and top() show it before the answer. An answer, a refusal or a fresh
 * view clears mPending, and a message that doesn't fit or a gap in numbering requests the whole
 * view.
 */
#include "match/online/RefereedTable.h"

#include <algorithm>

#include "online/room/Referee.h"
#include "table/Rules.h"

namespace zepo {

using table::EventKind;

namespace {
const int32_t* intAt(const room::Args& a, size_t i) { return i < a.size() ? std::get_if<int32_t>(&a[i]) : nullptr; }
}  // namespace

void RefereedTable::send(room::Intent kind, int32_t value) {
  mNotice.clear();
  mSend(mView.intent(static_cast<int32_t>(kind), value));
}

void RefereedTable::askView() {
  // Once until it comes: a server that keeps sending what does not fit
  // must not make us flood it.
  if (mViewAsked) return;
  mViewAsked = true;
  ++mViewsAsked;
  mSend(mView.intent(static_cast<int32_t>(room::Intent::View)));
}

bool RefereedTable::take(const std::string& name, const room::Args& args, double now) {
  const int32_t before = mView.seq;
  if (name == room::kRefused) {
    const int32_t* kind = intAt(args, 1);
    // Only a refused lay puts the card back in the hand; refusing another intent leaves a pending
    // lay waiting for its own answer.
    if (kind && *kind == static_cast<int32_t>(room::Intent::Lay)) mPending.reset();
    mNotice = kRefusedNotice;
  }
  if (!mView.take(room::MessagePayload{name, args}, now)) {
    if (mView.fault.empty()) return false;
    mProblems.push_back(mView.fault);
    mView.fault.clear();
    askView();
    return false;
  }
  if (name == room::kView) {
    // The whole table anew (the deal, a resume): whatever we showed ahead
    // of the server is in it or was not taken.
    mViewAsked = false;
    mPending.reset();
    mSteps.push_back({EventKind::Dealt});
    return true;
  }
  // Other messages the view accepted have updated mView already and yield no steps.
  if (name != room::kEvents) return true;
  // A gap in the numbers: an outcome was lost, so what we show may be wrong.
  if (before != 0 && mView.seq != before + 1) {
    // With before at 7 and the view now at 9, this reports outcome 8. The steps that did arrive
    // are still queued below.
    mProblems.push_back("outcome " + std::to_string(before + 1) + " missing");
    askView();
  }
  const auto& ev = std::get<std::vector<int32_t>>(args[2]);
  // Six integers make one outcome, the sixth being the milliseconds left in a turn; an incomplete
  // group at the end is ignored. At now = 100.0, a value of 15000 gives a deadline of 115.0.
  for (size_t i = 0; i + 6 <= ev.size(); i += 6) {
    Step s{static_cast<EventKind>(ev[i]), ev[i + 1], ev[i + 2], ev[i + 3], ev[i + 4]};
    if (s.kind == EventKind::TurnBegan) s.deadline = now + ev[i + 5] / 1000.0;
    if (s.member == mView.me) {
      if (s.kind == EventKind::Laid && mPending && *mPending == s.card) {
        s.shown = true;
        mPending.reset();
      } else if (s.kind == EventKind::Laid || s.kind == EventKind::TimedOut) {
        // The server played our turn another way: its move stands.
        mPending.reset();
      }
    }
    mSteps.push_back(s);
  }
  return true;
}

std::vector<int32_t> RefereedTable::hand() const {
  std::vector<int32_t> h = mView.hand;
  // mView.hand still holds the card until the server answers, so it is hidden here rather than
  // removed from the view.
  if (mPending) std::erase(h, *mPending);
  return h;
}

std::vector<RefereedTable::Step> RefereedTable::takeSteps() {
  std::vector<Step> out;
  out.swap(mSteps);
  return out;
}

bool RefereedTable::lay(int32_t card, double now) {
  // mPending blocks a second lay while the first is unanswered, when mView.laid may not show it
  // yet.
  if (!onTurn(now) || mPending || mView.laid || mView.colourDue) return false;
  if (std::find(mView.hand.begin(), mView.hand.end(), card) == mView.hand.end()) return false;
  if (!table::isPlayable(table::cardOf(card), mView.rank, static_cast<CARD_COLORS>(mView.colour))) return false;
  mPending = card;  // shown laid now, in the frame of the tap
  send(room::Intent::Lay, card);
  return true;
}

bool RefereedTable::draw(double now) {
  if (!onTurn(now) || mPending || mView.laid || mView.took) return false;
  send(room::Intent::Take);
  return true;
}

bool RefereedTable::pass(double now) {
  if (!onTurn(now) || mPending || mView.laid || !mView.took) return false;
  send(room::Intent::Pass);
  return true;
}

bool RefereedTable::chooseColour(int32_t colour, double now) {
  if (!onTurn(now) || !mView.colourDue || colour < COLOR_RED || colour > COLOR_YELLOW) return false;
  send(room::Intent::Colour, colour);
  return true;
}

bool RefereedTable::callZepo(double now) {
  auto offered = mView.zepoOffered.find(mView.me);
  // The size is that of the server's hand, so a card laid but not yet answered still counts
  // towards the two.
  if (!onTurn(now) || mView.hand.size() != 2 || offered == mView.zepoOffered.end() || !offered->second) return false;
  send(room::Intent::Zepo);
  return true;
}

bool RefereedTable::play(const room::Args& intent, double now) {
  const auto* kind = intent.size() >= 2 ? std::get_if<int32_t>(&intent[0]) : nullptr;
  const auto* value = intent.size() >= 2 ? std::get_if<int32_t>(&intent[1]) : nullptr;
  if (!kind || !value) return false;
  switch (static_cast<room::Intent>(*kind)) {
    case room::Intent::Lay: return lay(*value, now);
    case room::Intent::Take: return draw(now);
    case room::Intent::Pass: return pass(now);
    case room::Intent::Colour: return chooseColour(*value, now);
    case room::Intent::Zepo: return callZepo(now);
    default: return false;
  }
}

bool RefereedTable::playAgain() {
  // Doesn't go through onTurn, which is false once the game is over or ended.
  if (!mView.over && !mView.ended) return false;
  send(room::Intent::Again);
  return true;
}

}  // namespace zepo
