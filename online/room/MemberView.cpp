/*
 * Folds the server's messages into one member's picture of the table and derives its next move
 * from that picture. A view overwrites the table state. An events message replays records of six
 * ints on what is already held, so it means little before a first view. The reveal is read last,
 * because it is accepted only once the same or an earlier message has set over or ended. Fields
 * are written as they are parsed, so a message that fails midway leaves its earlier part applied.
 */
#include "online/room/MemberView.h"

#include <algorithm>

#include "online/room/Referee.h"
#include "table/Rules.h"
#include "table/TableState.h"

namespace zepo::room {

using table::EventKind;

namespace {

// Null covers both a missing argument and one of another type, so callers need one check.
const std::vector<int32_t>* ints(const Args& a, size_t i) {
  return i < a.size() ? std::get_if<std::vector<int32_t>>(&a[i]) : nullptr;
}
const int32_t* int1(const Args& a, size_t i) { return i < a.size() ? std::get_if<int32_t>(&a[i]) : nullptr; }

bool validCard(int32_t id) { return id >= 0 && id < static_cast<int32_t>(table::deckValues().size()); }

}  // namespace

bool MemberView::take(const MessagePayload& m, double now) {
  // A later good message does not clear the fault, so it can be read after a whole run.
  auto bad = [&](const std::string& why) {
    fault = m.name + ": " + why;
    return false;
  };
  // A refusal carries no outcome number, so seq stays put. One of an unexpected shape is still
  // logged as "?", which keeps the number of refusals right.
  if (m.name == kRefused) {
    const auto* why = m.args.size() == 3 ? std::get_if<std::string>(&m.args[2]) : nullptr;
    refusals.push_back(why ? *why : "?");
    return true;
  }
  const bool isView = m.name == kView, isEvents = m.name == kEvents;
  // False with no new fault: the message belongs to someone else.
  if (!isView && !isEvents) return false;
  const int32_t* s = int1(m.args, 0);
  if (!s) return bad("no outcome number");
  // Only events must raise the number. A view asked for mid-game repeats the last outcome's
  // number, so after outcome 7 a view numbered 7 is taken while events numbered 7 are not.
  if (*s <= seq && isEvents) return bad("an outcome out of order");
  seq = *s;
  const std::vector<int32_t>* reveal = ints(m.args, isView ? 2 : 3);
  if (isView) {
    const auto* v = ints(m.args, 1);
    if (!v || v->size() < 3) return bad("short view");
    size_t i = 0;
    // At the end of the list x keeps its old value and the cursor stays, so the result must be
    // checked unless the length is already known.
    auto next = [&](int32_t& x) {
      if (i >= v->size()) return false;
      x = (*v)[i++];
      return true;
    };
    int32_t protocol = 0, n = 0;
    next(protocol);
    next(turnNo);
    next(n);
    if (protocol != kRefereeProtocol || n < 0 || n > 16) return bad("unknown layout");
    seats.clear();
    for (int32_t k = 0; k < n; ++k) {
      int32_t member = 0, size = 0, act = 0, off = 0;
      if (!next(member) || !next(size) || !next(act) || !next(off)) return bad("short seats");
      seats.push_back(member);
      handSize[member] = size;
      active[member] = act != 0;
      zepoOffered[member] = off != 0;
    }
    int32_t k = 0;
    if (!next(me) || !next(k) || k < 0 || k > 108) return bad("short hand");
    hand.clear();
    for (int32_t j = 0; j < k; ++j) {
      int32_t id = 0;
      if (!next(id) || !validCard(id)) return bad("bad card in hand");
      hand.push_back(id);
      // Each view logs the hand again: shown is a history, not a set.
      shown.push_back({id, true, false, false});
    }
    int32_t discardCount = 0, msDeadline = 0, msStart = 0, pend = 0, tk = 0, ld = 0, ov = 0, en = 0;
    // These reads follow the wire order, and the first missing int stops the chain.
    if (!next(top) || !next(colour) || !next(rank) || !next(direction) || !next(drawCount) || !next(discardCount) ||
        !next(turn) || !next(msDeadline) || !next(msStart) || !next(pend) || !next(tk) || !next(ld) || !next(ov) ||
        !next(en))
      return bad("short table");
    if (top >= 0) shown.push_back({top, false, true, false});
    // Times come as milliseconds relative to now, so the two clocks need not agree: at 100, a
    // value of 2500 gives 102.5.
    deadline = now + msDeadline / 1000.0;
    turnStart = now + msStart / 1000.0;
    colourDue = pend != 0;
    took = tk != 0;
    laid = ld != 0;
    over = ov != 0;
    ended = en != 0;
  } else {
    const int32_t* t = int1(m.args, 1);
    const auto* ev = ints(m.args, 2);
    // The loop reads up to i + 5, so a length that is not a multiple of six would run past the
    // end.
    if (!t || !ev || ev->size() % 6 != 0) return bad("bad events");
    bool caught = false;
    for (size_t i = 0; i < ev->size(); i += 6) {
      const auto kind = static_cast<EventKind>((*ev)[i]);
      const int32_t who = (*ev)[i + 1], card = (*ev)[i + 2], count = (*ev)[i + 3], col = (*ev)[i + 4], ms = (*ev)[i + 5];
      switch (kind) {
        case EventKind::TurnBegan:
          turn = who;
          deadline = now + ms / 1000.0;
          // The event carries only the deadline, already moved back by the pause before the turn.
          // With 15-second turns, 17000 ms at 100 gives a deadline of 117 and a start of 102.
          turnStart = deadline - table::kTurnSeconds;
          took = laid = colourDue = caught = false;
          break;
        case EventKind::Laid: {
          if (!validCard(card)) return bad("a laid card without its face");
          shown.push_back({card, false, true, false});
          everLaid.push_back(card);
          // Colour and rank come from the card itself; a ColourChosen event then replaces the
          // colour.
          const table::CardValue c = table::cardOf(card);
          top = card;
          colour = c.color;
          rank = c.rank;
          laid = true;
          --handSize[who];
          if (who == me) std::erase(hand, card);
          break;
        }
        case EventKind::ColourAsked: colourDue = true; break;
        case EventKind::ColourChosen:
          colour = col;
          colourDue = false;
          break;
        case EventKind::Reversed: direction = count; break;
        case EventKind::Drew:
          ++handSize[who];
          --drawCount;
          if (who == me) {
            if (!validCard(card)) return bad("own drawn card without its face");
            hand.push_back(card);
            shown.push_back({card, true, false, false});
          } else if (card >= 0) {
            // Logged before failing, so the check for hidden cards can find it.
            shown.push_back({card, false, false, false});
            return bad("another member's drawn card was shown");
          }
          // A draw by the seat on the move is its take, after which it may pass. Cards drawn after
          // a Caught event are a penalty and must not count as that.
          if (who == turn && !caught) took = true;
          break;
        case EventKind::Refilled: drawCount += count; break;
        case EventKind::ZepoOffered: zepoOffered[who] = true; break;
        case EventKind::ZepoWithdrawn:
        case EventKind::ZepoCalled: zepoOffered[who] = false; break;
        case EventKind::Caught:
          zepoOffered[who] = false;
          caught = true;
          break;
        case EventKind::Left: active[who] = false; break;
        case EventKind::GameOver: over = true; break;
        case EventKind::Ended: ended = true; break;
        default: break;
      }
    }
    // Set once every event has been applied; intent sends it back and the referee compares it with
    // its own.
    turnNo = *t;
  }
  if (reveal && !reveal->empty()) {
    if (!over && !ended) return bad("hands shown while the game runs");
    size_t i = 0;
    // Layout: the number of winners, the winners, then member, card count and cards for each hand.
    // For 2, 5, 3, 5, 0, 3, 2, 17, 40 the win order is 5, 3; member 5 holds nothing and member 3
    // holds 17 and 40.
    const auto& r = *reveal;
    const int32_t n = r[i++];
    if (n < 0 || static_cast<size_t>(n) > r.size() - 1) return bad("bad reveal");
    winOrder.assign(r.begin() + 1, r.begin() + 1 + n);
    i += static_cast<size_t>(n);
    revealed.clear();
    while (i + 1 < r.size()) {
      const int32_t member = r[i], k = r[i + 1];
      i += 2;
      if (k < 0 || i + static_cast<size_t>(k) > r.size()) return bad("bad reveal");
      auto& h = revealed[member];
      for (int32_t j = 0; j < k; ++j) {
        h.push_back(r[i]);
        shown.push_back({r[i], member == me, false, true});
        ++i;
      }
    }
  }
  return true;
}

std::optional<Args> MemberView::nextIntent(double now) const {
  if (!myTurn(now)) return std::nullopt;
  if (laid) {
    if (!colourDue) return std::nullopt;
    // Picks the colour held most, leaving out cards outside the four. A tie goes to the lower one:
    // counts 1, 3, 3, 0 give 1, and an empty hand gives 0.
    int32_t counts[4] = {0, 0, 0, 0};
    for (int32_t id : hand) {
      const auto c = table::cardOf(id).color;
      if (c >= COLOR_RED && c <= COLOR_YELLOW) ++counts[c];
    }
    return intent(static_cast<int32_t>(Intent::Colour),
                  static_cast<int32_t>(std::max_element(counts, counts + 4) - counts));
  }
  // The call goes before the lay, while two cards are held. Once ZepoCalled clears the offer, the
  // next request falls through to the lay.
  auto offered = zepoOffered.find(me);
  if (hand.size() == 2 && offered != zepoOffered.end() && offered->second)
    return intent(static_cast<int32_t>(Intent::Zepo));
  for (int32_t id : hand)
    if (table::isPlayable(table::cardOf(id), rank, static_cast<CARD_COLORS>(colour)))
      return intent(static_cast<int32_t>(Intent::Lay), id);
  // Reached only with nothing playable. After a take the loop above has tried the drawn card too,
  // so what is left is the pass.
  return intent(static_cast<int32_t>(took ? Intent::Pass : Intent::Take));
}

}  // namespace zepo::room
