// Taking cards from the draw pile, penalty deals, and the refill from the
// discard pile.
#include <algorithm>

#include "engine/Device.h"
#include "match/GameScene.h"
#include "match/TableSound.h"
#include "match/online/MultiplayerManager.h"
#include "table/Move.h"
#include "table/Rules.h"

namespace zepo {

void GameScene::onPlayerDeckTap() {
  if (mCurPlayerIndex != 0) return;
  if (modelled() && !applyToModel(table::Move::take(0, tableNow()), "a take")) return;
  Player& me = *mPlayers[0];
  if (me.mCards.size() == 2) {
    if (auto* b = mPlayerZepoBtn.get()) b->setActive(false);
    if (me.mIsZEPOdisplayed && mObserver) mObserver->onZepoWithdraw(0);
    me.mIsZEPOdisplayed = false;
    mMultiplayerMgr->notifyZEPOHidden(me.mID);
  }
  enableDeck(false);
  // The cards highlighted for the turn must not stay tappable during the
  // take's decision, or a card could be laid and the turn handed on twice.
  dehighlightPlayerCards();
  mIsCardDropped = true;
  hideTakeFromDeck();
  // Online the card comes when the room relays the take back (onOwnTakeRelayed).
  mMultiplayerMgr->onAddNewCard(me.mID);
  if (!mMultiplayerMgr->isConnected()) onOwnTakeRelayed();
}

void GameScene::onOwnTakeRelayed() {
  onAddNewCard(0);
  invoke(Calls::onNewCardTakenByPlayer, 0.8);
}

void GameScene::onOtherPlayerDeckTap(int whichPlayer) {
  onAddNewCard(whichPlayer);
  invoke(Calls::notifyCardTaken, 0.5);
}

void GameScene::notifyCardTaken() { mMultiplayerMgr->onNewCardTaken(mPlayers[0]->mID); }

void GameScene::showTakeFromDeck() {
  if (auto* t = mTakeFromDeck.get()) t->setActive(true);
}

void GameScene::hideTakeFromDeck() {
  if (auto* t = mTakeFromDeck.get()) t->setActive(false);
}

void GameScene::onNewCardTakenByPlayer() {
  auto& log = device().log();
  Player& me = *mPlayers[0];
  if (misCardTap || mCurPlayerIndex != 0) return;
  Card* card = mZEPO->getDropCard(me.mCards, DROPPED_CARD_RANK, DROPPED_CARD_COLOR);
  if (modelled()) {
    // The model ended the turn at the take when nothing could be laid; a
    // time-out during the wait makes the take the whole move.
    const bool turnGoesOn = mTable.playing() && mTable.turn == 0 && !mTable.moves.laid;
    if (turnGoesOn && mTimedOutDuringTake) applyToModel(table::Move::pass(0, tableNow()), "the pass");
    if (!turnGoesOn) card = nullptr;
  }
  // A time-out during the wait: the one card taken is the move.
  if (!card || mTimedOutDuringTake) {
    log.debug("drop card null");
    stopTimer(0);
    mMultiplayerMgr->onNewCardTaken(me.mID);
    isCardDropComplete = true;
    return;
  }
  log.debug("drop card not null");
  const CardList playable = mZEPO->getDroppableCardList(me.mCards, DROPPED_CARD_RANK, DROPPED_CARD_COLOR);
  highlightDropableCards(me, playable);
  if (table::offersZepo(me.mCards.size(), playable.size())) invoke(Calls::showAnnounceZEPO, 0.2);
}

Card* GameScene::onAddNewCard(int pIndex) {
  auto& d = device();
  mIsCardDropped = false;
  if (mCards.size() <= table::kRefillAt) {
    d.log().debug("reloading Deck...");
    mMultiplayerMgr->reloadDeck();
  }
  Player* p = playerAtSeat(pIndex);
  if (mCards.empty() || !p) {
    // Every card is in a hand or among the last two on the pile.
    d.log().debug("onAddNewCard: the draw pile is empty");
    return nullptr;
  }
  sound().playSfx(sound::kCard);
  mDeckTop = static_cast<int32_t>(mCards.size()) - 1;
  Card* card = mCards[static_cast<size_t>(mDeckTop)];
  auto& o = card->gameObject();
  o.setActive(true);
  if (auto* anchor = mCardPlaceHolders[static_cast<size_t>(pIndex)].get()) o.setParent(anchor, true);
  const float angle = (numSeated() > 2 && (pIndex == 1 || pIndex == 3)) ? 90.0f : 0.0f;
  d.tweens().rotateLocal(o, angle, 0.5f);
  if (pIndex == 0) card->turnUpCard(true);
  mCards.pop_back();
  p->mCards.push_back(card);
  refreshZepoBubble(pIndex);
  if (mObserver) mObserver->onDraw(pIndex, *card);
  shiftPlaceHolderCard(pIndex);
  sortCards(*p);
  return card;
}

engine::Task GameScene::DealNumOfCards(int howMany, int toPlayer, bool sendFinish, bool isPlusF) {
  Busy busy(mDealing);
  device().log().debug("DealNumOfCards... " + std::to_string(howMany) +
                       " Rem Cards: " + std::to_string(mCards.size()));
  for (int i = 0; i < howMany; ++i) {
    onAddNewCard(toPlayer);
    co_await engine::seconds(0.5);
  }
  if (sendFinish && !isPlusF) invoke(Calls::setTurnFinish, 0.8);
}

engine::Task GameScene::onDeckEmpty(int count) {
  auto& d = device();
  int moved = 0;
  while (mDroppedCards.size() > table::kPileKept && (count < 0 || moved < count)) {
    Card* c = mDroppedCards.front();
    auto& o = c->gameObject();
    if (auto* root = mCardRoot.get()) o.setParent(root, false);
    o.setLocalPosition({0, 0, 0});
    c->turnUpCard(false);
    d.tweens().rotateLocal(o, -60, 0.2f);
    if (auto* root = mCardRoot.get()) d.tweens().moveWorld(o, root->worldPosition(), 0.2f);
    o.toBack();
    mDroppedCards.erase(mDroppedCards.begin());
    mCards.insert(mCards.begin(), c);
    ++moved;
    ++mRefillMoved;
    if (count >= 0 && mRefillOwed > 0) --mRefillOwed;
    co_await engine::nextFrame();
  }
  // A pile down to its top two owes nothing more.
  if (count > moved) mRefillOwed = std::max(0, mRefillOwed - (count - moved));
  if (mObserver) mObserver->onRefill(moved);
}

}  // namespace zepo
