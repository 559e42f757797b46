// The table's side of matchmaking: the notification, the join-failed,
// connection-lost and player-left dialogs, and the private room's code.
#include "engine/Device.h"
#include "engine/ui/Text.h"
#include "match/GameScene.h"
#include "online/MultiplayerManager.h"

namespace zepo {

void GameScene::updateNotificationText(const std::string& text) { showNotification(text); }

void GameScene::onJoinPrivateRoomFalied() {
  auto* dlg = mJoinRoomFailedDlg.get();
  if (!dlg) return;
  dlg->setActive(true);
  if (auto* p = dlg->find("dlg")) scaleIn(*p, 0.3f);  // from wherever it stands
}

void GameScene::onConnectionLost() {
  if (mIsGameOver) return;
  mIsEndGame = true;
  auto* dlg = mConnectionLostDlg.get();
  // Several fall-backs may end up here; the dialog grows once.
  if (!dlg || dlg->activeSelf()) return;
  hideNotification();
  showDialog(*dlg, 0.3f);
}

void GameScene::onFindNewPlayer() {
  auto* dlg = mPlayerLeftDlg.get();
  if (!dlg) return;
  hideDialog(*dlg, 0.3f, [this] { reloadTable(); });
}

void GameScene::reloadTable() {
  mMultiplayerMgr->disconnect();
  device().screens().load(mMultiplayerMgr->MIN_PLAYERS == 2 ? "GameScene_2P" : "GameScene");
}

void GameScene::leaveToTitle() {
  mIsGameOver = true;  // no dialog on the way out
  mMultiplayerMgr->disconnect();
  device().screens().load("TitleScene");
}

void GameScene::onPrivateRoomCreated(const std::string& roomCode) {
  mRoomCode = roomCode;
  showPrivateRoomShareDlg();
}

void GameScene::showPrivateRoomShareDlg() {
  auto* dlg = mShareRoomCodeDlg.get();
  if (!dlg) return;
  if (auto* code = dlg->find("dlg/code"))
    if (auto* t = code->getComponent<engine::Text>()) t->text = "Room Code: " + mRoomCode;
  showDialog(*dlg, 0.3f);
}

void GameScene::hidePrivateRoomShareDlg() {
  auto* dlg = mShareRoomCodeDlg.get();
  if (!dlg || !dlg->activeSelf()) return;
  hideDialog(*dlg, 0.3f, [this] {
    updateNotificationText(Constants::of(device()).NUM_OF_PLAYERS == 2 ? "Waiting for other player..."
                                                                       : "Waiting for other players...");
  });
}

void GameScene::hidePrivateRoomShareDlgEx() {
  auto* dlg = mShareRoomCodeDlg.get();
  if (dlg && dlg->activeSelf()) hideDialog(*dlg, 0.3f);
}

}  // namespace zepo
