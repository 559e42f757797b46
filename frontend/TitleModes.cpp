// The title screen's ways to play: Play, the avatar dialog, the mode
// buttons, the player count and the private room.
#include <charconv>

#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "frontend/JoinCode.h"
#include "frontend/TitleScene.h"
#include "match/RulesAtTable.h"
#include "ui/Dialogs.h"
#include "ui/ScreenNames.h"

namespace zepo {

// The first Play asks for an avatar, and the mode buttons follow once one is picked. Later presses
// go straight to the mode buttons.
void TitleScene::play() {
  if (prefs(device()).isFirstLaunch()) showProfileDlg();
  else showPlayTypeDlg();
}

void TitleScene::showProfileDlg() {
  auto& p = prefs(device());
  if (!p.isFirstLaunch()) return;
  // Dismissed without a choice, Play opens the modes from now on.
  openDialog(mProfileDlg, 0.4f, [this] { closeDialog(mProfileDlg, 0.4f); });
  p.isFirstLaunch(false);
}

// The choice is stored before the dialog starts to shrink. The mode buttons wait for the end of
// the animation, and the callback checks its reference again because the layer may be gone by
// then.
void TitleScene::onProfileSelected(const std::string& name) {
  prefs(device()).playerAvatar(name);
  engine::ObjRef ref = mProfileDlg;
  closeDialog(ref, 0.4f, [this, ref] {
    if (auto* l = ref.get()) l->setActive(false);
    showPlayTypeDlg();
  });
}

void TitleScene::showPlayTypeDlg() {
  mIsShowingDlg = true;
  if (auto* panel = mPlayTypePanel.get()) panel->setActive(true);
}

void TitleScene::onPlayLocal() {
  loadGameScene();
}

// Settings go in before the screen is loaded, as the table depends on them. A local game has four
// seats without asking, and the stored house rules pass through rulesAtTable first.
void TitleScene::loadGameScene() {
  auto& c = Constants::of(device());
  c.HOUSE_RULES = rulesAtTable(static_cast<uint32_t>(prefs(device()).houseRules())).bits();
  c.PLAY_LOCAL = true;
  c.JOIN_PVT_ROOM = false;
  c.PLAY_WITH_FRIENDS = false;
  c.NUM_OF_PLAYERS = 4;
  loadScreen(device(), Screen::Table);
}

void TitleScene::loadTable(int seats) { loadScreen(device(), tableScreen(seats)); }

// Asks for the room server instead of the internet, so a server on this machine is enough. The
// table is loaded later, when onNumOfPlayerSelcted has a seat count.
void TitleScene::onPlayMultiplayer() {
  if (!isRoomServerAvailable(device())) {
    showNoInternetDlg();
    return;
  }
  auto& c = Constants::of(device());
  c.PLAY_WITH_FRIENDS = false;
  // Strangers have agreed on nothing: a random room plays the plain rules.
  c.HOUSE_RULES = 0;
  showSlectPlayerDlg();
}

void TitleScene::onPlayWithFriends() {
  if (!isRoomServerAvailable(device())) {
    showNoInternetDlg();
    return;
  }
  Constants::of(device()).PLAY_WITH_FRIENDS = true;
  showCreatePrivateRoomDlg();
}

void TitleScene::onCreatePrivateRoom() {
  auto& c = Constants::of(device());
  c.CREATE_PVT_ROOM = true;
  c.JOIN_PVT_ROOM = false;
  c.HOUSE_RULES = rulesOnline(static_cast<uint32_t>(prefs(device()).houseRules())).bits();
  // This close has no follow-up step. One that cleared mIsShowingDlg at the end of the animation
  // would undo the flag the player count dialog sets on the next line.
  hideCreateRoomDlg();
  showSlectPlayerDlg();
}

void TitleScene::onShowJoinRoomDlg() {
  auto& c = Constants::of(device());
  c.CREATE_PVT_ROOM = false;
  c.JOIN_PVT_ROOM = true;
  c.HOUSE_RULES = 0;  // the room's own, once joined
  if (auto* e = mJoinCodeError.get()) e->text.clear();
  openDialog(mPrivateRoomJoinDlg, 0.4f, [this] { hideJoinRoomDlg(); });
}

// Called for a toggle when its value changes; the highlight is set from the current state, so
// repeated calls do no harm.
void TitleScene::onToggleValueChanged(engine::Toggle& parent) {
  if (auto* bg = parent.gameObject().find("bg")) bg->setActive(parent.isOn());
}

void TitleScene::onNumOfPlayerSelcted() {
  engine::Toggle* on = nullptr;
  for (auto& t : mSelectPlayerToggles)
    if (t && t->isOn()) {
      on = t.get();
      break;
    }
  if (!on) return;
  int n = 0;
  const std::string& tag = on->tag;
  // The whole tag must be a number: "3" gives 3, while "3x" stops early and is refused, as is an
  // empty tag.
  const auto [end, ec] = std::from_chars(tag.data(), tag.data() + tag.size(), n);
  if (ec != std::errc() || end != tag.data() + tag.size()) {
    device().log().debug("onNumOfPlayerSelcted: bad tag " + tag);
    return;
  }
  auto& c = Constants::of(device());
  c.PLAY_LOCAL = false;
  c.JOIN_PVT_ROOM = false;
  c.NUM_OF_PLAYERS = n;
  prefs(device()).numOfPlayers(n);  // offered first next time
  loadTable(n);
}

// Checks the typed code and loads a table only for the Join verdict. The error line is written for
// every verdict, before the early returns.
void TitleScene::onJoinPrivateRoom(const std::string& text) {
  auto& c = Constants::of(device());
  c.CREATE_PVT_ROOM = false;
  c.JOIN_PVT_ROOM = true;
  const JoinCode code = readJoinCode(text);
  // The dialog stays open and says what is wrong.
  if (auto* e = mJoinCodeError.get()) e->text = joinCodeProblem(text, code);
  switch (code.verdict) {
    case JoinCode::Verdict::Ignored: return;
    // The text is kept although no table is loaded.
    case JoinCode::Verdict::NotANumber: c.PRIVATE_ROOM_CODE = text; return;
    case JoinCode::Verdict::Join: break;
  }
  // Kept as typed, so start can put it back in the field when the code found no room. The seat
  // count comes from the code, not from the player.
  c.PRIVATE_ROOM_CODE = text;
  c.NUM_OF_PLAYERS = code.seats;
  loadTable(code.seats);
}

void TitleScene::onShowHouseRules() {
  mHouseRules.show(static_cast<uint32_t>(prefs(device()).houseRules()));
  openDialog(mHouseRulesDlg, 0.4f, [this] { onHouseRulesDone(); });
  mIsShowingDlg = true;
}

// Runs for the back key as well, so closing the dialog that way also stores the choice. The bits
// are saved as an int and cast back to unsigned wherever they are read.
void TitleScene::onHouseRulesDone() {
  const uint32_t bits = mHouseRules.chosen();
  prefs(device()).houseRules(static_cast<int>(bits));
  mHouseRules.showSummary(bits);
  engine::ObjRef ref = mHouseRulesDlg;
  closeDialog(ref, 0.3f, [this, ref] {
    if (auto* l = ref.get()) l->setActive(false);
    mIsShowingDlg = false;
  });
}

}  // namespace zepo
