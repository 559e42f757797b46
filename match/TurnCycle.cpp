// Beginning turns, computer turns, the next seat, timers and time-outs.
#include <cmath>
#include <sstream>

#include "engine/Device.h"
#include "match/GameScene.h"
#include "match/TableSound.h"
#include "match/online/MultiplayerManager.h"
#include "services/Timer.h"
#include "table/Apply.h"
#include "table/Rules.h"
#include "table/TurnClock.h"

namespace zepo {

// Null for a seat outside 0 to 3 and for a seat whose timer object or component is absent, so
// callers test the result and may pass -1.
Timer* GameScene::timerOf(int seat) const {
  if (seat < 0 || seat > 3) return nullptr;
  auto* o = mTimers[static_cast<size_t>(seat)].get();
  return o ? o->getComponent<Timer>() : nullptr;
}

// The Timer is optional. What makes a turn run out is mClockSeat together with the table's turn
// clock, which watchTurnClock reads, so a seat without a Timer still times out.
void GameScene::startTimer(int seat) {
  if (Timer* t = timerOf(seat)) t->startTimer();
  mClockSeat = seat;
  table::startTurnClock(mTable, tableNow());
  mTurnLeft = static_cast<float>(table::kTurnSeconds);
}

void GameScene::stopTimer(int seat) {
  if (Timer* t = timerOf(seat)) t->stopTimer();
  // Only the seat that holds the clock gives it up; stopping another seat's timer leaves the
  // running turn watched.
  if (seat == mClockSeat) mClockSeat = -1;
  mTurnLeft = static_cast<float>(table::kTurnSeconds);
}

// Adds the time spent paused, so that a turn goes on running out in the background: 100 s on the
// device clock after 30 s paused reads as 130.
double GameScene::tableNow() const { return device().clock().time() + mBackgroundSeconds; }

void GameScene::onAppPause(bool paused) {
  const double now = device().clock().realtime();
  if (paused) mPausedAt = now;
  else mBackgroundSeconds += std::abs(now - mPausedAt);
}

// Compares the running turn with table time and hands its end to the time-out handlers. While
// mClockSeat is -1 no turn is watched and nothing happens.
void GameScene::watchTurnClock() {
  const int seat = mClockSeat;
  if (seat < 0) return;
  const double now = tableNow();
  mTurnLeft = static_cast<float>(table::timeLeft(mTable, now));
  if (Timer* t = timerOf(seat)) t->showTimeLeft(table::timeLeft(mTable, now));
  switch (table::turnTimeAt(mTable, now)) {
    case table::TurnTime::Running: break;
    case table::TurnTime::AboutToEnd: onPlayTimerAboutToEnd(seat); break;
    case table::TurnTime::RunOut:
      // Cleared before the handler runs: the next check then returns early, so one turn runs out
      // once, and a clock the handler may start for another seat is not wiped afterwards.
      mClockSeat = -1;
      onPlayTimeOutEx(seat);
      break;
  }
}

void GameScene::stopTimerForOthers(int curIndex) {
  for (auto& p : mPlayers)
    if (p->mSeatID != curIndex) stopTimer(p->mSeatID);
}

// Other seats' timers stop before the current one starts, so one seat at a time holds the clock.
// Once mIsEndGame is set, no further turn begins.
void GameScene::setTurn() {
  if (mIsEndGame) return;
  stopTimerForOthers(mCurPlayerIndex);
  startTimer(mCurPlayerIndex);
  if (mObserver)
    if (Player* p = playerAtSeat(mCurPlayerIndex)) mObserver->onTurn(mCurPlayerIndex, *p);
  // Online, so that members' logs can be laid side by side.
  if (mMultiplayerMgr && mMultiplayerMgr->isConnected()) device().log().debug("digest: " + tableDigest());
  // Seat 0 is this device's own player. The other seats go to onAiTurn, which itself leaves real
  // network players alone.
  if (mCurPlayerIndex == 0) {
    onMyTurn();
  } else {
    onAiTurn();
    dehighlightPlayerCards();
  }
  for (auto& p : mPlayers)
    if (auto* g = mProfileGlows[static_cast<size_t>(p->mSeatID)].get()) g->setActive(p->mSeatID == mCurPlayerIndex);
}

void GameScene::onMyTurn() {
  // These flags describe a single turn. A value left from the last one would count against this
  // one: misCardTap, for instance, makes showAnnounceZEPO withhold its offer.
  mIsTimeOut = false;
  isCardDropComplete = false;
  misCardTap = false;
  mTimedOutDuringTake = false;
  mOwnTurnPlayedByTimer = false;
  mColourSent = false;
  mOwnColourWaiting = -1;
  if (auto* t = mDeckTapCard.get()) t->toFront();
  enableDeck(true);
  Player& me = *mPlayers[0];
  const CardList playable = mZEPO->getDroppableCardList(me.mCards, DROPPED_CARD_RANK, DROPPED_CARD_COLOR);
  highlightDropableCards(me, playable);
  // One frame's length from now: the hint comes on the next frame.
  if (playable.empty() && !mDroppedCards.empty()) invoke(Calls::showTakeFromDeck, device().clock().deltaTime());
  // The offer comes 0.1 s later, so showAnnounceZEPO checks the seat and misCardTap again when it
  // fires.
  if (table::offersZepo(me.mCards.size(), playable.size())) invoke(Calls::showAnnounceZEPO, 0.1);
}

void GameScene::onAiTurn() {
  Player* p = playerAtSeat(mCurPlayerIndex);
  // A network player's seat starts no coroutine here, or the computer would play a person's hand.
  if (!p || p->isRealNWPlayer()) return;
  enableDeck(false);
  hideTakeFromDeck();
  startCoroutine(playAI(mPlayers[static_cast<size_t>(mCurPlayerIndex)]));
}

// Plays one computer turn: a pause, then a card if one fits, else one take, a second pause and a
// card if one fits now. A turn that ends on the take is closed through onNewCardTaken instead of
// dropACard. The player is passed by value so that the coroutine keeps its own pointer across the
// waits.
engine::Task GameScene::playAI(PlayerPtr player) {
  auto& d = device();
  co_await engine::seconds(kThinkingDelays[d.random().range(0, 5)]);
  // The game can end during a wait, so both flags are read again after each one.
  if (mIsEndGame || mIsGameOver) co_return;
  const int seat = player->mSeatID;
  if (modelled()) {
    // The model's computer player: the call when it lays from two cards,
    // then its card; else one take, and a card after it if one fits.
    std::vector<table::Move> moves = table::computerMoves(mTable, seat, tableNow());
    // Must come before moves.back(), which is undefined on an empty vector.
    if (moves.empty()) co_return;
    if (moves.back().kind == table::MoveKind::Take) {
      d.log().debug("AI cardToDrop == null");
      if (!applyToModel(moves.back(), "the computer's take")) co_return;
      onAddNewCard(seat);
      co_await engine::seconds(0.7);
      if (mIsEndGame || mIsGameOver) co_return;
      // The model may have ended the game or moved the turn on after the take. A second set of
      // moves is asked for only while this seat still has the turn and has laid nothing.
      const bool turnGoesOn = mTable.playing() && mTable.turn == seat && !mTable.moves.laid;
      moves = turnGoesOn ? table::computerMoves(mTable, seat, tableNow()) : std::vector<table::Move>{};
      if (moves.empty() || moves.back().kind != table::MoveKind::Lay) {
        stopTimer(seat);
        mMultiplayerMgr->onNewCardTaken(player->mID);
        co_return;
      }
    }
    for (const table::Move& m : moves) {
      // The model takes each move before the table shows it; a refused move also drops those after
      // it, so the screen doesn't run ahead of the model.
      if (!applyToModel(m, "the computer's move")) co_return;
      if (m.kind == table::MoveKind::CallZepo) announceZEPO(seat);
      if (m.kind != table::MoveKind::Lay) continue;
      if (Card* card = cardObjectOf(m.card)) {
        card->turnUpCard(true);
        dropACard(seat, *card);
      }
    }
    co_return;
  }
  Card* card = mZEPO->getDropCard(player->mCards, DROPPED_CARD_RANK, DROPPED_CARD_COLOR);
  if (card) {
    card->turnUpCard(true);
    // Counted before the card leaves the hand: two cards now means one after dropACard.
    if (player->mCards.size() == 2) announceZEPO(seat);
    dropACard(seat, *card);
    co_return;
  }
  d.log().debug("AI cardToDrop == null");
  onAddNewCard(seat);
  co_await engine::seconds(0.7);
  if (mIsEndGame || mIsGameOver) co_return;
  // Searches the whole hand again after the pause, since the first search found nothing to lay.
  card = mZEPO->getDropCard(player->mCards, DROPPED_CARD_RANK, DROPPED_CARD_COLOR);
  if (card) {
    if (player->mCards.size() == 2) announceZEPO(seat);
    card->turnUpCard(true);
    dropACard(seat, *card);
  } else {
    stopTimer(seat);
    mMultiplayerMgr->onNewCardTaken(player->mID);
  }
}

// The neighbour by direction alone: inactive seats are not passed over and the flag is ignored. An
// ID that matches nobody counts as index 0.
Player* GameScene::getNextPlayerEx(int curPlayerID, bool) {
  const int n = numSeated();
  int p = 0;
  for (int i = 0; i < n; ++i)
    if (mPlayers[static_cast<size_t>(i)]->mID == curPlayerID) p = i;
  // Adding n keeps the remainder from going negative: with four seated, going back from 0 gives (0
  // - 1 + 4) % 4 = 3.
  const int next = mPlayDirection == DIRECTION_CLOCKWISE ? (p + 1) % n : (p - 1 + n) % n;
  device().log().debug("playerIndex: " + std::to_string(next));
  return mPlayers[static_cast<size_t>(next)].get();
}

Player* GameScene::getNextPlayer(int curPlayerID, bool skipNext) {
  auto& log = device().log();
  if (mPlayers.empty()) return nullptr;
  std::ostringstream order;
  order << "order: ";
  for (auto& p : mPlayers) order << p->mID << " ";
  log.debug(order.str());
  const int n = numSeated();
  std::vector<bool> active;
  int seat = 0;
  for (int i = 0; i < n; ++i) {
    const Player& p = *mPlayers[static_cast<size_t>(i)];
    active.push_back(p.mIsActive);
    if (p.mID == curPlayerID) seat = i;
  }
  // Used only for the log line; the answer comes from table::nextSeat, which also gets the active
  // flags and skipNext. A negative result there becomes null here.
  const Player* first = getNextPlayerEx(curPlayerID, skipNext);
  log.debug("NextPlayer: " + std::to_string(first->mID) + " isActive: " + (first->mIsActive ? "True" : "False"));
  const int next = table::nextSeat(active, seat, mPlayDirection, skipNext);
  return next < 0 ? nullptr : mPlayers[static_cast<size_t>(next)].get();
}

// Closes the deck shortly before the end, whichever seat's time is running out.
void GameScene::onPlayTimerAboutToEnd(int) {
  enableDeck(false);
  mIsTimeOut = true;
}

// Settles who finishes a turn that ran out: a move already under way, the model in a modelled
// game, or else the multiplayer manager.
void GameScene::onPlayTimeOutEx(int playerSeat) {
  mIsTimeOut = true;
  hideTakeFromDeck();
  if (auto* b = mPlayerZepoBtn.get()) b->setActive(false);
  // An offer still due (1 s after a take) would come after the time-out's
  // own move, with one card or three in hand.
  cancelInvoke(Calls::showAnnounceZEPO);
  stopTimer(playerSeat);
  device().log().debug("onPlayTimeOutEx");
  if (mObserver) mObserver->onTimeout(playerSeat);
  if (mIsCardDropped) {
    // Online a take may still be on its way back from the room: when it
    // comes, it is the whole move.
    if (playerSeat == 0) mTimedOutDuringTake = true;
    return;
  }
  // A take is deciding whether the turn goes on: leave the turn to it.
  if (playerSeat == 0 && isInvoking(Calls::onNewCardTakenByPlayer)) {
    mTimedOutDuringTake = true;
    return;
  }
  // Set only past both early returns, when the timer really makes the move; onCatch reads it to
  // explain the two cards.
  if (playerSeat == 0) mOwnTurnPlayedByTimer = true;
  // A local game's time-out is one move of the model.
  if (modelled()) return timeOutByModel(playerSeat);
  mMultiplayerMgr->onTimeOut(playerSeat);
}

// The argument is used as a seat, whatever its name. The cases go in order: an inactive player is
// passed over, a colour still due is chosen, a fitting card is laid, and failing these a card is
// taken.
void GameScene::onPlayTimeOut(int playerID) {
  if (modelled()) return timeOutByModel(playerID);
  auto& log = device().log();
  hideTakeFromDeck();
  if (mIsEndGame) return;
  stopTimer(playerID);
  Player* cur = playerAtSeat(mCurPlayerIndex);
  if (!cur) return;
  if (!cur->mIsActive) {
    // Only the master passes the turn on, so that it isn't passed once by each member.
    if (mMultiplayerMgr->isMasterClient()) mMultiplayerMgr->setTurn(lastCardType);
    return;
  }
  // The colour is the whole move here: no card is laid or taken after it.
  if (mCurPlayerIndex == 0 && table::waitsForColour(lastCardType)) {
    onColorSelected(device().random().range(0, 4));
    log.debug("onPlayTimeOut: 1");
    return;
  }
  log.debug("onPlayTimeOut: " + std::to_string(playerID));
  Player* p = playerAtSeat(playerID);
  if (!p) return;
  // Online a member plays only its own player, and its move is applied when
  // the room relays it back, like any other.
  const bool online = mMultiplayerMgr->isConnected();
  Card* card = mZEPO->getTimeOutCard(p->mCards, DROPPED_CARD_RANK, DROPPED_CARD_COLOR);
  if (card) {
    log.debug("onPlayTimeOut: 2");
    // Marks the move as sent; until this is cleared, onPlayTimeOutEx returns early and doesn't
    // make a second one.
    if (online) mIsCardDropped = true;
    else dropACard(mCurPlayerIndex, *card);
    mMultiplayerMgr->onCardDrop(cur->mID, card->COLOR, card->RANK, static_cast<int>(card->ACTION), card->SCORE);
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
  if (online && mCurPlayerIndex == 0) {
    // The take's acknowledgement follows it as after a tap on the deck.
    mTimedOutDuringTake = true;
    mIsCardDropped = true;
    mMultiplayerMgr->onAddNewCard(cur->mID, true);
    return;
  }
  onAddNewCard(mCurPlayerIndex);
  mMultiplayerMgr->onAddNewCard(cur->mID);
  // The count starts again from 0, and the delayed call passes the turn.
  mMultiplayerMgr->mNewCardAck = 0;
  invoke(Calls::invokeSetTurnOnTimeout, 0.8);
}

// With the mark gone, a time-out can play the turn again.
void GameScene::onOwnMoveRefused() { mIsCardDropped = false; }

// Puts the table in the state of a turn the timer played: misCardTap holds back a ZEPO offer still
// due, and the deck, hint, colour picker and button are closed to a late tap.
void GameScene::onOwnTurnPlayedFor() {
  mOwnTurnPlayedByTimer = true;
  misCardTap = true;
  mIsTimeOut = true;
  mIsCardDropped = false;
  enableDeck(false);
  dehighlightPlayerCards();
  hideTakeFromDeck();
  hideColorPicker();
  if (auto* b = mPlayerZepoBtn.get()) b->setActive(false);
}

void GameScene::invokeSetTurnOnTimeout() {
  // Cleared first, because a take lays no action and an earlier card's must not be carried on.
  lastCardType = ACTION_CARDS::None;
  if (passTurnByRules()) return;
  mMultiplayerMgr->setTurn(ACTION_CARDS::None);
}

void GameScene::setTurnOver(int playerSeat, bool) {
  device().log().debug("setTurnOver");
  Player* p = playerAtSeat(playerSeat);
  // A modelled game asks the model whether it is over; otherwise an empty hand decides. Either way
  // the turn is not passed on, and onGameOver follows after 1 s.
  if (p && (modelled() ? mTable.over : p->mCards.empty())) {
    invoke(Calls::onGameOver, 1.0);
    return;
  }
  hideAllPassButtons();
  // True means the turn has been dealt with here, so no acknowledgement goes out.
  if (passTurnByRules()) return;
  if (p) mMultiplayerMgr->ackCmdExecute(p->mID, lastCardType);
}

void GameScene::setTurnFinish() { setTurnOver(mCurPlayerIndex, false); }

void GameScene::hideAllPassButtons() {
  for (auto& b : mPassButtons)
    if (auto* o = b.get()) o->setActive(false);
}

void GameScene::onPassByplayer() {
  if (auto* b = mPassButtons[0].get()) b->setActive(false);
  setTurnOver(0, false);
}

void GameScene::showPlayDirection() {
  auto* ind = mDirections[static_cast<size_t>(mPlayDirection)].get();
  // The observer is told even when there is no indicator to show.
  if (mObserver) mObserver->onDirection(mPlayDirection);
  if (!ind) return;
  ind->setActive(true);
  const float to = mPlayDirection == DIRECTION_CLOCKWISE ? -180.0f : 180.0f;
  device().tweens().rotateLocal(*ind, to, 0.8f).onComplete([this] { onPlayDirRotationComplete(); });
}

void GameScene::onPlayDirRotationComplete() {
  for (auto& d : mDirections)
    if (auto* o = d.get()) {
      if (!o->activeSelf()) continue;
      o->setActive(false);
      // Back to zero, so that the next showing doesn't start from the angle the last one reached.
      o->setLocalRotation({0, 0, 0});
    }
}

}  // namespace zepo
