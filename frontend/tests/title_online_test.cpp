// From the title screen into a room on the in-process hub: the title's
// online modes go online once a room service is plugged in.
#include "TitleFixture.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/online/MultiplayerManager.h"
#include "online/HubRoomService.h"

namespace zepo::test {
namespace {

// Two devices share one hub. The fixture's own device is driven by taps, while the other gets its
// settings written directly and goes straight to its table. The hub is installed on both before
// the title opens, so either device can meet the other in a room.
class TitleOnline : public TitleFixture {
 public:
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(0.1);
  engine::Device other{{.seed = 5, .name = "other"}};

  TitleOnline() {
    hub->installOn(dev);
    hub->installOn(other);
    registerTableScreens(other.screens());
    returningPlayer();
    openTitle();
    openModes();
  }
  // The other device's table, started as its title screen would start it.
  void otherSeeks(int seats, bool friends = false, bool create = false, std::string code = "") {
    auto& c = Constants::of(other);
    c.NUM_OF_PLAYERS = seats;
    c.PLAY_LOCAL = false;
    c.PLAY_WITH_FRIENDS = friends;
    c.CREATE_PVT_ROOM = create;
    // Joining is derived from the other two arguments: (2) seeks a public table, (3, true, true)
    // creates a private room, and (2, true, false, code) joins one.
    c.JOIN_PVT_ROOM = friends && !create;
    if (!code.empty()) c.PRIVATE_ROOM_CODE = code;
    other.screens().load(seats == 2 ? "GameScene_2P" : "GameScene");
    // One frame brings the table up, so that mm(other) finds it in the checks that follow.
    other.step(1.0 / 60);
  }
  // Needs a loaded table, as neither the object nor the component is checked for null. Conditions
  // that may run earlier test find("Table") first and rely on && stopping there.
  MultiplayerManager& mm(engine::Device& d) { return *d.find("Table")->getComponent<MultiplayerManager>(); }
  bool bothStarted() {
    return dev.find("Table") && other.find("Table") && mm(dev).mGameStarted && mm(other).mGameStarted;
  }
  // Steps both devices in turn at 60 frames a second, so that messages can pass between them, and
  // stops as soon as the condition holds. both(2, ...) makes at most 120 steps and looks once more
  // after the last.
  bool both(double seconds, const std::function<bool()>& done) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (done()) return true;
      dev.step(1.0 / 60);
      other.step(1.0 / 60);
    }
    return done();
  }
  void pickSeats(int n) {
    wait(0.3);
    tap("TitleScene/SelectPlayersDlg/dlg/Toggle" + std::to_string(n));
    tap("TitleScene/SelectPlayersDlg/dlg/Confirm");
  }
};

TEST_F(TitleOnline, PlayOnlineMeetsAnotherSeekerOfTheSameSize) {
  otherSeeks(2);
  // The other device must be in its room before this one starts to seek. That order makes this
  // device the second member, which the member number checks below.
  ASSERT_TRUE(both(1, [&] { return mm(other).room().inRoom(); }));
  tap(kTitle + "PlayType/Online");
  pickSeats(2);
  ASSERT_TRUE(both(2, [&] { return bothStarted(); }));
  EXPECT_EQ(dev.screens().current(), "GameScene_2P");
  EXPECT_FALSE(c().PLAY_LOCAL);
  EXPECT_EQ(mm(dev).room().localMember()->number, 2);
  EXPECT_FALSE(dev.log().contains("failed to connect"));
}

TEST_F(TitleOnline, APrivateRoomMadeOnTheTitleIsJoinedByItsCode) {
  tap(kTitle + "PlayType/Friends");
  wait(0.4);
  tap("TitleScene/PrivateRoomDlg/dlg/Create");
  pickSeats(2);
  ASSERT_TRUE(both(2, [&] { return dev.find("Table") && mm(dev).room().inRoom(); }));
  const std::string code = mm(dev).mRoomCode;
  ASSERT_EQ(code.size(), 5u);
  // The last digit of a made code carries the seat count, the same rule that typed codes follow.
  EXPECT_EQ(code.back(), '2');
  otherSeeks(2, true, false, code);
  ASSERT_TRUE(both(2, [&] { return bothStarted(); }));
  EXPECT_EQ(mm(other).room().roomName(), code);
}

TEST_F(TitleOnline, ACodeTypedOnTheTitleJoinsTheRoomMadeElsewhere) {
  otherSeeks(3, true, true);
  ASSERT_TRUE(both(1, [&] { return mm(other).room().inRoom(); }));
  const std::string code = mm(other).mRoomCode;
  tap(kTitle + "PlayType/Friends");
  wait(0.4);
  tap("TitleScene/PrivateRoomDlg/dlg/Join");
  wait(0.4);
  tap("TitleScene/PrivateRoomJoinDlg/dlg/CodeInput");
  type(code);
  tap("TitleScene/PrivateRoomJoinDlg/dlg/Join");
  ASSERT_TRUE(both(2, [&] { return dev.find("Table") && mm(dev).room().inRoom(); }));
  // Two of the three seats are taken: the maker and this device.
  EXPECT_EQ(mm(dev).room().members().size(), 2u);
  EXPECT_FALSE(mm(dev).mGameStarted) << "a third seat is still open";
}

TEST_F(TitleOnline, ACodeThatFindsNoRoomOffersTryAgainBackToTheFieldWithTheCodeKept) {
  tap(kTitle + "PlayType/Friends");
  wait(0.4);
  tap("TitleScene/PrivateRoomDlg/dlg/Join");
  wait(0.4);
  tap("TitleScene/PrivateRoomJoinDlg/dlg/CodeInput");
  // Five characters ending in 2, so the title accepts the code and loads the table. The failure
  // comes only when no such room is found.
  type("12342");
  tap("TitleScene/PrivateRoomJoinDlg/dlg/Join");
  ASSERT_TRUE(both(3, [&] { return dev.find("Table") && dev.find("Table")->find("JoinRoomFailedDlg")->activeSelf(); }));
  EXPECT_FALSE(dev.find("Table")->find("Notification")->activeSelf()) << "no banner behind the dialog";
  wait(0.4);
  EXPECT_EQ(text("Table/JoinRoomFailedDlg/dlg/control0/label"), "Try again");
  EXPECT_EQ(text("Table/JoinRoomFailedDlg/dlg/control1/label"), "Title screen");
  tap("Table/JoinRoomFailedDlg/dlg/control0");
  wait(0.6);
  ASSERT_EQ(dev.screens().current(), "TitleScene");
  EXPECT_TRUE(active("TitleScene/PrivateRoomJoinDlg/dlg"));
  EXPECT_EQ(find("TitleScene/PrivateRoomJoinDlg/dlg/CodeInput")->getComponent<engine::TextInput>()->text(),
            "12342");
  EXPECT_FALSE(c().RETYPE_ROOM_CODE) << "only once";
  // Join goes to the same room again.
  tap("TitleScene/PrivateRoomJoinDlg/dlg/Join");
  wait(0.1);
  EXPECT_EQ(c().PRIVATE_ROOM_CODE, "12342");
  EXPECT_EQ(dev.screens().current(), "GameScene_2P");
}

}  // namespace
}  // namespace zepo::test
