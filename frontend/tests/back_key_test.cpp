// The back key on the title screen, in each state, first match wins.
#include "TitleFixture.h"
#include "frontend/TitleScene.h"
#include "redirect/GameRedirectSystem.h"

namespace zepo::test {
namespace {

class BackKey : public TitleFixture {
 public:
  BackKey() {
    returningPlayer();
    openTitle();
  }
  bool quit() const { return dev.quitRequested(); }
};

TEST_F(BackKey, OnTheBareTitleEndsTheApp) {
  back();
  EXPECT_TRUE(quit());
}

TEST_F(BackKey, WhileTheRedirectDialogShowsDoesNothingHere) {
  GameRedirectSystem::showingRedirectDilaog(dev) = true;
  back();
  EXPECT_FALSE(quit());
  GameRedirectSystem::showingRedirectDilaog(dev) = false;
  back();
  EXPECT_TRUE(quit());
}

TEST_F(BackKey, ClosesThePlayerCountDialogAtOnceThenEndsTheApp) {
  openModes();
  tap(kTitle + "PlayType/Online");
  wait(0.3);
  ASSERT_TRUE(active("TitleScene/SelectPlayersDlg"));
  back();
  EXPECT_FALSE(active("TitleScene/SelectPlayersDlg")) << "switched off in the same frame";
  EXPECT_FALSE(quit());
  back();
  EXPECT_TRUE(quit());
  // Opened again, it still grows from nothing.
  tap(kTitle + "PlayType/Online");
  EXPECT_LT(scaleOf("TitleScene/SelectPlayersDlg/dlg"), 0.3f);
}

TEST_F(BackKey, LeavesTheNoConnectionNoticeOnScreenButClearsTheFlag) {
  online = false;
  openModes();
  tap(kTitle + "PlayType/Online");
  wait(0.4);
  back();
  EXPECT_FALSE(quit());
  wait(0.5);
  EXPECT_TRUE(active("TitleScene/NoInternetDlg"));
  EXPECT_FLOAT_EQ(scaleOf("TitleScene/NoInternetDlg/dlg"), 1.0f);
  back();
  EXPECT_TRUE(quit()) << "the flag was cleared, so the next press ends the app";
}

TEST_F(BackKey, ShrinksThePrivateRoomAndJoinDialogs) {
  openModes();
  tap(kTitle + "PlayType/Friends");
  wait(0.4);
  tap("TitleScene/PrivateRoomDlg/dlg/Join");
  wait(0.4);
  back();
  EXPECT_TRUE(active("TitleScene/PrivateRoomJoinDlg")) << "shrinking";
  EXPECT_TRUE(active("TitleScene/PrivateRoomDlg"));
  wait(0.3);
  EXPECT_FALSE(active("TitleScene/PrivateRoomJoinDlg"));
  EXPECT_FALSE(active("TitleScene/PrivateRoomDlg"));
  EXPECT_FALSE(quit());
  back();
  EXPECT_TRUE(quit());
}

TEST_F(BackKey, LeavesTheProfileEditorKeepingItsEdits) {
  tap(kTitle + "ProfilePic");
  ASSERT_TRUE(active("TitleScene/ProfileLayout"));
  tap(kEditor + "Strip/Content/Avatar3");
  back();
  EXPECT_FALSE(quit());
  EXPECT_TRUE(active("TitleScene/TitleLayout"));
  EXPECT_FALSE(active("TitleScene/ProfileLayout"));
  EXPECT_EQ(p().profileID(), 3);
  EXPECT_EQ(sprite(kTitle + "ProfilePic"), "avatars/3");
  back();
  EXPECT_TRUE(quit());
}

TEST_F(BackKey, TheQuitDialogAsksFirst) {
  auto* ts = at("TitleScene").getComponent<TitleScene>();
  ASSERT_NE(ts, nullptr);
  ts->showQuitDlg();
  wait(0.3);
  tap("TitleScene/QuitDlg/dlg/No");
  wait(0.3);
  EXPECT_FALSE(active("TitleScene/QuitDlg"));
  EXPECT_FALSE(quit());
  ts->showQuitDlg();
  back();  // the back key shrinks it too
  wait(0.3);
  EXPECT_FALSE(active("TitleScene/QuitDlg"));
  EXPECT_FALSE(quit());
  ts->showQuitDlg();
  wait(0.3);
  tap("TitleScene/QuitDlg/dlg/Yes");
  EXPECT_TRUE(quit());
}

}  // namespace
}  // namespace zepo::test
