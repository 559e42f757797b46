// Every button taps: one tap effect per press, on the title, in its dialogs,
// in the profile editor and at the table.
#include <functional>

#include "TitleFixture.h"
#include "engine/ui/Button.h"

namespace zepo::test {
namespace {

class TapSound : public TitleFixture {
 public:
  TapSound() { returningPlayer(); }
  // A press on `path` sounds exactly one tap.
  void expectOneTap(const std::string& path) {
    const size_t before = tapSounds();
    tap(path);
    EXPECT_EQ(tapSounds(), before + 1) << path;
  }
};

TEST_F(TapSound, EveryTitleControlTapsOnce) {
  online = true;
  openTitle();
  const std::string editor = kEditor;
  // (path, time to let it settle afterwards)
  const std::pair<std::string, double> presses[] = {
      {kTitle + "ProfilePic", 0.1},
      {editor + "Strip/Content/Avatar3", 0.1},
      {editor + "ArrowRight", 0.5},
      {editor + "ArrowLeft", 0.5},
      {editor + "Continue", 0.1},
      {kTitle + "Play", 0.5},
      {"TitleScene/ProfileDlg/dlg/0m", 0.5},
      {kTitle + "PlayType/Friends", 0.5},
      {"TitleScene/PrivateRoomDlg/dlg/Close", 0.5},
      {kTitle + "PlayType/Friends", 0.5},
      {"TitleScene/PrivateRoomDlg/dlg/Join", 0.5},
      {"TitleScene/PrivateRoomJoinDlg/dlg/Close", 0.5},
      {"TitleScene/PrivateRoomDlg/dlg/Close", 0.5},
      {kTitle + "PlayType/Online", 0.5},
      {"TitleScene/SelectPlayersDlg/dlg/Toggle2", 0.1},
  };
  p().isFirstLaunch(true);
  for (const auto& [path, settle] : presses) {
    expectOneTap(path);
    wait(settle);
  }
  back();  // closes the player-count dialog
  online = false;
  expectOneTap(kTitle + "PlayType/Online");
  wait(0.5);
  expectOneTap("TitleScene/NoInternetDlg/dlg/OK");
  wait(0.5);
  expectOneTap(kTitle + "FBButton");
  wait(0.5);
  // The sound switches tap too (the effects switch before it turns them off).
  expectOneTap("TitleScene/NoInternetDlg/dlg/OK");
  wait(0.5);
  expectOneTap(kTitle + "SoundSwitches/Music");
  expectOneTap(kTitle + "SoundSwitches/Sfx");
}

TEST_F(TapSound, TableButtonsTapOnceAndTheDeckDoesNot) {
  openTitle();
  openModes();
  tap(kTitle + "PlayType/Local");
  wait(4);
  ASSERT_EQ(dev.screens().current(), "GameScene");
  expectOneTap("Table/MenuButton");
  wait(0.5);
  expectOneTap("Table/MenuDlg/dlg/resume");
  wait(0.5);
  expectOneTap("Table/MenuButton");
  wait(0.5);
  expectOneTap("Table/MenuDlg/dlg/quit");
  wait(0.5);
  expectOneTap("Table/QuitDlg/dlg/no");
  wait(0.5);
  // Taking a card sounds the card, not a button tap.
  const size_t before = tapSounds();
  at("Table/DeckTap").getComponent<engine::Button>()->click();
  EXPECT_EQ(tapSounds(), before);
}

}  // namespace
}  // namespace zepo::test
