// The local game through the table model: taps, a computer's choice and a
// time-out become moves, the model applies them, and the table shows what
// it says happened: the next seat, the penalty and its victim, the catch,
// the time-out's move, the end and its order.
#include <algorithm>

#include "engine/Device.h"
#include "match/GameScene.h"
#include "match/TableSound.h"
#include "match/online/MultiplayerManager.h"
#include "match/HouseRuleEffects.h"
#include "table/Apply.h"
#include "table/Rules.h"

namespace zepo {

// Decided once a game, at its deal: a link that comes or goes in the middle
// of a local game must not switch it between the two ways of running.
bool GameScene::modelled() const { return mModelled; }
bool GameScene::offline() const { return mMultiplayerMgr && !mMultiplayerMgr->isConnected(); }

Card* GameScene::cardObjectOf(int id) const {
  auto find = [id](const CardList& l) -> Card* {
    for (Card* c : l)
      if (c && valueOf(*c).id == id) return c;
    return nullptr;
  };
  for (const auto& p : mPlayers)
    if (Card* c = find(p->mCards)) return c;
  if (Card* c = find(mCards)) return c;
  return find(mDroppedCards);
}

void GameScene::modelFromTable() {
  mModelled = offline();
  table::TableState s;
  s.rules = mTable.rules;  // agreed at the deal
  auto values = [](const CardList& l) {
    std::vector<table::CardValue> out;
    for (const Card* c : l) out.push_back(valueOf(*c));
    return out;
  };
  for (const auto& p : mPlayers) {
    table::Seat seat;
    seat.member = p->mID;
    seat.hand = values(p->mCards);
    seat.active = p->mIsActive;
    seat.zepoOffered = p->mIsZEPOdisplayed;
    s.seats.push_back(std::move(seat));
  }
  s.drawPile = values(mCards);
  s.discard = values(mDroppedCards);
  s.colour = DROPPED_CARD_COLOR;
  s.rank = DROPPED_CARD_RANK;
  s.direction = mPlayDirection;
  s.turn = mCurPlayerIndex;
  s.deadline = mTable.deadline;
  s.over = mIsGameOver;
  s.ended = mIsEndGame;
  mTable = std::move(s);
  mShown = {};
}

bool GameScene::applyToModel(const table::Move& m, const char* what, std::vector<table::Event>* events) {
  // The turn's clock starts when the table shows the turn (startTimer), not
  // when the model begins it: the seat still shown keeps its own deadline
  // while the move that ended its turn plays out.
  const double shownDeadline = mTable.deadline;
  const table::Applied a = table::apply(mTable, m);
  mTable.deadline = shownDeadline;
  if (!a.ok()) {
    device().log().debug(std::string("the rules refuse ") + what + " of seat " + std::to_string(m.seat) + ": " +
                         a.refused);
    return false;
  }
  mShown.laid = -1;
  mShown.drew = 0;
  mShown.stacked = 0;
  // A penalty is what this move gave: under stacking a +2 may give none.
  if (!mTable.rules.plain()) {
    mShown.penaltySeat = -1;
    mShown.penaltyCount = 0;
  }
  bool caught = false;
  for (const table::Event& e : a.events) {
    // The stack on the pile; the other house rules' events are not shown here yet.
    if (e.kind == table::EventKind::Stacked || e.kind == table::EventKind::Penalised)
      if (auto* fx = HouseRuleEffects::of(*this)) fx->show(e);
    switch (e.kind) {
      case table::EventKind::Stacked: mShown.stacked = e.count; break;
      case table::EventKind::Penalised:
        mShown.penaltySeat = e.seat;
        mShown.penaltyCount = e.count;
        break;
      case table::EventKind::Caught:
        mShown.caughtSeat = e.seat;
        caught = true;
        break;
      case table::EventKind::Laid: mShown.laid = e.card.id; break;
      // The take's own cards: a catch's two are dealt by the catch.
      case table::EventKind::Drew:
        if (!caught) ++mShown.drew;
        break;
      default: break;
    }
  }
  if (events) *events = a.events;
  return true;
}

bool GameScene::passTurnByRules() {
  if (!modelled()) return false;
  if (mCurPlayerIndex != -1)
    device().log().debug(std::string("CARD ") + actionName(lastCardType) +
                         " NumOfActivePlayers: " + std::to_string(mTable.activeCount()));
  if (mShown.caughtSeat >= 0) {
    const int seat = mShown.caughtSeat;
    mShown.caughtSeat = -1;
    if (Player* p = playerAtSeat(seat)) p->mIsZEPOdisplayed = false;
    onCatch(seat);
    startCoroutine(modelTurnAfterCatch());
    return true;
  }
  beginModelTurn();
  return true;
}

engine::Task GameScene::modelTurnAfterCatch() {
  co_await engine::seconds(1.0);
  beginModelTurn();
}

void GameScene::beginModelTurn() {
  if (mIsEndGame) return;
  if (mTable.ended || mTable.turn < 0 || mTable.activeCount() < 2) {
    device().log().debug("setTurn: no active player, ending the game");
    if (!mIsGameOver) onGameOver();
    return;
  }
  if (table::isBlocked(mTable)) {
    // The turns would pass for ever with nothing to do: ranked by the cards held.
    device().log().debug("setTurn: no card can be laid or taken, ending the game");
    if (!mIsGameOver) onGameOver();
    return;
  }
  if (Player* cur = playerAtSeat(mCurPlayerIndex)) {
    // The model has chosen; these are the lines the turn decision writes,
    // telling what it chose: skipped when it passed over the plain next seat.
    const bool skip = mTable.turn != table::nextSeat(mTable.activeSeats(), mCurPlayerIndex, mTable.direction, false);
    device().log().debug(std::string("SKIP NEXT: ") + (skip ? "True" : "False"));
    getNextPlayer(cur->mID, skip);
  }
  mCurPlayerIndex = mTable.turn;
  lastCardType = ACTION_CARDS::None;
  setTurn();
}

void GameScene::timeOutByModel(int seat) {
  auto& log = device().log();
  hideTakeFromDeck();
  if (mIsEndGame) return;
  stopTimer(seat);
  // Chance is the table's: a colour is drawn only when one is due.
  const bool colourDue = mTable.pending == table::Pending::Colour;
  const CARD_COLORS colour =
      colourDue && mCurPlayerIndex == 0 ? static_cast<CARD_COLORS>(device().random().range(0, 4)) : COLOR_RED;
  const double at = std::max(tableNow(), mTable.deadline);
  if (!applyToModel(table::Move::timeOut(seat, colour, at), "the time-out")) return;
  if (colourDue) {
    showColourChosen(colour);
    log.debug("onPlayTimeOut: 1");
    return;
  }
  log.debug("onPlayTimeOut: " + std::to_string(seat));
  Player* p = playerAtSeat(seat);
  if (!p) return;
  if (mShown.laid >= 0) {
    log.debug("onPlayTimeOut: 2");
    if (Card* card = cardObjectOf(mShown.laid)) dropACard(seat, *card);
    log.debug("onPlayTimeOut: 21");
    return;
  }
  if (mZEPO->getDropCard(p->mCards, DROPPED_CARD_RANK, DROPPED_CARD_COLOR)) {
    log.debug("onPlayTimeOut: 2");
    log.debug("onPlayTimeOut: 22");
  } else {
    log.debug("onPlayTimeOut: 3");
  }
  hideTakeFromDeck();
  const int n = cardsTaken();
  if (n > 1) startCoroutine(drawTaken(seat, n));  // a stack taken
  else onAddNewCard(seat);
  mMultiplayerMgr->mNewCardAck = 0;
  invoke(Calls::invokeSetTurnOnTimeout, 0.8 + 0.5 * (n - 1));
}

}  // namespace zepo
