// The title screen's dialogs, the profile editor's switch, the Facebook
// button and the back key.
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "frontend/Dialogs.h"
#include "frontend/ProfileSelector.h"
#include "frontend/TitleScene.h"
#include "redirect/GameRedirectSystem.h"
#include "social/FBManager.h"

namespace zepo {

void TitleScene::openDialog(const engine::ObjRef& layer, float seconds) {
  auto* dlg = layer.get();
  if (!dlg) return;
  showDlg(*dlg, seconds);
  mDialogs.opened(*dlg);
}

void TitleScene::closeDialog(const engine::ObjRef& layer, float seconds, std::function<void()> then) {
  auto* dlg = layer.get();
  if (!dlg) return;
  mDialogs.closing(*dlg);
  hideDlg(*dlg, seconds, std::move(then));
}

void TitleScene::showNoInternetDlg() {
  openDialog(mNoInternetDlg, 0.4f);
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
  openDialog(mPrivateRoomDlg, 0.4f);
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
  mIsShowingDlg = true;
  openDialog(mSelectPlayersDlg, 0.3f);
}

void TitleScene::showQuitDlg() {
  openDialog(mQuitDlg, 0.3f);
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

void TitleScene::closeTopDialog(engine::GameObject& top) {
  if (&top == mSelectPlayersDlg.get()) {
    // Gone at once; the next show still grows it from nothing.
    mDialogs.closing(top);
    top.setActive(false);
    if (auto* panel = top.find("dlg")) {
      device().tweens().killTweensOf(*panel);
      panel->setLocalScale(engine::Vec3::zero());
    }
  } else if (&top == mNoInternetDlg.get()) {
    onHideNoInternetDlg();
  } else if (&top == mPrivateRoomJoinDlg.get()) {
    hideJoinRoomDlg();
  } else if (&top == mProfileDlg.get()) {
    // Dismissed without a choice: Play opens the modes from now on.
    closeDialog(mProfileDlg, 0.4f);
  } else {
    closeDialog(top.ref(), 0.3f);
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
  // One press closes one dialog, the top one.
  if (auto* top = mDialogs.top()) {
    closeTopDialog(*top);
    if (!mDialogs.top()) mIsShowingDlg = false;
    return;
  }
  // A dialog still shrinking away is on screen: this press only waits for it.
  if (mDialogs.anyOnScreen()) return;
  if (mIsShowingDlg) {
    // The mode panel stays; the press only clears the flag.
    mIsShowingDlg = false;
    return;
  }
  // The redirect dialog takes this press itself.
  if (!GameRedirectSystem::showingRedirectDilaog(device())) device().quit();
}

}  // namespace zepo
