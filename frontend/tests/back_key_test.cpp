// The back key on the title screen, in each state, first match wins.
#include <functional>
#include <ostream>

#include "TitleFixture.h"
#include "frontend/TitleScene.h"
#include "redirect/GameRedirectSystem.h"
#include "social/LoginPrompt.h"

namespace zepo::test {
namespace {

// The first-launch flag is off here, so Play opens the mode panel without the avatar dialog.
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
  // Lowering the flag and pressing again shows that the flag alone held the first press back.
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
  // No time passes between the press and this check beyond the one frame in back(), so a dialog
  // that shrank away would still be active and fail.
  EXPECT_FALSE(active("TitleScene/SelectPlayersDlg")) << "switched off in the same frame";
  EXPECT_FALSE(quit());
  back();
  EXPECT_TRUE(quit());
  // Opened again, it still grows from nothing.
  tap(kTitle + "PlayType/Online");
  // One frame after the tap the scale must still be small. A dialog switched off at full size and
  // not reset would come back at 1.
  EXPECT_LT(scaleOf("TitleScene/SelectPlayersDlg/dlg"), 0.3f);
}

TEST_F(BackKey, ClosesTheNoConnectionNoticeThenEndsTheApp) {
  // The mode panel opens without a connection; it is the Online button that asks for one.
  online = false;
  openModes();
  tap(kTitle + "PlayType/Online");
  wait(0.4);
  back();
  EXPECT_FALSE(quit());
  wait(0.5);
  EXPECT_FALSE(active("TitleScene/NoInternetDlg"));
  back();
  EXPECT_TRUE(quit());
}

TEST_F(BackKey, ClosesTheTopDialogOnly) {
  openModes();
  tap(kTitle + "PlayType/Friends");
  wait(0.4);
  tap("TitleScene/PrivateRoomDlg/dlg/Join");
  wait(0.4);
  back();
  EXPECT_TRUE(active("TitleScene/PrivateRoomJoinDlg")) << "shrinking";
  wait(0.3);
  EXPECT_FALSE(active("TitleScene/PrivateRoomJoinDlg"));
  EXPECT_TRUE(active("TitleScene/PrivateRoomDlg")) << "the dialog under it stays";
  // A full scale shows that the lower dialog hadn't begun to shrink, which being active alone
  // would not prove.
  EXPECT_FLOAT_EQ(scaleOf("TitleScene/PrivateRoomDlg/dlg"), 1.0f);
  back();
  wait(0.3);
  EXPECT_FALSE(active("TitleScene/PrivateRoomDlg"));
  EXPECT_FALSE(quit());
  back();
  EXPECT_TRUE(quit());
}

TEST_F(BackKey, AfterTheJoinDialogsCloseControlClosesThePrivateRoomDialog) {
  openModes();
  tap(kTitle + "PlayType/Friends");
  wait(0.4);
  tap("TitleScene/PrivateRoomDlg/dlg/Join");
  wait(0.4);
  tap("TitleScene/PrivateRoomJoinDlg/dlg/Close");
  wait(0.4);
  ASSERT_TRUE(active("TitleScene/PrivateRoomDlg"));
  // The Close control has to take its own entry off the dialog stack. A leftover entry would use
  // up this press and leave the private-room dialog open.
  back();
  EXPECT_FALSE(quit()) << "the private-room dialog is still open";
  wait(0.3);
  EXPECT_FALSE(active("TitleScene/PrivateRoomDlg"));
}

TEST_F(BackKey, ASecondPressWhileTheDialogShrinksDoesNotEndTheApp) {
  openModes();
  tap(kTitle + "PlayType/Friends");
  wait(0.4);
  back();
  // The second press lands 0.1 s into the shrink, while the dialog is on its way out but still on
  // screen. The press must be swallowed without cutting the shrink short.
  wait(0.1);
  back();
  EXPECT_FALSE(quit());
  EXPECT_TRUE(active("TitleScene/PrivateRoomDlg")) << "still shrinking";
  wait(0.3);
  EXPECT_FALSE(active("TitleScene/PrivateRoomDlg"));
  back();
  EXPECT_TRUE(quit());
}

TEST_F(BackKey, CancelsTheLoginPromptInsteadOfEndingTheApp) {
  DialogLoginPrompt prompt(dev);
  int cancels = 0;
  prompt.show("ABCD", "https://example.test/device", [&] {
    ++cancels;
    // The prompt is hidden by this callback. The last press ending the app shows that hiding it
    // also gave the back key up again.
    prompt.hide();
  });
  back();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(quit());
  back();
  EXPECT_TRUE(quit());
}

// Every way a dialog comes up: back, pressed every 0.1 s, never ends the app
// while one is on screen, and closes them all.
struct OpenDialog {
  // The name also becomes the test's suffix, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::function<void(TitleFixture&)> open;
};
// GoogleTest finds this by the argument's type and prints the case's name instead of the raw bytes
// of the struct.
void PrintTo(const OpenDialog& o, std::ostream* os) { *os << o.name; }

// This builds on TitleFixture and not on BackKey, whose constructor opens the title with the
// first-launch flag already off. The avatar case needs that flag on.
class BackUnderEveryDialog : public TitleFixture, public ::testing::WithParamInterface<OpenDialog> {};

TEST_P(BackUnderEveryDialog, NeverEndsTheAppWhileOneShows) {
  returningPlayer(true);
  openTitle();
  GetParam().open(*this);
  wait(0.5);
  // A dialog missing from this list would go unseen by anyShows, and the loop would stop while it
  // was still up.
  const char* layers[] = {"ProfileDlg", "SelectPlayersDlg", "NoInternetDlg", "PrivateRoomDlg", "PrivateRoomJoinDlg",
                          "QuitDlg"};
  auto anyShows = [&] {
    for (const char* l : layers)
      if (active(std::string("TitleScene/") + l)) return true;
    return false;
  };
  // Without this check, a case that opened nothing would skip the loop and pass.
  ASSERT_TRUE(anyShows());
  // The loop ends as soon as the last dialog is gone, since one more press on the bare title would
  // rightly end the app. Thirty presses at 0.1 s allow about 3 s, so a dialog that won't close
  // fails the test instead of hanging it.
  for (int i = 0; i < 30 && anyShows(); ++i) {
    back();
    EXPECT_FALSE(dev.quitRequested()) << "press " << i;
    wait(0.1);
  }
  EXPECT_FALSE(anyShows());
}

// The first-launch flag is on in these cases, so the avatar dialog has to be answered before the
// mode buttons can be reached. Each wait of 0.5 s outlasts the dialog's 0.4 s of opening or
// closing.
void answerAvatar(TitleFixture& f) {
  f.tap(kTitle + "Play");
  f.wait(0.5);
  f.tap("TitleScene/ProfileDlg/dlg/0m");
  f.wait(0.5);
}

INSTANTIATE_TEST_SUITE_P(
    Title, BackUnderEveryDialog,
    ::testing::Values(
        OpenDialog{"Avatar", [](TitleFixture& f) { f.tap(kTitle + "Play"); }},
        OpenDialog{"PlayerCount",
                   [](TitleFixture& f) {
                     answerAvatar(f);
                     f.tap(kTitle + "PlayType/Online");
                   }},
        OpenDialog{"NoConnection",
                   [](TitleFixture& f) {
                     // The switch may go off this late because the connection is asked for when
                     // Online is tapped.
                     f.online = false;
                     answerAvatar(f);
                     f.tap(kTitle + "PlayType/Online");
                   }},
        OpenDialog{"JoinOverPrivateRoom",
                   [](TitleFixture& f) {
                     answerAvatar(f);
                     f.tap(kTitle + "PlayType/Friends");
                     f.wait(0.4);
                     f.tap("TitleScene/PrivateRoomDlg/dlg/Join");
                   }},
        OpenDialog{"PlayerCountAfterCreate",
                   [](TitleFixture& f) {
                     answerAvatar(f);
                     f.tap(kTitle + "PlayType/Friends");
                     f.wait(0.4);
                     f.tap("TitleScene/PrivateRoomDlg/dlg/Create");
                   }},
        OpenDialog{"Quit", [](TitleFixture& f) { f.at("TitleScene").getComponent<TitleScene>()->showQuitDlg(); }}),
    [](const ::testing::TestParamInfo<OpenDialog>& i) { return std::string(i.param.name); });

TEST_F(BackKey, LeavesTheProfileEditorKeepingItsEdits) {
  tap(kTitle + "ProfilePic");
  ASSERT_TRUE(active("TitleScene/ProfileLayout"));
  tap(kEditor + "Strip/Content/Avatar3");
  back();
  EXPECT_FALSE(quit());
  EXPECT_TRUE(active("TitleScene/TitleLayout"));
  EXPECT_FALSE(active("TitleScene/ProfileLayout"));
  // The avatar was tapped but the editor's own finish control wasn't, so the number can only have
  // been kept by leaving with the back key.
  EXPECT_EQ(p().profileID(), 3);
  EXPECT_EQ(sprite(kTitle + "ProfilePic"), "avatars/3");
  back();
  EXPECT_TRUE(quit());
}

// Three rounds cover No, the back key and Yes. Yes comes last because it is the one that asks the
// app to quit, and the earlier checks need that request still unmade.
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
  // There is no wait before this press, so the key meets the dialog while it is still growing.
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
