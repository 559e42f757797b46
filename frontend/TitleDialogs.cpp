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

void TitleScene::showNoInternetDlg() {
  if (auto* dlg = mNoInternetDlg.get()) showDlg(*dlg, 0.4f);
  mIsShowingDlg = true;
}

void TitleScene::onHideNoInternetDlg() {
  tap();
  auto* dlg = mNoInternetDlg.get();
  if (!dlg) return;
  engine::ObjRef ref = dlg->ref();
  hideDlg(*dlg, 0.3f, [this, ref] {
    if (auto* l = ref.get()) l->setActive(false);
    mIsShowingDlg = false;
  });
}

void TitleScene::showCreatePrivateRoomDlg() {
  if (auto* dlg = mPrivateRoomDlg.get()) showDlg(*dlg, 0.4f);
  mIsShowingDlg = true;
}

void TitleScene::hideCreateRoomDlg() {
  if (auto* dlg = mPrivateRoomDlg.get()) hideDlg(*dlg, 0.3f);
}

void TitleScene::hideJoinRoomDlg() {
  auto* dlg = mPrivateRoomJoinDlg.get();
  if (!dlg) return;
  engine::ObjRef ref = dlg->ref();
  hideDlg(*dlg, 0.3f, [this, ref] {
    if (auto* l = ref.get()) l->setActive(false);
    mIsShowingDlg = false;
  });
}

void TitleScene::showSlectPlayerDlg() {
  mIsShowingDlg = true;
  if (auto* dlg = mSelectPlayersDlg.get()) showDlg(*dlg, 0.3f);
}

void TitleScene::showQuitDlg() {
  if (auto* dlg = mQuitDlg.get()) showDlg(*dlg, 0.3f);
  mIsShowingDlg = true;
}

void TitleScene::hideQuitDlg() {
  if (auto* dlg = mQuitDlg.get()) hideDlg(*dlg, 0.3f);
}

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
  tap();
  isShowingProfile = false;
  if (isInternetAvailable(device())) {
    if (mFacebookMgr) mFacebookMgr->onFBBtnTap();
  } else {
    showNoInternetDlg();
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
  if (mIsShowingDlg) {
    if (auto* dlg = mSelectPlayersDlg.get()) {
      dlg->setActive(false);
      // Gone at once; the next show still grows it from nothing.
      if (auto* panel = dlg->find("dlg")) {
        device().tweens().killTweensOf(*panel);
        panel->setLocalScale(engine::Vec3::zero());
      }
    }
    mIsShowingDlg = false;
    hideCreateRoomDlg();
    hideJoinRoomDlg();
    hideQuitDlg();
    return;
  }
  // The redirect dialog takes this press itself.
  if (!GameRedirectSystem::showingRedirectDilaog(device())) device().quit();
}

}  // namespace zepo
