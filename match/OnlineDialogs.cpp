// The table's side of matchmaking: the notification, the join-failed,
// connection-lost and player-left dialogs.
#include <cctype>

#include "cards/Constants.h"
#include "engine/Device.h"
#include "engine/ui/Text.h"
#include "match/GameScene.h"
#include "match/online/MultiplayerManager.h"
#include "ui/ScreenNames.h"

namespace zepo {

void GameScene::updateNotificationText(const std::string& text) { showNotification(text); }

void GameScene::showRoomRules(const std::string& title) {
  showNotification("Joined. This room plays house rules: " + title + "\nWaiting for the other players...");
}

void GameScene::onJoinPrivateRoomFalied() {
  auto* dlg = mJoinRoomFailedDlg.get();
  if (!dlg) return;
  hideNotification();  // "Joining private room..." would stand behind it
  dlg->setActive(true);
  if (auto* p = dlg->find("dlg")) scaleIn(*p, 0.3f);  // from wherever it stands
}

void GameScene::onConnectionLost() {
  if (mIsGameOver) {
    // Our game ended here and the master's result never came: our own
    // ranking of it, rather than a table that waits for ever.
    if (mGameOverRan && !mResultAnnounced) announceResult();
    return;
  }
  mIsEndGame = true;
  auto* dlg = mConnectionLostDlg.get();
  // Several fall-backs may end up here; the dialog grows once.
  if (!dlg || dlg->activeSelf()) return;
  hideNotification();
  showDialog(*dlg, 0.3f);
}

// A refused certificate or no server: the player is told why there is no
// online game, on the connection-lost dialog or over the computer game.
void GameScene::showConnectProblem(const std::string& why) {
  if (why.empty()) return;
  std::string line = why + ".";
  line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
  if (Constants::of(device()).PLAY_WITH_FRIENDS) {
    if (auto* dlg = mConnectionLostDlg.get())
      if (auto* m = dlg->find("dlg/message"))
        if (auto* t = m->getComponent<engine::Text>()) t->text = line;
    return;
  }
  auto* t = mNotificationText.get() ? mNotificationText->getComponent<engine::Text>() : nullptr;
  if (!t) return;
  const float size = t->fontSize;
  showNotification(line + "\nPlaying against the computer.");
  t->fontSize = size * 0.8f;  // two lines in the banner
  invoke(Calls::hideConnectProblem, kConnectProblemSeconds, [this, size] {
    hideNotification();
    if (auto* txt = mNotificationText.get() ? mNotificationText->getComponent<engine::Text>() : nullptr)
      txt->fontSize = size;
  });
}

void GameScene::onFindNewPlayer() {
  auto* dlg = mPlayerLeftDlg.get();
  if (!dlg) return;
  hideDialog(*dlg, 0.3f, [this] { reloadTable(); });
}

void GameScene::reloadTable() {
  mMultiplayerMgr->disconnect();
  loadScreen(device(), tableScreen(mMultiplayerMgr->MIN_PLAYERS));
}

void GameScene::retypeRoomCode() {
  Constants::of(device()).RETYPE_ROOM_CODE = true;
  leaveToTitle();
}

void GameScene::leaveToTitle() {
  mIsGameOver = true;  // no dialog on the way out
  mMultiplayerMgr->disconnect();
  loadScreen(device(), Screen::Title);
}

}  // namespace zepo
