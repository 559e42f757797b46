// The title screen driven by taps, as a person would: the first start, the
// ways to play and the settings each leaves for the table.
#include <functional>

#include "TitleFixture.h"
#include "engine/ui/Button.h"
#include "services/SoundManager.h"
#include "social/FBManager.h"
#include "net/AppConfig.h"
#include "net/Reachability.h"

namespace zepo::test {
namespace {

using FirstStart = TitleFixture;

// Drives the title by taps and checks which panels open and what is left in the preferences and in
// Constants for the table to read. Each openTitle() starts a fresh title screen, while the
// preferences and Constants live on, so tests that loop over cases depend on what the title resets
// and what it keeps. Dialogs scale in and out over time, which is why taps on them are separated
// by waits. Most tests call returningPlayer() first to get past the profile editor that a first
// start shows.
TEST_F(FirstStart, OpensTheProfileEditorThenTheAvatarDialogOnce) {
  openTitle();
  EXPECT_TRUE(active("TitleScene/ProfileLayout"));
  EXPECT_FALSE(active("TitleScene/TitleLayout"));
  // Stored before the player does anything, with a random avatar.
  EXPECT_TRUE(p().isProfileSet());
  const int id = p().profileID();
  // The avatar is random, so only its range is fixed; the checks below compare with this id
  // instead of a known picture.
  ASSERT_GE(id, 1);
  ASSERT_LE(id, 12);
  EXPECT_EQ(sprite(kEditor + "Preview"), "avatars/" + std::to_string(id));
  // Exactly one marker is lit, the one of the stored avatar.
  for (int n = 1; n <= 12; ++n)
    EXPECT_EQ(find(kEditor + "Strip/Content/Avatar" + std::to_string(n) + "/marker")->activeSelf(), n == id) << n;
  EXPECT_EQ(at(kEditor + "NameField").getComponent<engine::TextInput>()->text(), "GUEST");

  tap(kEditor + "Continue");
  EXPECT_TRUE(active("TitleScene/TitleLayout"));
  EXPECT_FALSE(active("TitleScene/ProfileLayout"));
  EXPECT_EQ(text(kTitle + "ProfileName"), "GUEST");
  EXPECT_EQ(sprite(kTitle + "ProfilePic"), "avatars/" + std::to_string(id));

  // The first Play opens the avatar dialog, growing from nothing.
  EXPECT_TRUE(p().isFirstLaunch());
  tap(kTitle + "Play");
  EXPECT_TRUE(active("TitleScene/ProfileDlg"));
  // The flag is cleared when the dialog opens, not when an avatar is picked.
  EXPECT_FALSE(p().isFirstLaunch());
  EXPECT_LT(scaleOf("TitleScene/ProfileDlg/dlg"), 0.2f);
  wait(0.4);
  EXPECT_FLOAT_EQ(scaleOf("TitleScene/ProfileDlg/dlg"), 1.0f);
  // The ways to play stay hidden until an avatar is chosen; tapping one closes the dialog and
  // brings them up.
  EXPECT_FALSE(active(kTitle + "PlayType"));
  tap("TitleScene/ProfileDlg/dlg/1f");
  EXPECT_EQ(p().playerAvatar(), "1f");
  wait(0.4);
  EXPECT_FALSE(active("TitleScene/ProfileDlg"));
  EXPECT_FLOAT_EQ(scaleOf("TitleScene/ProfileDlg/dlg"), 0.0f);
  EXPECT_TRUE(active(kTitle + "PlayType"));

  // Never again: not on this screen, not on the next start.
  openTitle();
  EXPECT_TRUE(active("TitleScene/TitleLayout")) << "the title opens on its panel from now on";
  tap(kTitle + "Play");
  EXPECT_FALSE(active("TitleScene/ProfileDlg"));
  EXPECT_TRUE(active(kTitle + "PlayType"));
}

using Title = TitleFixture;

// Each setting gets a value that a reset would change, so the checks can tell a cleared one from a
// kept one. The mode flags go back to false except JOIN_PVT_ROOM, while the seat count and the
// room code stay.
TEST_F(Title, StartResetsTheModeFlagsAndSeatNamesAndShowsTheVersion) {
  returningPlayer();
  c().PLAY_LOCAL = true;
  c().PLAY_WITH_FRIENDS = true;
  c().CREATE_PVT_ROOM = true;
  c().JOIN_PVT_ROOM = true;
  c().NUM_OF_PLAYERS = 3;
  c().PRIVATE_ROOM_CODE = "ABCD3";
  c().mNames = {"Harry", "Ann", "Bob", "Cy"};
  openTitle();
  EXPECT_FALSE(c().PLAY_LOCAL);
  EXPECT_FALSE(c().PLAY_WITH_FRIENDS);
  EXPECT_FALSE(c().CREATE_PVT_ROOM);
  EXPECT_TRUE(c().JOIN_PVT_ROOM) << "kept until a flow writes it";
  EXPECT_EQ(c().NUM_OF_PLAYERS, 3);
  EXPECT_EQ(c().PRIVATE_ROOM_CODE, "ABCD3");
  // Only seats 1 to 3 get their stock names back; seat 0 belongs to the player and keeps "Harry".
  EXPECT_EQ(c().mNames, (std::array<std::string, 4>{"Harry", "Kate", "Shirley", "William"}));
  EXPECT_EQ(text(kTitle + "Version"), "Version 1.0");
  EXPECT_TRUE(active("TitleScene/TitleAndroid"));
  EXPECT_FALSE(active("TitleScene/TitleIos"));
}

// What a flow must leave behind: the seat count, the four mode flags in the order PLAY_LOCAL,
// PLAY_WITH_FRIENDS, CREATE_PVT_ROOM, JOIN_PVT_ROOM, and the scene that was loaded.
struct Expect {
  int seats;
  bool local, friends, create, join;
  const char* screen;
};

// Uses EXPECT throughout, so one wrong setting does not hide the others; the flow's name in the
// message tells which pass failed.
void expectSettings(Constants& c, engine::Device& d, const Expect& e, const std::string& what) {
  EXPECT_EQ(d.screens().current(), e.screen) << what;
  EXPECT_EQ(c.NUM_OF_PLAYERS, e.seats) << what;
  EXPECT_EQ(c.PLAY_LOCAL, e.local) << what;
  EXPECT_EQ(c.PLAY_WITH_FRIENDS, e.friends) << what;
  EXPECT_EQ(c.CREATE_PVT_ROOM, e.create) << what;
  EXPECT_EQ(c.JOIN_PVT_ROOM, e.join) << what;
}

// The flows run in order on the same Constants. "join" leaves JOIN_PVT_ROOM true and a new title
// does not clear it, so the flow after it passes only because beginning a private room with Create
// writes it back to false.
TEST_F(Title, EachFlowLeavesItsSettingsAndLoadsItsTable) {
  struct Flow {
    std::string name;
    std::function<void(TitleFixture&)> steps;
    Expect expect;
  };
  // There is no wait after Confirm, on purpose for the checks: they must see the settings as the
  // title left them. With a little more time the table fails to connect and a random online game
  // sets PLAY_LOCAL.
  auto pickSeats = [](TitleFixture& f, int n) {
    f.wait(0.3);
    f.tap("TitleScene/SelectPlayersDlg/dlg/Toggle" + std::to_string(n));
    f.tap("TitleScene/SelectPlayersDlg/dlg/Confirm");
  };
  const std::vector<Flow> flows = {
      {"local", [](TitleFixture& f) { f.tap(kTitle + "PlayType/Local"); }, {4, true, false, false, false, "GameScene"}},
      {"online 2",
       [&](TitleFixture& f) {
         f.tap(kTitle + "PlayType/Online");
         pickSeats(f, 2);
       },
       {2, false, false, false, false, "GameScene_2P"}},
      {"online 3",
       [&](TitleFixture& f) {
         f.tap(kTitle + "PlayType/Online");
         pickSeats(f, 3);
       },
       {3, false, false, false, false, "GameScene"}},
      {"online 4",
       [&](TitleFixture& f) {
         f.tap(kTitle + "PlayType/Online");
         pickSeats(f, 4);
       },
       {4, false, false, false, false, "GameScene"}},
      {"create 2",
       [&](TitleFixture& f) {
         f.tap(kTitle + "PlayType/Friends");
         f.wait(0.4);
         f.tap("TitleScene/PrivateRoomDlg/dlg/Create");
         pickSeats(f, 2);
       },
       {2, false, true, true, false, "GameScene_2P"}},
      {"create 3",
       [&](TitleFixture& f) {
         f.tap(kTitle + "PlayType/Friends");
         f.wait(0.4);
         f.tap("TitleScene/PrivateRoomDlg/dlg/Create");
         pickSeats(f, 3);
       },
       {3, false, true, true, false, "GameScene"}},
      {"join", [](TitleFixture& f) {
         f.tap(kTitle + "PlayType/Friends");
         f.wait(0.4);
         f.tap("TitleScene/PrivateRoomDlg/dlg/Join");
         f.wait(0.4);
         f.tap("TitleScene/PrivateRoomJoinDlg/dlg/CodeInput");
         // The last character is the seat count, so K7Q24 gives four seats and GameScene.
         f.type("K7Q24");
         f.tap("TitleScene/PrivateRoomJoinDlg/dlg/Join");
       },
       {4, false, true, false, true, "GameScene"}},
      // A private room begun and abandoned leaves CREATE_PVT_ROOM behind;
      // the local game is still four local seats.
      {"local after an abandoned private room", [](TitleFixture& f) {
         f.tap(kTitle + "PlayType/Friends");
         f.wait(0.4);
         f.tap("TitleScene/PrivateRoomDlg/dlg/Create");
         f.wait(0.3);
         // Closes the player-count dialog without confirming, so no table loads, but
         // CREATE_PVT_ROOM has already been set by the Create tap.
         f.back();
         f.wait(0.3);
         f.tap(kTitle + "PlayType/Local");
       },
       {4, true, false, true, false, "GameScene"}},
  };
  returningPlayer();
  for (auto& flow : flows) {
    openTitle();
    openModes();
    flow.steps(*this);
    expectSettings(c(), dev, flow.expect, flow.name);
    if (flow.name == "join") {
      EXPECT_EQ(c().PRIVATE_ROOM_CODE, "K7Q24");
    }
  }
}

// A code is five characters, the last one giving the seats: ABCD2 loads the table for two. Length
// is counted in characters, not bytes, so ÄBÇD3 passes although it takes seven bytes in UTF-8. A
// code of the wrong length or with a digit outside 2 to 4 is not stored; one ending in a letter is
// stored but loads nothing.
TEST_F(Title, JoinCodes) {
  struct Case {
    std::string code;
    const char* screen;  // nullptr: nothing loaded, the dialog stays open
    int seats;
    // nullopt means that the code was refused before it was stored, which differs from an empty
    // string.
    std::optional<std::string> stored;
    const char* says = "";  // under the field
  } cases[] = {
      {"ABCD2", "GameScene_2P", 2, "ABCD2"},
      {"ABCD3", "GameScene", 3, "ABCD3"},
      {"ABCD4", "GameScene", 4, "ABCD4"},
      {"ÄBÇD3", "GameScene", 3, "ÄBÇD3"},  // five characters, more bytes
      {"", nullptr, 4, std::nullopt, "Type the room code your friend shared."},
      {"ABC2", nullptr, 4, std::nullopt, "A room code has 5 characters, not 4."},
      {"ABCDE2", nullptr, 4, std::nullopt, "A room code has 5 characters, not 6."},
      // ends in a letter: kept, nothing loaded
      {"ABCDE", nullptr, 4, "ABCDE", "A room code ends in 2, 3 or 4, the number of players."},
      // Digits the table cannot seat are refused like a wrong length.
      {"ABCD0", nullptr, 4, std::nullopt, "A room code ends in 2, 3 or 4, the number of players."},
      {"ABCD1", nullptr, 4, std::nullopt, "A room code ends in 2, 3 or 4, the number of players."},
      {"ABCD5", nullptr, 4, std::nullopt, "A room code ends in 2, 3 or 4, the number of players."},
      {"ABCD9", nullptr, 4, std::nullopt, "A room code ends in 2, 3 or 4, the number of players."},
  };
  returningPlayer();
  for (auto& k : cases) {
    // Starting values for each case: a refused code must leave the four seats and the missing code
    // as they are, and nothing may leak in from the case before.
    c().NUM_OF_PLAYERS = 4;
    c().PRIVATE_ROOM_CODE.reset();
    openTitle();
    openModes();
    tap(kTitle + "PlayType/Friends");
    wait(0.4);
    tap("TitleScene/PrivateRoomDlg/dlg/Join");
    wait(0.4);
    tap("TitleScene/PrivateRoomJoinDlg/dlg/CodeInput");
    if (!k.code.empty()) type(k.code);
    tap("TitleScene/PrivateRoomJoinDlg/dlg/Join");
    // The flags say which way the player took, so they are set for refused codes too.
    EXPECT_TRUE(c().JOIN_PVT_ROOM) << k.code;
    EXPECT_FALSE(c().CREATE_PVT_ROOM) << k.code;
    EXPECT_EQ(c().PRIVATE_ROOM_CODE, k.stored) << k.code;
    EXPECT_EQ(c().NUM_OF_PLAYERS, k.seats) << k.code;
    if (k.screen) {
      EXPECT_EQ(dev.screens().current(), k.screen) << k.code;
    } else {
      // Time for a late scene change or a closing dialog to show itself before the checks that
      // nothing happened.
      wait(0.5);
      EXPECT_EQ(dev.screens().current(), "TitleScene") << k.code;
      EXPECT_TRUE(active("TitleScene/PrivateRoomJoinDlg/dlg")) << k.code << ": the dialog stays open";
      EXPECT_EQ(text("TitleScene/PrivateRoomJoinDlg/dlg/Error"), k.says) << k.code;
      // Closing and opening the dialog again starts with nothing said.
      tap("TitleScene/PrivateRoomJoinDlg/dlg/Close");
      wait(0.4);
      tap("TitleScene/PrivateRoomDlg/dlg/Join");
      wait(0.4);
      EXPECT_EQ(text("TitleScene/PrivateRoomJoinDlg/dlg/Error"), "") << k.code;
    }
  }
}

// The notice must come instead of the dialog the button normally opens, not on top of it. The
// notice is closed again in each pass, so the next button starts from a clear screen.
TEST_F(Title, WithoutANetworkTheOnlineButtonsShowTheNotice) {
  returningPlayer();
  online = false;
  openTitle();
  openModes();
  for (std::string button : {"PlayType/Online", "PlayType/Friends", "FBButton"}) {
    tap(kTitle + button);
    EXPECT_TRUE(active("TitleScene/NoInternetDlg")) << button;
    EXPECT_FALSE(active("TitleScene/SelectPlayersDlg")) << button;
    EXPECT_FALSE(active("TitleScene/PrivateRoomDlg")) << button;
    wait(0.4);
    EXPECT_FLOAT_EQ(scaleOf("TitleScene/NoInternetDlg/dlg"), 1.0f);
    tap("TitleScene/NoInternetDlg/dlg/OK");
    wait(0.3);
    EXPECT_FALSE(active("TitleScene/NoInternetDlg")) << button;
  }
  // The Facebook button was among those tapped, so zero logins shows that the notice stopped it
  // before the SDK was called.
  EXPECT_EQ(sdk->logIns, 0);
  // The local game needs no connection.
  tap(kTitle + "PlayType/Local");
  EXPECT_EQ(dev.screens().current(), "GameScene");
}

// No network interface, but the room server is this machine's own: the
// online modes go on, the Facebook login (a remote service) does not.
TEST_F(Title, ARoomServerOnThisMachineNeedsNoNetwork) {
  returningPlayer();
  dev.settings().set(config::kServer, "127.0.0.1:7420");
  // Answers yes for the room server alone, so a check of any other address still finds no
  // connection.
  dev.context<net::Reachability>().probe = [](const std::string& url) { return url == "ws://127.0.0.1:7420"; };
  openTitle();
  openModes();
  tap(kTitle + "PlayType/Online");
  EXPECT_FALSE(active("TitleScene/NoInternetDlg"));
  EXPECT_TRUE(active("TitleScene/SelectPlayersDlg"));
  // The player-count dialog must be gone before the Facebook button is tapped.
  back();
  wait(0.4);
  tap(kTitle + "FBButton");
  EXPECT_TRUE(active("TitleScene/NoInternetDlg"));
}

TEST_F(Title, PlayerCountTogglesShowTheirHighlightWhileOn) {
  returningPlayer();
  openTitle();
  openModes();
  tap(kTitle + "PlayType/Online");
  wait(0.3);
  const std::string dlg = "TitleScene/SelectPlayersDlg/dlg/";
  // With no choice made yet, the layout's own toggle, four, is on.
  EXPECT_TRUE(active(dlg + "Toggle4/bg"));
  tap(dlg + "Toggle2");
  EXPECT_TRUE(active(dlg + "Toggle2/bg"));
  EXPECT_FALSE(active(dlg + "Toggle3/bg"));
  EXPECT_FALSE(active(dlg + "Toggle4/bg"));
  tap(dlg + "Toggle2");  // tapping the one that is on keeps it on
  EXPECT_TRUE(active(dlg + "Toggle2/bg"));
}

// The count chosen last is the one on next time, on a new title screen
// and after a restart (the preference store keeps it).
TEST_F(Title, ThePlayerCountChosenLastIsOfferedFirst) {
  returningPlayer();
  const std::string dlg = "TitleScene/SelectPlayersDlg/dlg/";
  // Neither value is the layout's default of four, so a highlight on them can only come from the
  // store; the second pass also shows that a new choice replaces the old one.
  for (const char* seats : {"2", "3"}) {
    SCOPED_TRACE(seats);
    openTitle();
    openModes();
    tap(kTitle + "PlayType/Online");
    wait(0.3);
    tap(dlg + "Toggle" + seats);
    tap(dlg + "Confirm");
    // Confirm is what follows the toggle here, and the count is in the preferences right after it.
    EXPECT_EQ(p().numOfPlayers(), std::stoi(seats));
    openTitle();
    openModes();
    tap(kTitle + "PlayType/Online");
    wait(0.3);
    for (const char* n : {"2", "3", "4"})
      EXPECT_EQ(active(dlg + "Toggle" + n + "/bg"), std::string(n) == seats) << n;
  }
  // A stored count that no toggle carries leaves the one the layout has on.
  p().numOfPlayers(7);
  openTitle();
  openModes();
  tap(kTitle + "PlayType/Online");
  wait(0.3);
  EXPECT_TRUE(active(dlg + "Toggle4/bg"));
}

TEST_F(Title, MusicFollowsTheSwitchAndButtonsTap) {
  returningPlayer();
  openTitle();
  auto* mgr = SoundManager::myInstance(dev);
  ASSERT_NE(mgr, nullptr) << "the first screen makes the sound manager";
  EXPECT_NE(audio().nowPlaying(mgr->mBgAudioSrc->id()), "") << "music starts with the title";
  tap(kTitle + "SoundSwitches/Music");
  EXPECT_FALSE(p().isBgSoundEnabled());
  EXPECT_EQ(audio().nowPlaying(mgr->mBgAudioSrc->id()), "");
  tap(kTitle + "SoundSwitches/Music");
  EXPECT_NE(audio().nowPlaying(mgr->mBgAudioSrc->id()), "");

  // Counted only now, because the taps on the music switch sound as well.
  const size_t before = tapSounds();
  tap(kTitle + "Play");
  EXPECT_EQ(tapSounds(), before + 1) << "Play sounds the tap";
}

// With music off the sound manager is still made, but its background source plays nothing and the
// log says so.
TEST_F(Title, MusicOffAtStartWritesNoSound) {
  returningPlayer();
  p().isBgSoundEnabled(false);
  openTitle();
  auto* mgr = SoundManager::myInstance(dev);
  ASSERT_NE(mgr, nullptr);
  EXPECT_EQ(audio().nowPlaying(mgr->mBgAudioSrc->id()), "");
  EXPECT_TRUE(dev.log().contains("no sound"));
}

TEST_F(Title, AGameLeftForTheTitleNoLongerHearsTheTitleEvents) {
  returningPlayer();
  openTitle();
  openModes();
  tap(kTitle + "PlayType/Local");
  drv.step(2);
  ASSERT_EQ(dev.screens().current(), "GameScene");
  // Set after leaving the title, so a title handler still subscribed to the logout would be seen
  // changing it.
  p().playerName("Zed");
  // A logout raised while the table is up must not touch the stored name.
  FBManager::events(dev).onFBLogoutSuccess.raise();
  EXPECT_EQ(p().playerName(), "Zed");
}

}  // namespace
}  // namespace zepo::test
