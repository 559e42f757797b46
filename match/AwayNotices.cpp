// What the table shows while a link is down: "Reconnecting..." on the seat
// of a member that is away, and over the table while our own link is; and
// whether the table has finished showing the moves it was given, so that
// what queued while our link was down is shown one step at a time.
#include "engine/Device.h"
#include "match/GameScene.h"

namespace zepo {

void GameScene::showMemberAway(int memberNumber, bool away) {
  Player* p = playerById(memberNumber);
  if (!p || p->mSeatID < 0 || p->mSeatID > 3) return;
  auto* label = mAwayText[static_cast<size_t>(p->mSeatID)].get();
  if (!label) return;
  if (!away) {
    label->setActive(false);
    return;
  }
  // A seat that says it left says nothing more.
  if (!p->mIsActive || label->activeSelf()) return;
  label->setActive(true);
  label->setLocalScale({0, 0, 0});
  scaleIn(*label, 0.3f);
}

void GameScene::showReconnecting(bool on) {
  auto* notice = mReconnecting.get();
  if (!notice) return;
  if (!on) {
    notice->setActive(false);
    return;
  }
  if (notice->activeSelf()) return;
  notice->setActive(true);
  notice->setLocalScale({0, 0, 0});
  scaleIn(*notice, 0.3f);
}

bool GameScene::isSettled() const {
  if (mDealing > 0 || mInFlight > 0) return false;
  // The delayed steps that end a move or send its acknowledgement.
  for (engine::Method step : {Calls::setTurnFinish, Calls::onGameOver, Calls::notifyCardTaken,
                              Calls::onNewCardTakenByPlayer, Calls::invokeSetTurnOnTimeout, Calls::createNewCards})
    if (isInvoking(step)) return false;
  return true;
}

}  // namespace zepo
