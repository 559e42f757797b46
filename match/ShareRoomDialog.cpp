// The private room's code on the creator's table, and the invitation that
// hands it on. On a desktop the share sheet is the clipboard.
#include "match/ShareRoomDialog.h"

#include "engine/Clipboard.h"
#include "engine/ui/Text.h"
#include "match/GameScene.h"
#include "net/AppConfig.h"
#include "online/net/HostPort.h"

namespace zepo {

namespace {

// An empty string switches the object off and any other text switches it on. Null is passed over,
// so the result of find() can be handed in directly.
void setText(engine::GameObject* o, const std::string& s) {
  if (!o) return;
  if (auto* t = o->getComponent<engine::Text>()) t->text = s;
  o->setActive(!s.empty());
}

}  // namespace

// A set invite address is returned as it stands. Otherwise the link is made from the room server's
// address, and is empty if that cannot be parsed or names this machine.
std::string invitationLink(const engine::Settings& s) {
  if (s.has(config::kInviteUrl)) return s.get(config::kInviteUrl);
  // The room server serves the game's web page beside its rooms; one on
  // this machine only is no address for a friend.
  net::ServerAddress a;
  std::string err;
  if (!net::parseServerAddress(s.get(config::kServer, config::kDefaultServer), a, err)) return {};
  // rfind from position 0 can match only at the very start, so this tests for a prefix.
  if (a.host == "localhost" || a.host == "::1" || a.host.rfind("127.", 0) == 0) return {};
  // A colon in the host marks an IPv6 address, which needs brackets in a link or its colons would
  // run into the port's.
  const bool v6 = a.host.find(':') != std::string::npos;
  // The port is left out when it is the scheme's usual one: 443 with TLS, 80 without.
  const bool usualPort = a.port == (a.tls ? 443 : 80);
  return std::string(a.tls ? "https://" : "http://") + (v6 ? "[" + a.host + "]" : a.host) +
         (usualPort ? "" : ":" + std::to_string(a.port)) + "/";
}

RoomInvitation privateRoomInvitation(engine::Device& d, const std::string& code) {
  auto& s = d.settings();
  const std::string app = s.get(config::kAppName, config::kDefaultAppName);
  const std::string link = invitationLink(s);
  RoomInvitation inv;
  inv.subject = "Invitation to play " + app;
  inv.chooserTitle = "Share Room Code";
  // Without a link the browser sentence drops out whole, and the steps for entering the code
  // remain.
  inv.text = "I want to play " + app + " with you!\n\n" + (link.empty() ? "" : "Play in your browser: " + link + "\n\n") +
             "In " + app + ", tap on \"Play With Friends\", select \"Join Room\" and enter the Room Code \"" + code +
             "\"\n\n\nEnjoy!";
  return inv;
}

// The later methods look up "dlg/code" and "dlg/copied", so these names must stay in step with
// them.
engine::GameObject& buildShareRoomDialog(LookBuilder& b, engine::GameObject& table, GameScene& gs) {
  auto& dlg = b.dialog("ShareRoomCodeDlg", &table, "Share your room code", {800, 460});
  auto* panel = dlg.find("dlg");
  b.text("code", panel, "", {0, 70}, {740, 60}, 40).getComponent<engine::Text>()->bold = true;
  auto& notice = b.text("copied", panel, "", {0, 0}, {740, 50}, 28, engine::Color::rgb8(255, 236, 140));
  notice.setActive(false);
  b.button("share", panel, "Share", {-170, -130}, {300, 90}, [&gs] { gs.sharePrivateRoom(); },
           sprites::kGreenButton);
  b.button("close", panel, "Close", {170, -130}, {300, 90}, [&gs] { gs.hidePrivateRoomShareDlg(); },
           sprites::kRedButton);
  return dlg;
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
  // Clears the notice of an earlier share, which also hides its line.
  setText(dlg->find("dlg/copied"), "");
  hideNotification();  // "Creating private room..." is done; closing the dialog says what comes next
  showDialog(*dlg, 0.3f);
}

void GameScene::sharePrivateRoom() {
  auto& d = device();
  const RoomInvitation inv = privateRoomInvitation(d, mRoomCode);
  const bool copied = engine::clipboard(d).setText(inv.text);
  d.log().debug(copied ? "invitation copied to the clipboard" : "invitation: the clipboard refused it");
  // The dialog stays open either way, so the player can read the outcome and share again.
  if (auto* dlg = mShareRoomCodeDlg.get())
    setText(dlg->find("dlg/copied"),
            copied ? "Invitation copied to the clipboard" : "Could not copy the invitation");
}

void GameScene::hidePrivateRoomShareDlg() {
  auto* dlg = mShareRoomCodeDlg.get();
  // A dialog that is already off must not bring up the waiting text.
  if (!dlg || !dlg->activeSelf()) return;
  // The waiting text goes up only once the panel has shrunk away.
  hideDialog(*dlg, 0.3f, [this] {
    updateNotificationText(Constants::of(device()).NUM_OF_PLAYERS == 2 ? "Waiting for other player..."
                                                                       : "Waiting for other players...");
  });
}

// Closes the dialog without a follow-up, so the notification is left as it is.
void GameScene::hidePrivateRoomShareDlgEx() {
  auto* dlg = mShareRoomCodeDlg.get();
  if (dlg && dlg->activeSelf()) hideDialog(*dlg, 0.3f);
}

}  // namespace zepo
