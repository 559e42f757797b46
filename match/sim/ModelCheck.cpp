/*
 * Replays a table's observer calls into the table model and notes where the two disagree.
 * beginGame clears the last game, onTable and onOrder gather the members and the shuffled order,
 * and the first onTurn deals the model from them. From then on lays, takes, colours, time-outs and
 * ZEPO calls become moves for apply(), while turns, hands, direction and the end are compared with
 * mState. Cards drawn and catches made inside a model move wait in mOwedDraws and mOwedCatches
 * until the table shows them. part() switches the checks off by clearing mLive.
 */
#include "match/sim/ModelCheck.h"

#include <algorithm>

#include "table/Apply.h"
#include "table/HandRules.h"

namespace zepo::sim {

namespace {
// Sorted, so hands that hold the same cards in another order compare equal: 9, 4 and 4, 9 both
// give 4, 9.
std::vector<int> idsOf(const CardList& cards) {
  std::vector<int> out;
  for (const Card* c : cards) out.push_back(valueOf(*c).id);
  std::sort(out.begin(), out.end());
  return out;
}
std::vector<int> idsOf(const std::vector<table::CardValue>& cards) {
  std::vector<int> out;
  for (const table::CardValue& c : cards) out.push_back(c.id);
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

// mProblems and mMoves are kept, as they add up over the games. onTurn deals only while
// mState.turn is negative, so the fresh state here lets the next game be dealt.
void ModelCheck::beginGame(int game) {
  mGame = game;
  mLive = false;
  mTimedOut = false;
  mMembers.clear();
  mOrder.clear();
  mState = {};
  mOwedDraws.clear();
  mOwedCatches.clear();
}

void ModelCheck::part(const std::string& why) {
  mProblems.push_back("game " + std::to_string(mGame) + ": " + why);
  mLive = false;
}

bool ModelCheck::apply(const table::Move& m, const char* what) {
  const table::Applied a = table::apply(mState, m);
  if (!a.ok()) {
    part(std::string("the model refuses ") + what + " of seat " + std::to_string(m.seat) + ": " + a.refused);
    return false;
  }
  ++mMoves;
  // Reset for each move taken, so a move that lays nothing leaves -1 and is not mistaken for an
  // earlier lay.
  mLastLaid = -1;
  for (const table::Event& e : a.events) {
    if (e.kind == table::EventKind::Laid) mLastLaid = e.card.id;
    // One model move can draw several cards while the table shows them one by one, so they queue
    // here until onDraw settles them.
    if (e.kind == table::EventKind::Drew) mOwedDraws.push_back({e.seat, e.card.id});
    if (e.kind == table::EventKind::Caught) mOwedCatches.push_back(e.seat);
  }
  return true;
}

void ModelCheck::onTable(const PlayerList& players) {
  mNext->onTable(players);
  mMembers.clear();
  for (const auto& p : players) mMembers.push_back(p->mID);
}

void ModelCheck::onOrder(const std::vector<int>& indices) {
  mNext->onOrder(indices);
  mOrder = indices;
}

// Forwarded without a check: the model deals from the order, and a wrong deal shows when a seat's
// hand is compared at its turn.
void ModelCheck::onDeal(int seat, const Card& c) { mNext->onDeal(seat, c); }
void ModelCheck::onOpen(const Card& c) { mNext->onOpen(c); }
void ModelCheck::onLand(int seat, const Card& c) { mNext->onLand(seat, c); }
void ModelCheck::onRefill(int moved) { mNext->onRefill(moved); }
void ModelCheck::onZepoWithdraw(int seat) { mNext->onZepoWithdraw(seat); }

void ModelCheck::onTurn(int seat, const Player& p) {
  mNext->onTurn(seat, p);
  // A game that parts with a seat on the move keeps its turn number and so is not dealt again.
  // From 100 problems on, no further game is checked.
  if (!mLive && mState.turn < 0 && !mOrder.empty() && mProblems.size() < 100) {
    // The first turn: the deal, with the member on the move opening.
    mLive = true;
    if (!apply(table::Move::deal(mMembers, mOrder, p.mID, 0, mRules), "the deal")) return;
  }
  if (!mLive) return;
  // A take the table ended without a lay (its time ran out while it decided).
  if (mState.turn != seat && mState.playing() && mState.moves.took && !mState.moves.laid)
    if (!apply(table::Move::pass(mState.turn), "a pass")) return;
  // A time-out holds for one turn; left set, the next seat's own lay would be replayed as a
  // time-out.
  mTimedOut = false;
  if (mState.turn != seat) return part("the table gives seat " + std::to_string(seat) + " the turn, the model seat " +
                                       std::to_string(mState.turn));
  if (idsOf(p.mCards) != idsOf(mState.seats[static_cast<size_t>(seat)].hand))
    part("seat " + std::to_string(seat) + " begins its turn with another hand than the model's");
}

void ModelCheck::onPlay(int seat, const Card& c) {
  mNext->onPlay(seat, c);
  if (!mLive) return;
  const int id = valueOf(c).id;
  if (!mTimedOut) {
    apply(table::Move::lay(seat, id), "a lay");
    return;
  }
  // Noted before the move, which changes the hand: the report needs the cards the model chose
  // from.
  std::string hand;
  for (const auto& v : mState.seats[static_cast<size_t>(seat)].hand) hand += std::to_string(v.id) + " ";
  const bool took = mState.moves.took;
  // The model picks the card itself, so its choice can be held against the table's. If it takes
  // instead of laying, mLastLaid is -1 and the two part.
  if (!apply(table::Move::timeOut(seat, COLOR_RED, mState.deadline), "the time-out's lay")) return;
  if (mLastLaid != id)
    part("the time-out of seat " + std::to_string(seat) + " lays " + std::to_string(id) + ", the model " +
         std::to_string(mLastLaid) + " from " + hand + "on colour " + std::to_string(mState.colour) + " rank " +
         std::to_string(mState.rank) + (took ? " after a take" : ""));
}

void ModelCheck::onColor(int color) {
  mNext->onColor(color);
  if (!mLive) return;
  apply(table::Move::colourOf(mState.turn, static_cast<CARD_COLORS>(color)), "a colour");
}

void ModelCheck::onDraw(int seat, const Card& c) {
  mNext->onDraw(seat, c);
  if (!mLive) return;
  const int id = valueOf(c).id;
  // The seat's first owed card must be the one shown. With 7 and 12 owed, a shown 7 matches and
  // leaves 12; a shown 12 parts.
  auto owed = std::find_if(mOwedDraws.begin(), mOwedDraws.end(), [&](const Owed& o) { return o.seat == seat; });
  if (owed == mOwedDraws.end()) {
    // Not a card the model dealt out already: the seat takes one.
    const table::Move m = mTimedOut ? table::Move::timeOut(seat, COLOR_RED, mState.deadline) : table::Move::take(seat);
    if (!apply(m, mTimedOut ? "the time-out's take" : "a take")) return;
    // The take just applied has queued its card and may have moved the vector's storage, so the
    // old iterator cannot be used.
    owed = std::find_if(mOwedDraws.begin(), mOwedDraws.end(), [&](const Owed& o) { return o.seat == seat; });
    if (owed == mOwedDraws.end()) return part("seat " + std::to_string(seat) + " takes a card the model does not");
  }
  if (owed->card != id)
    return part("seat " + std::to_string(seat) + " takes card " + std::to_string(id) + ", the model card " +
                std::to_string(owed->card));
  mOwedDraws.erase(owed);
}

void ModelCheck::onDirection(int dir) {
  mNext->onDirection(dir);
  if (mLive && mState.direction != dir) part("the direction parted");
}

void ModelCheck::onTimeout(int seat) {
  mNext->onTimeout(seat);
  // Only noted here: the next onPlay or onDraw tells whether the seat lays or takes, and replays
  // it as a time-out.
  if (mLive && seat == mState.turn) mTimedOut = true;
}

void ModelCheck::onZepoOffer(int seat) {
  mNext->onZepoOffer(seat);
  if (mLive) apply(table::Move::offerZepo(seat), "the ZEPO offer");
}

void ModelCheck::onZepoCall(int seat) {
  mNext->onZepoCall(seat);
  if (mLive) apply(table::Move::callZepo(seat), "the ZEPO call");
}

void ModelCheck::onCatch(int seat) {
  mNext->onCatch(seat);
  if (!mLive) return;
  // A catch follows from a move already applied, so it is settled, not applied. A seat owed two
  // catches loses one entry per call.
  auto it = std::find(mOwedCatches.begin(), mOwedCatches.end(), seat);
  if (it == mOwedCatches.end()) return part("seat " + std::to_string(seat) + " is caught, not in the model");
  mOwedCatches.erase(it);
}

void ModelCheck::onGameOver(const std::vector<int>& order, const std::vector<int>& cardsBySeat) {
  mNext->onGameOver(order, cardsBySeat);
  if (!mLive) return;
  if (!mState.over) return part("the game ends, not in the model");
  for (size_t i = 0; i < cardsBySeat.size() && i < mState.seats.size(); ++i)
    if (static_cast<size_t>(cardsBySeat[i]) != mState.seats[i].hand.size())
      return part("seat " + std::to_string(i) + " ends with another hand size than the model's");
}

}  // namespace zepo::sim
