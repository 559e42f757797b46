// End to end in real windows: two zepo windows, each on a virtual X display
// of its own, that nobody touches once they seek a game. A window that waits
// for nothing on screen must still hear the room server and its own timers.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "RoomdProcess.h"
#include "backend/window/tests/VirtualDisplay.h"
#include "match/sim/LinkRelay.h"

namespace fs = std::filesystem;

namespace {

using zepo::test::count;
using zepo::test::digests;
using zepo::test::onPath;
using zepo::test::reapChild;
using zepo::test::Roomd;
using zepo::test::twoSeatOnlineScript;
using zepo::test::slurp;
using zepo::test::spawnChild;
using zepo::test::stopChild;
using zepo::test::VirtualDisplay;
using Clock = std::chrono::steady_clock;


const nlohmann::json* objectAt(const nlohmann::json& tree, const std::string& path) {
  for (auto& o : tree.at("objects"))
    if (o.at("path") == path) return &o;
  return nullptr;
}

// One window: its process, and when (from the test's start) each debug line
// of interest first showed in its log.
struct Window {
  std::string name;
  fs::path dir;
  pid_t pid = -1;
  std::optional<int> rc;
  std::map<std::string, double> firstSeen;
  std::string err;

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { stopChild(pid); }

  void look(const std::vector<std::string>& lines, double now) {
    err = slurp(dir / "err.txt");
    for (auto& l : lines)
      if (!firstSeen.count(l) && err.find(l) != std::string::npos) firstSeen[l] = now;
  }
  double at(const std::string& line) const {
    auto it = firstSeen.find(line);
    return it == firstSeen.end() ? -1 : it->second;
  }
};

class WindowE2e : public ::testing::Test {
 protected:
  fs::path dir = fs::path(::testing::TempDir()) / ("zepo_window_e2e_" + std::to_string(getpid()));
  std::vector<std::unique_ptr<VirtualDisplay>> displays;
  Clock::time_point t0 = Clock::now();
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  double since() const { return std::chrono::duration<double>(Clock::now() - t0).count(); }

  // Window `i` on a display of its own, seeking a two-seat game through the
  // room server at `port` and waiting there `wait` seconds.
  void launch(Window& w, size_t i, const std::string& xvfb, int port, double wait, const std::string& script = "") {
    w.dir = dir / w.name;
    fs::create_directories(w.dir);
    displays.push_back(std::make_unique<VirtualDisplay>(xvfb, w.dir));
    ASSERT_FALSE(displays.back()->display.empty()) << slurp(w.dir / "xvfb.log");
    std::ofstream(w.dir / "script.txt") << (script.empty() ? twoSeatOnlineScript(w.dir / "tree.json", wait, w.name) : script);
    w.pid = spawnChild({ZEPO_BIN, "--window", "1280x720", "--log", "--seed", std::to_string(i + 1), "--data-dir",
                        (w.dir / "data").string(), "--server", "127.0.0.1:" + std::to_string(port), "--script",
                        (w.dir / "script.txt").string()},
                       w.dir / "out.txt", w.dir / "err.txt", {"DISPLAY=" + displays.back()->display});
    ASSERT_GT(w.pid, 0);
  }
  // Until `line` shows in the window's log (at most 30 s).
  void awaitLine(Window& w, const std::vector<std::string>& lines, const std::string& line) {
    for (int k = 0; k < 3000 && w.at(line) < 0; ++k) {
      w.look(lines, since());
      if (w.at(line) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Watches the windows' logs until both scripts end or `seconds` pass.
  void watch(std::vector<Window>& wins, const std::vector<std::string>& lines, double seconds) {
    const double deadline = since() + seconds;
    while (since() < deadline && !(wins[0].rc && wins[1].rc)) {
      for (auto& w : wins) {
        w.look(lines, since());
        if (!w.rc) w.rc = reapChild(w.pid);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto& w : wins) {
      w.look(lines, since());
      stopChild(w.pid);
    }
  }
};

// The master opens; its 15 s run out and it moves for itself; the turn goes
// to the joiner, whose 15 s run out too. Neither window gets an event from
// the display meanwhile.
TEST_F(WindowE2e, TwoUntouchedWindowsMeetDealAndPassATurnByTheTimer) {
  const auto xvfb = onPath("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): no display for the windows";
  Roomd roomd(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(roomd.port, 0) << slurp(dir / "roomd.err");

  const std::string joinedRoom = "JoinedRoom...", memberJoined = "member joined: 2",
                    started = "onWaitTimeOver: 2 members", ownTimeOut = "onPlayTimeOut: 0";
  const std::vector<std::string> lines = {joinedRoom, memberJoined, started, ownTimeOut, "play loacl"};
  // Long enough for both turns; the script's wait is one sleep, so nothing
  // but the window's own wakes moves it on before the end.
  constexpr double kWait = 50;

  std::vector<Window> wins(2);
  wins[0].name = "Ann";
  wins[1].name = "Bob";
  for (size_t i = 0; i < wins.size(); ++i) {
    launch(wins[i], i, *xvfb, roomd.port, kWait);
    if (HasFatalFailure()) return;
    if (i == 0) {
      // The second seeks once the first has made its room, however slow the machine.
      awaitLine(wins[0], lines, joinedRoom);
      ASSERT_GE(wins[0].at(joinedRoom), 0) << "the first never got into a room\n" << wins[0].err;
    }
  }
  watch(wins, lines, kWait + 30);

  Window &master = wins[0], &joiner = wins[1];
  for (auto& w : wins) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(w.rc.has_value()) << "the script did not end\n" << w.err;
    EXPECT_EQ(*w.rc, 0) << w.err;
    EXPECT_LT(w.at("play loacl"), 0) << "no fall-back to a local game\n" << w.err;
  }
  const double joined = joiner.at(joinedRoom);
  ASSERT_GE(joined, 0) << joiner.err;
  std::printf("seconds after the joiner got in: master hears it %.2f, starts %.2f / %.2f, own time-outs %.2f / %.2f\n",
              master.at(memberJoined) - joined, master.at(started) - joined, joiner.at(started) - joined,
              master.at(ownTimeOut) - joined, joiner.at(ownTimeOut) - joined);
  ASSERT_GE(master.at(memberJoined), 0) << master.err;
  EXPECT_LT(master.at(memberJoined) - joined, 2.0) << "the master hears the second member at once";
  for (auto* w : {&master, &joiner}) {
    SCOPED_TRACE(w->name);
    ASSERT_GE(w->at(started), 0) << w->err;
    EXPECT_LT(w->at(started) - joined, 3.0) << "a full room starts at once";
  }
  // The master's turn: the deal, then 15 s on its timer.
  const double masterOut = master.at(ownTimeOut);
  ASSERT_GE(masterOut, 0) << "the master's time never ran out\n" << master.err;
  EXPECT_GT(masterOut - master.at(started), 14.0) << master.err;
  EXPECT_LT(masterOut - master.at(started), 15.0 + 8.0) << "the deal and a 15 s turn\n" << master.err;
  // The hand-over and the joiner's own 15 s.
  const double joinerOut = joiner.at(ownTimeOut);
  ASSERT_GE(joinerOut, 0) << "the turn never reached the joiner, or its time never ran out\n" << joiner.err;
  EXPECT_GT(joinerOut - masterOut, 14.0) << joiner.err;
  EXPECT_LT(joinerOut - masterOut, 15.0 + 4.0) << "the hand-over and a 15 s turn\n" << joiner.err;

  // What each window shows at the end: the table, and the other's name.
  for (size_t i = 0; i < wins.size(); ++i) {
    SCOPED_TRACE(wins[i].name);
    const std::string text = slurp(wins[i].dir / "tree.json");
    ASSERT_FALSE(text.empty()) << wins[i].err;
    const auto tree = nlohmann::json::parse(text);
    EXPECT_EQ(tree.at("screen"), "GameScene_2P");
    const auto* other = objectAt(tree, "Table/profile1/name");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->at("text"), wins[1 - i].name);
  }
  EXPECT_EQ(roomd.stop(), 0) << slurp(dir / "roomd.err");
}


// Bob's link to the room server goes through a relay that cuts it for 3 s a
// few seconds into the game. Neither window is touched: Bob's must wake for
// its own reconnection timers and for what the server replays, and the game
// must go on alike on both tables.
TEST_F(WindowE2e, AnUntouchedWindowWhoseLinkIsCutMidGameResumesAndBothTablesStayAlike) {
  const auto xvfb = onPath("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): no display for the windows";
  Roomd roomd(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(roomd.port, 0) << slurp(dir / "roomd.err");
  zepo::sim::LinkRelay relay("127.0.0.1", static_cast<uint16_t>(roomd.port));
  ASSERT_GT(relay.port(), 0);

  const std::string joinedRoom = "JoinedRoom...", firstTurn = "digest: ", dropped = "our link dropped; resuming",
                    back = "our link is back";
  const std::vector<std::string> lines = {joinedRoom, firstTurn, dropped, back};
  std::vector<Window> wins(2);
  wins[0].name = "Ann";
  wins[1].name = "Bob";
  // Turns that run out take 15 s each: long enough for a few after the cut.
  launch(wins[0], 0, *xvfb, roomd.port, 65);
  if (HasFatalFailure()) return;
  awaitLine(wins[0], lines, joinedRoom);
  ASSERT_GE(wins[0].at(joinedRoom), 0) << "the first never got into a room\n" << wins[0].err;
  launch(wins[1], 1, *xvfb, relay.port(), 60);
  if (HasFatalFailure()) return;
  awaitLine(wins[1], lines, firstTurn);
  ASSERT_GE(wins[1].at(firstTurn), 0) << "no game on Bob's table\n" << wins[1].err;
  std::this_thread::sleep_for(std::chrono::seconds(4));
  const size_t turnsBeforeCut = digests(slurp(wins[0].dir / "err.txt")).size();
  const double cutAt = since();
  relay.cut(3.0);
  watch(wins, lines, 65 + 30);

  const Window &ann = wins[0], &bob = wins[1];
  for (auto& w : wins) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(w.rc.has_value()) << "the script did not end\n" << w.err;
    EXPECT_EQ(*w.rc, 0) << w.err;
    EXPECT_EQ(w.err.find("connection lost"), std::string::npos) << w.err;
    EXPECT_EQ(w.err.find("play loacl"), std::string::npos) << w.err;
  }
  // Back within the cut and the back-off after it (at most a second).
  EXPECT_GE(relay.connections(), 2);
  EXPECT_EQ(count(bob.err, dropped), 1u) << bob.err;
  ASSERT_GE(bob.at(back), 0) << bob.err;
  std::printf("Bob's link back %.2f s after the cut\n", bob.at(back) - cutAt);
  EXPECT_LT(bob.at(back) - cutAt, 3.0 + 3.0) << bob.err;
  EXPECT_EQ(bob.err.find("member left"), std::string::npos) << bob.err;
  EXPECT_NE(ann.err.find(" is away"), std::string::npos) << ann.err;
  EXPECT_NE(ann.err.find(" is back"), std::string::npos) << ann.err;
  // The game went on past the cut, and both tables showed the same turns.
  const auto da = digests(ann.err), db = digests(bob.err);
  EXPECT_GE(std::min(da.size(), db.size()), turnsBeforeCut + 2) << "turns before the cut: " << turnsBeforeCut;
  EXPECT_LE(std::max(da.size(), db.size()) - std::min(da.size(), db.size()), 1u);
  for (size_t i = 0; i < std::min(da.size(), db.size()); ++i) EXPECT_EQ(da[i], db[i]) << "turn " << i;
  EXPECT_EQ(roomd.stop(), 0) << slurp(dir / "roomd.err");
}

// Two players press Play Online at the same moment, a few milliseconds
// apart: they meet, rather than each making a room and each playing a
// computer once the wait is over.
TEST_F(WindowE2e, TwoWindowsThatSeekAtOnceMeet) {
  const auto xvfb = onPath("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): no display for the windows";
  Roomd roomd(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(roomd.port, 0) << slurp(dir / "roomd.err");
  const std::string started = "onWaitTimeOver: 2 members", local = "play loacl";
  const std::vector<std::string> lines = {started, local};
  std::vector<Window> wins(2);
  wins[0].name = "Ann";
  wins[1].name = "Bob";
  // Launched together: the same script, so their seeks come as close as
  // the two processes' start-ups allow.
  for (size_t i = 0; i < wins.size(); ++i) {
    launch(wins[i], i, *xvfb, roomd.port, 8);
    if (HasFatalFailure()) return;
  }
  watch(wins, lines, 8 + 30);
  for (auto& w : wins) {
    SCOPED_TRACE(w.name);
    ASSERT_TRUE(w.rc.has_value()) << "the script did not end\n" << w.err;
    EXPECT_EQ(*w.rc, 0) << w.err;
    EXPECT_GE(w.at(started), 0) << "no game between the two\n" << w.err;
    EXPECT_LT(w.at(local), 0) << "a computer game instead\n" << w.err;
  }
  EXPECT_EQ(roomd.stop(), 0) << slurp(dir / "roomd.err");
}

// A private room's server restarts: "Connection lost", and Try again in a
// window nobody touches after the tap. The new table must connect at once,
// not at the next mouse move.
TEST_F(WindowE2e, TryAgainAfterTheServerRestartedConnectsInAnUntouchedWindow) {
  const auto xvfb = onPath("Xvfb");
  if (!xvfb) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs it): no display for the windows";
  auto first = std::make_unique<Roomd>(dir, ZEPO_ROOMD_BIN);
  const int port = first->port;
  ASSERT_GT(port, 0) << slurp(dir / "roomd.err");
  const std::string joined = "JoinedRoom...", lost = "connection lost";
  const std::vector<std::string> lines = {joined, lost};
  const std::string script =
      "wait 0.1\n"
      "tap TitleScene/ProfileLayout/Continue\n"
      "tap TitleScene/TitleLayout/Play\n"
      "wait 0.5\n"
      "tap TitleScene/ProfileDlg/dlg/0m\n"
      "wait 0.5\n"
      "tap TitleScene/TitleLayout/PlayType/Friends\n"
      "wait 0.4\n"
      "tap TitleScene/PrivateRoomDlg/dlg/Create\n"
      "wait 0.4\n"
      "tap TitleScene/SelectPlayersDlg/dlg/Toggle2\n"
      "tap TitleScene/SelectPlayersDlg/dlg/Confirm\n"
      "wait 12\n"
      "tap Table/ConnectionLostDlg/dlg/control0\n"
      "wait 12\n"
      "tree " + (dir / "Ann" / "tree.json").string() + "\n";
  std::vector<Window> wins(1);
  wins[0].name = "Ann";
  launch(wins[0], 0, *xvfb, port, 0, script);
  if (HasFatalFailure()) return;
  awaitLine(wins[0], lines, joined);
  ASSERT_GE(wins[0].at(joined), 0) << "no private room\n" << wins[0].err;
  // The server restarts on its port; the room went with the old one.
  EXPECT_EQ(first->stop(), 0);
  first.reset();
  awaitLine(wins[0], lines, lost);
  ASSERT_GE(wins[0].at(lost), 0) << wins[0].err;
  pid_t second = spawnChild({ZEPO_ROOMD_BIN, "--listen", "127.0.0.1:" + std::to_string(port), "--log"},
                                  dir / "roomd2.out", dir / "roomd2.err");
  ASSERT_GT(second, 0);
  for (int k = 0; k < 500 && slurp(dir / "roomd2.out").find("listening on") == std::string::npos; ++k)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(slurp(dir / "roomd2.out").find("listening on"), std::string::npos) << slurp(dir / "roomd2.err");
  // Until the script ends: the second room is made without a touch.
  const double deadline = since() + 40;
  while (since() < deadline && !wins[0].rc) {
    wins[0].rc = reapChild(wins[0].pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stopChild(wins[0].pid);
  stopChild(second);
  const std::string err = slurp(wins[0].dir / "err.txt");
  ASSERT_TRUE(wins[0].rc.has_value()) << "the script did not end\n" << err;
  EXPECT_EQ(*wins[0].rc, 0) << err;
  EXPECT_EQ(count(err, joined), 2u) << "Try again made no room on the restarted server\n" << err;
  const std::string text = slurp(wins[0].dir / "tree.json");
  ASSERT_FALSE(text.empty()) << err;
  const auto tree = nlohmann::json::parse(text);
  const auto* code = objectAt(tree, "Table/ShareRoomCodeDlg/dlg/code");
  ASSERT_NE(code, nullptr);
  EXPECT_EQ(code->at("text").get<std::string>().rfind("Room Code: ", 0), 0u);
}

}  // namespace
