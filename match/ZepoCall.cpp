// Offering, making and enforcing the ZEPO call.
#include "engine/Device.h"
#include "match/GameScene.h"
#include "match/TableSound.h"
#include "match/online/MultiplayerManager.h"
#include "table/Move.h"

namespace zepo {

void GameScene::showAnnounceZEPO() {
  // Offered for this turn only, and never once the card has left the hand:
  // the player would be caught for a button shown too late to press.
  if (mCurPlayerIndex != 0 || misCardTap || mIsGameOver) return;
  if (modelled() && !applyToModel(table::Move::offerZepo(0, tableNow()), "the ZEPO offer")) return;
  Player& me = *mPlayers[0];
  announceZEPO(mCurPlayerIndex);
  me.mIsZEPOdisplayed = true;
  if (mObserver) mObserver->onZepoOffer(0);
  mMultiplayerMgr->notifyZEPOShown(me.mID);
}

void GameScene::announceZEPO(int playerIndex) {
  if (playerIndex == 0) {
    if (auto* b = mPlayerZepoBtn.get()) {
      b->setActive(true);
      b->setLocalScale({1, 1, 1});
      device().tweens().punchScale(*b, {1, 1, 1}, 0.9f, 7, 1);
    }
    sound().playSfxEx(sound::kDing);
    showBLEFinfo();
    return;
  }
  sound().playSfxEx(sound::kZepoCall);
  if (mObserver) mObserver->onZepoCall(playerIndex);
  if (auto* o = mZEPOBtns[static_cast<size_t>(playerIndex)].get()) {
    o->setActive(true);
    if (auto* clip = o->getComponent<engine::Clip>()) clip->play();
  }
}

void GameScene::refreshZepoBubble(int seat) {
  if (seat < 0 || seat >= static_cast<int>(mZEPOBtns.size())) return;
  auto* bubble = mZEPOBtns[static_cast<size_t>(seat)].get();
  const Player* p = playerAtSeat(seat);
  // The call is made with two cards and holds while one is left: a card
  // taken, or a hand emptied, ends it.
  if (bubble && (!p || p->mCards.size() != 1)) bubble->setActive(false);
}

void GameScene::hideZepoBubbles() {
  for (auto& b : mZEPOBtns)
    if (auto* o = b.get()) o->setActive(false);
}

void GameScene::makeZEPOAnnouncement(int playerSeat) { announceZEPO(playerSeat); }

void GameScene::onPlayerHitZepo() {
  if (modelled()) applyToModel(table::Move::callZepo(0, tableNow()), "the ZEPO call");
  sound().playSfxEx(sound::kZepoCall);
  if (auto* o = mZEPOBtns[0].get()) {
    o->setActive(true);
    if (auto* clip = o->getComponent<engine::Clip>()) clip->play();
  }
  if (auto* b = mPlayerZepoBtn.get()) b->setActive(false);
  Player& me = *mPlayers[0];
  me.mIsZEPOdisplayed = false;
  if (mObserver) mObserver->onZepoCall(0);
  mMultiplayerMgr->announceZEPO(me.mID);
}

void GameScene::showBLEFinfo() {
  if (mIsBlefInfoShown) return;
  mIsBlefInfoShown = true;
  if (auto* b = mBlefInfo.get()) {
    b->setActive(true);
    b->setLocalScale({0, 0, 0});
    scaleIn(*b, 0.3f);
  }
  invoke(Calls::hideBLEFinfo, 3.0);
}

void GameScene::hideBLEFinfo() {
  if (auto* b = mBlefInfo.get()) scaleOut(*b, 0.3f);
}

void GameScene::showTimeOutCatchInfo() {
  auto* info = mTimeOutCatchInfo.get();
  if (!info) return;
  if (auto* b = mBlefInfo.get()) b->setLocalScale({0, 0, 0});  // same place
  info->setActive(true);
  info->setLocalScale({0, 0, 0});
  scaleIn(*info, 0.3f);
  invoke(Calls::hideTimeOutCatchInfo, 3.0);
}

void GameScene::hideTimeOutCatchInfo() {
  if (auto* info = mTimeOutCatchInfo.get()) scaleOut(*info, 0.3f);
}

void GameScene::onCatch(int playerSeat) {
  if (mObserver) mObserver->onCatch(playerSeat);
  // The timer played our card but cannot call for us: say why two cards come.
  if (playerSeat == 0 && mOwnTurnPlayedByTimer) showTimeOutCatchInfo();
  if (auto* b = mPlayerZepoBtn.get()) b->setActive(false);
  if (auto* badge = mZepoChallenged[static_cast<size_t>(playerSeat)].get()) {
    badge->setActive(true);
    scaleIn(*badge, 0.5f);
    scaleOut(*badge, 0.5f, 1.5f);
  }
  startCoroutine(DealNumOfCards(2, playerSeat, false, false));
}

}  // namespace zepo
