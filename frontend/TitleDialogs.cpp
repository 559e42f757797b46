// The title screen's dialogs, the profile editor's switch, the Facebook
// button and the back key.
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "engine/ui/DialogStack.h"
#include "frontend/ProfileSelector.h"
#include "frontend/TitleScene.h"
#include "redirect/GameRedirectSystem.h"
#include "social/FBManager.h"
#include "ui/Dialogs.h"

namespace zepo {

void TitleScene::openDialog(const engine::ObjRef& layer, float seconds, std::function<void()> close) {
  auto* dlg = layer.get();
  if (!dlg) return;
  showDlg(*dlg, seconds);
  engine::DialogStack::of(device()).opened(*dlg, std::move(close));
}

void TitleScene::closeDialog(const engine::ObjRef& layer, float seconds, std::function<void()> then) {
  auto* dlg = layer.get();
  if (!dlg) return;
  engine::DialogStack::of(device()).closing(*dlg);
  hideDlg(*dlg, seconds, std::move(then));
}

void TitleScene::showNoInternetDlg() {
  openDialog(mNoInternetDlg, 0.4f, [this] { onHideNoInternetDlg(); });
  mIsShowingDlg = true;
}

void TitleScene::onHideNoInternetDlg() {
  engine::ObjRef ref = mNoInternetDlg;
  closeDialog(ref, 0.3f, [this, ref] {
    if (auto* l = ref.get()) l->setActive(false);
    mIsShowingDlg = false;
  });
}

void TitleScene::showCreatePrivateRoomDlg() {
  openDialog(mPrivateRoomDlg, 0.4f, [this] { hideCreateRoomDlg(); });
  mIsShowingDlg = true;
}

void TitleScene::hideCreateRoomDlg() { closeDialog(mPrivateRoomDlg, 0.3f); }

void TitleScene::hideJoinRoomDlg() {
  engine::ObjRef ref = mPrivateRoomJoinDlg;
  closeDialog(ref, 0.3f, [this, ref] {
    if (auto* l = ref.get()) l->setActive(false);
    mIsShowingDlg = false;
  });
}

void TitleScene::showSlectPlayerDlg() {
  // The count chosen last time is on; a stored count no toggle carries
  // leaves the layout's choice.
  const std::string last = std::to_string(prefs(device()).numOfPlayers());
  for (auto& t : mSelectPlayerToggles)
    if (t && t->tag == last) t->setIsOn(true);
  mIsShowingDlg = true;
  openDialog(mSelectPlayersDlg, 0.3f, [this] { switchOffPlayerCountDlg(); });
}

void TitleScene::showQuitDlg() {
  openDialog(mQuitDlg, 0.3f, [this] { hideQuitDlg(); });
  mIsShowingDlg = true;
}

void TitleScene::hideQuitDlg() { closeDialog(mQuitDlg, 0.3f); }

void TitleScene::onQuitYES() { device().quit(); }

void TitleScene::onProfilePicTap() {
  if (auto* pl = mProfileLayout.get()) pl->setActive(true);
  if (auto* t = mTitleLayout.get()) t->setActive(false);
  if (auto* sel = profileSelector()) sel->show();
  isShowingProfile = true;
}

void TitleScene::onProfileEditComplete() {
  loadProfilePic();
  isShowingProfile = false;
}

void TitleScene::onFBBtnTap() {
  isShowingProfile = false;
  if (isInternetAvailable(device())) {
    if (mFacebookMgr) mFacebookMgr->onFBBtnTap();
  } else {
    showNoInternetDlg();
  }
}

void TitleScene::switchOffPlayerCountDlg() {
  auto* dlg = mSelectPlayersDlg.get();
  if (!dlg) return;
  // Gone at once; the next show still grows it from nothing.
  engine::DialogStack::of(device()).closing(*dlg);
  dlg->setActive(false);
  if (auto* panel = dlg->find("dlg")) {
    device().tweens().killTweensOf(*panel);
    panel->setLocalScale(engine::Vec3::zero());
  }
}

void TitleScene::onBackPressed() {
  if (isShowingProfile) {
    // What the editor stored stays stored.
    if (auto* t = mTitleLayout.get()) t->setActive(true);
    if (auto* pl = mProfileLayout.get()) pl->setActive(false);
    loadProfilePic();
    isShowingProfile = false;
    return;
  }
  // One press closes one dialog, the top one (the title's or another
  // component's, such as the login prompt).
  auto& dialogs = engine::DialogStack::of(device());
  if (dialogs.closeTop()) {
    if (!dialogs.top()) mIsShowingDlg = false;
    return;
  }
  // A dialog still shrinking away is on screen: this press only waits for it.
  if (dialogs.anyOnScreen()) return;
  if (mIsShowingDlg) {
    // The mode panel stays; the press only clears the flag.
    mIsShowingDlg = false;
    return;
  }
  // The redirect dialog takes this press itself.
  if (!GameRedirectSystem::showingRedirectDilaog(device())) device().quit();
}

}  // namespace zepo
