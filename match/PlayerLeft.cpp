// A member leaving during the game: its seat is passed over, the table says
// who left, and a table left with too few players stops.
#include "engine/Device.h"
#include "engine/ui/Text.h"
#include "match/GameScene.h"
#include "match/online/MultiplayerManager.h"
#include "table/CardValue.h"

namespace zepo {

int GameScene::getActivePlayersCount() const {
  int n = 0;
  for (auto& p : mPlayers)
    if (p->mIsActive) ++n;
  return n;
}

void GameScene::showPlayerLeftDlg(const std::string& message, const std::string& who) {
  auto* dlg = mPlayerLeftDlg.get();
  if (!dlg) return;
  if (auto* m = dlg->find("dlg/message"))
    if (auto* t = m->getComponent<engine::Text>()) t->text = message;
  if (auto* m = dlg->find("dlg/title"))
    if (auto* t = m->getComponent<engine::Text>()) t->text = who.empty() ? "A player left the game" : who + " left the game";
  // Only the master ends the game for everyone.
  if (auto* end = dlg->find("dlg/control1")) end->setActive(mMultiplayerMgr->isMasterClient());
  showDialog(*dlg, 0.3f);
}

void GameScene::hidePlayerLeftDlg() {
  if (auto* dlg = mPlayerLeftDlg.get(); dlg && dlg->activeSelf()) dlg->setActive(false);
}

void GameScene::showPlayerLeft(int seatId) {
  if (seatId < 0 || seatId > 3) return;
  auto* label = mPlayerLeftText[static_cast<size_t>(seatId)].get();
  if (!label) return;
  label->setActive(true);
  label->setLocalScale({0, 0, 0});
  scaleIn(*label, 0.3f);
}

void GameScene::onPlayerDisconnected(int playerID) {
  auto& log = device().log();
  if (mIsGameOver) {
    // Over here, and the master that left took its result with it: the
    // role is ours now, and so is the ranking made when the game ended.
    if (mGameOverRan && !mResultAnnounced && mMultiplayerMgr->isMasterClient()) announceResult();
    return;
  }
  Player* p = playerById(playerID);
  const std::string who = p ? p->mName : "";
  if (mMultiplayerMgr->MIN_PLAYERS == 2) {
    // The seat stays, inactive: the one who stays ranks first, the leaver last.
    if (p) p->mIsActive = false;
    mIsEndGame = true;
    showPlayerLeftDlg("Oops! Opponent has left the game!", who);
    // Nobody is left to play against: the game ends by itself rather than
    // wait for a press on the dialog that may never come, once the notice
    // has been on screen long enough to read.
    invoke(Calls::endAfterOpponentLeft, kOpponentLeftNoticeSeconds, [this] { onForceEndGame(); });
    return;
  }
  if (!p) {
    log.debug("onPlayerDisconnected: no seat holds member " + std::to_string(playerID));
    return;
  }
  p->mIsActive = false;
  if (getActivePlayersCount() > 1) {
    showPlayerLeft(p->mSeatID);
  } else {
    mIsEndGame = true;
    showPlayerLeftDlg("Oops! All players have left the game!!", who);
    // As with a lone opponent: nobody is left to play, so the one who
    // stays wins once the notice has been read, press or no press.
    invoke(Calls::endAfterOpponentLeft, kOpponentLeftNoticeSeconds, [this] { onForceEndGame(); });
  }
  if (p->mSeatID == mCurPlayerIndex) {
    if (table::waitsForColour(lastCardType)) {
      // The colour it owed will never come.
      DROPPED_CARD_COLOR = COLOR_RED;
      updateBgColor(DROPPED_CARD_COLOR);
      hideColorPicker();
    }
    stopTimer(p->mSeatID);
    if (mMultiplayerMgr->isMasterClient()) mMultiplayerMgr->setTurn(lastCardType);
    return;
  }
  if (mCurPlayerIndex == 0 && isCardDropComplete) {
    // After a wild or +4 of our own the colour still follows and is acknowledged.
    if (!table::waitsForColour(lastCardType))
      mMultiplayerMgr->askMasterToSetTurn(lastCardType);
    return;
  }
  auto& mm = *mMultiplayerMgr;
  const int n = mm.mTurnOverAck != 0 ? mm.mTurnOverAck : mm.mNewCardAck;
  // Every remaining member has acknowledged: no acknowledgement is left to
  // trigger the master.
  if (n > 0 && n + mm.numOfFakePlayers == mm.mNumOfActivePlayers) mm.askMasterToSetTurn(lastCardType);
}

void GameScene::onForceEndGame() {
  if (!mMultiplayerMgr->isMasterClient()) return;
  mIsEndGame = true;
  onGameOver();
}

}  // namespace zepo
