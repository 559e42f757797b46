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

namespace fs = std::filesystem;

namespace {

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
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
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
  std::vector<std::unique_ptr<VirtualDisplay>> displays;
  const auto t0 = Clock::now();
  auto since = [t0] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  for (size_t i = 0; i < wins.size(); ++i) {
    Window& w = wins[i];
    w.dir = dir / w.name;
    fs::create_directories(w.dir);
    displays.push_back(std::make_unique<VirtualDisplay>(*xvfb, w.dir));
    ASSERT_FALSE(displays.back()->display.empty()) << slurp(w.dir / "xvfb.log");
    std::ofstream(w.dir / "script.txt") << twoSeatOnlineScript(w.dir / "tree.json", kWait, w.name);
    w.pid = spawnChild({ZEPO_BIN, "--window", "1280x720", "--log", "--seed", std::to_string(i + 1), "--data-dir",
                        (w.dir / "data").string(), "--server", "127.0.0.1:" + std::to_string(roomd.port), "--script",
                        (w.dir / "script.txt").string()},
                       w.dir / "out.txt", w.dir / "err.txt", {"DISPLAY=" + displays.back()->display});
    ASSERT_GT(w.pid, 0);
    if (i == 0) {
      // The second seeks once the first has made its room, however slow the machine.
      for (int k = 0; k < 3000 && w.at(joinedRoom) < 0; ++k) {
        w.look(lines, since());
        if (w.at(joinedRoom) < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_GE(w.at(joinedRoom), 0) << "the first never got into a room\n" << w.err;
    }
  }
  // Watch both logs until both scripts end.
  const double deadline = since() + kWait + 30;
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

}  // namespace
