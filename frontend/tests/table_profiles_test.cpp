// From the title to the table: what the seats show, and the fall-backs of
// the online modes while no room service can be reached.
#include <chrono>
#include <mutex>
#include <thread>

#include "LocalServer.h"
#include "TinyPicture.h"
#include "TitleFixture.h"
#include "engine/ui/Image.h"
#include "match/GameScene.h"
#include "match/ResultBridge.h"
#include "net/AppConfig.h"

namespace zepo::test {
namespace {

// Plays from the title through to the table and checks what the seats show, with no room service
// answering. The fixture's constructor leaves the mode buttons open, so a test starts by tapping
// one of them, and the seat helpers read the table's objects by path once its scene is up. A
// random online game is expected to become a local one, a private room to stay empty behind a
// dialog. The logged-in fixture adds a picture server on its own thread, so those tests wait in
// real time as well as in frames.
class ToTheTable : public TitleFixture {
 public:
  ToTheTable() {
    returningPlayer();
    openTitle();
    openModes();
  }
  std::string seatName(int s) { return text("Table/profile" + std::to_string(s) + "/name"); }
  std::string seatPic(int s) { return sprite("Table/profile" + std::to_string(s) + "/profilePic/Image/Image"); }
  bool seatShown(int s) { return active("Table/profile" + std::to_string(s)); }
  void pickSeats(int n) {
    wait(0.3);
    tap("TitleScene/SelectPlayersDlg/dlg/Toggle" + std::to_string(n));
    tap("TitleScene/SelectPlayersDlg/dlg/Confirm");
    // The failed connection shows up in this wait. Without it PLAY_LOCAL would still be false
    // after an online Confirm.
    wait(0.1);
  }
};

TEST_F(ToTheTable, ANameTypedInTheEditorSitsAtSeatZeroOfALocalGame) {
  tap(kTitle + "ProfilePic");
  tap(kEditor + "Strip/Content/Avatar5");
  tap(kEditor + "NameField");
  // Five backspaces clear the default name, GUEST, so that the typed one is not appended to it.
  for (int i = 0; i < 5; ++i) dev.input().backspace();
  type("Mirela");
  tap(kEditor + "Continue");
  EXPECT_EQ(text(kTitle + "ProfileName"), "Mirela");
  tap(kTitle + "PlayType/Local");
  wait(0.1);
  ASSERT_EQ(dev.screens().current(), "GameScene");
  EXPECT_EQ(seatName(0), "Mirela");
  EXPECT_EQ(seatPic(0), "avatars/5");
  const char* others[] = {"", "Kate", "Shirley", "William"};
  for (int s = 1; s < 4; ++s) {
    EXPECT_EQ(seatName(s), others[s]) << s;
    // Seat 1 has avatar 2 and seat 3 has avatar 4; index 0 of the names is only a filler.
    EXPECT_EQ(seatPic(s), "avatars/" + std::to_string(s + 1)) << s;
    EXPECT_TRUE(seatShown(s)) << s;
  }
  EXPECT_TRUE(seatShown(0));
}

TEST_F(ToTheTable, ARandomOnlineGameFallsBackToALocalGameOfTheChosenSize) {
  // Two seats have a scene of their own; three and four share GameScene, so with three the spare
  // seat must be hidden.
  struct Case {
    int seats;
    const char* screen;
  } cases[] = {{2, "GameScene_2P"}, {3, "GameScene"}, {4, "GameScene"}};
  for (auto& k : cases) {
    // The log outlives a pass, so an old "failed to connect" would satisfy the check below.
    dev.log().clear();
    openTitle();
    openModes();
    tap(kTitle + "PlayType/Online");
    pickSeats(k.seats);
    ASSERT_EQ(dev.screens().current(), k.screen) << k.seats;
    EXPECT_TRUE(dev.log().contains("failed to connect")) << k.seats;
    EXPECT_TRUE(c().PLAY_LOCAL) << "the table switched to a local game";
    EXPECT_EQ(c().NUM_OF_PLAYERS, k.seats);
    EXPECT_TRUE(dev.log().contains("updateJoinedPlayers: " + std::to_string(k.seats))) << k.seats;
    EXPECT_EQ(seatName(0), "GUEST");
    EXPECT_EQ(seatName(1), "Kate");
    for (int s = 0; s < k.seats; ++s) EXPECT_TRUE(seatShown(s)) << k.seats << " seat " << s;
    if (k.seats == 3) {
      EXPECT_FALSE(seatShown(3));
    }
    // Cards are dealt to every seat.
    wait(4);
    EXPECT_EQ(at("Table/hand0").childCount(), 7u) << k.seats;
    EXPECT_EQ(at("Table/hand1").childCount(), 7u) << k.seats;
  }
}

// Unlike a random game, a private room must not turn local: friends are expected there, so
// PLAY_LOCAL stays false and no seat is filled.
TEST_F(ToTheTable, APrivateRoomShowsTheConnectionLostDialog) {
  for (bool create : {true, false}) {
    dev.log().clear();
    openTitle();
    openModes();
    tap(kTitle + "PlayType/Friends");
    wait(0.4);
    if (create) {
      tap("TitleScene/PrivateRoomDlg/dlg/Create");
      pickSeats(3);
    } else {
      tap("TitleScene/PrivateRoomDlg/dlg/Join");
      wait(0.4);
      tap("TitleScene/PrivateRoomJoinDlg/dlg/CodeInput");
      // Five characters ending in 3 pass the title's own check, so the failure comes from the
      // connection and both passes end in GameScene.
      type("ZZZZ3");
      tap("TitleScene/PrivateRoomJoinDlg/dlg/Join");
    }
    ASSERT_EQ(dev.screens().current(), "GameScene") << create;
    wait(0.5);
    EXPECT_TRUE(dev.log().contains("failed to connect")) << create;
    EXPECT_TRUE(active("Table/ConnectionLostDlg")) << create;
    EXPECT_FALSE(c().PLAY_LOCAL) << create;
    for (int s = 0; s < 4; ++s) EXPECT_FALSE(seatShown(s)) << "no seats are known, seat " << s;
  }
}

// A logged-in player: a picture server stands in for the Graph API.
class LoggedInToTheTable : public ToTheTable {
 public:
  // Before the server: it stops, and its handlers end, before these go.
  std::mutex mu;
  std::vector<std::string> asked;
  testing::LocalServer srv;
  LoggedInToTheTable() {
    // Keeps the path and the width only, so a request reads "/4242/picture?width=300". The lock is
    // needed because the handler runs beside the test's thread.
    srv.server().Get(R"(/(\d+)/picture)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard lock(mu);
        asked.push_back(req.path + "?width=" + req.get_param_value("width"));
      }
      res.set_content(testing::tinyBmp(), "image/bmp");
    });
    // The base constructor has already opened the title; the address and the login only need to be
    // in place before a mode is tapped.
    dev.settings().set(config::kGraphUrl, srv.url());
    sdk->loggedIn = true;
  }
  std::string seatFb() { return "Table/profile0/profilePic/fb"; }
  // The download runs on a worker: waits in real time, frames going on.
  bool seatZeroShowsFacebook() {
    // 2500 rounds of at least 2 ms give the download five seconds or more before this gives up.
    for (int i = 0; i < 2500; ++i) {
      if (active(seatFb()) && !sprite(seatFb()).empty()) return true;
      drv.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // Valid only while a table scene is loaded, since the component is dereferenced unchecked.
  GameScene& table() { return *at("Table").getComponent<GameScene>(); }
};

TEST_F(LoggedInToTheTable, ALocalGameShowsTheFacebookPictureAtSeatZeroAndOnTheResultScreen) {
  tap(kTitle + "PlayType/Local");
  ASSERT_EQ(dev.screens().current(), "GameScene");
  ASSERT_TRUE(seatZeroShowsFacebook());
  {
    std::lock_guard lock(mu);
    // Exactly one request: a second download of the same picture would fail here.
    EXPECT_EQ(asked, (std::vector<std::string>{"/4242/picture?width=300"}));
  }
  EXPECT_FALSE(active("Table/profile0/profilePic/Image"));
  Player* me = table().playerAtSeat(0);
  ASSERT_NE(me, nullptr);
  EXPECT_TRUE(me->mIsFbProfile);
  EXPECT_EQ(me->mProfileTexture, sprite(seatFb()));
  EXPECT_FALSE(dev.log().contains("prfo id: ")) << "the logged-in branch";

  // The player won: the large winner picture is the Facebook one.
  std::vector<Player*> ranked;
  // The first in the ranking is the winner, so seat 0 goes in ahead of the others.
  ranked.push_back(me);
  for (int s = 1; s < 4; ++s) ranked.push_back(table().playerAtSeat(s));
  presentResult(table(), ranked);
  wait(1);
  EXPECT_TRUE(active("Table/ResultScreen/Winner/fb"));
  EXPECT_FALSE(active("Table/ResultScreen/Winner/Image"));
  EXPECT_EQ(sprite("Table/ResultScreen/Winner/fb"), me->mProfileTexture);
}

TEST_F(LoggedInToTheTable, AnAvatarChosenSinceTheLoginWinsOverTheFacebookPicture) {
  p().isProfilePicChanged(true);
  p().profileID(6);
  tap(kTitle + "PlayType/Local");
  // A download that should not happen can only be ruled out by giving it time, here at least 100
  // ms.
  for (int i = 0; i < 50; ++i) {
    drv.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(seatPic(0), "avatars/6");
  EXPECT_FALSE(active(seatFb()));
  EXPECT_FALSE(table().playerAtSeat(0)->mIsFbProfile);
  std::lock_guard lock(mu);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace zepo::test
