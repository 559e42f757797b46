// End to end over the network: zepo-roomd and two headless zepo processes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RoomdProcess.h"

namespace fs = std::filesystem;

namespace {

using zepo::test::Roomd;
using zepo::test::runHeadlessZepo;
using zepo::test::slurp;
using zepo::test::twoSeatOnlineScript;
using zepo::test::waitForText;

}  // namespace

TEST(OnlineE2e, TwoHeadlessZeposMeetAtATwoSeatTableOnZepoRoomd) {
  // The process id keeps runs side by side out of each other's files, and remove_all clears what
  // an earlier process with the same id may have left.
  const fs::path dir = fs::path(::testing::TempDir()) / ("zepo_online_e2e_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Roomd roomd(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(roomd.port, 0) << slurp(dir / "roomd.err");

  struct Run {
    std::string name;
    int rc = -1;
    std::string err;
  };
  // Sized once, before any thread starts: each thread writes rc through a reference to its
  // element, which growing the vector could leave dangling. rc is read only after the joins.
  std::vector<Run> runs(2);
  runs[0].name = "a";
  runs[1].name = "b";
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < runs.size(); ++i) {
    Run& r = runs[i];
    const fs::path d = dir / r.name;
    fs::create_directories(d);
    // The first waits long enough for the second to come and join its room.
    std::ofstream(d / "script.txt") << twoSeatOnlineScript(d / "tree.json", i == 0 ? 10 : 5);
    // runHeadlessZepo returns only with an exit code, so each run gets its own thread. d and i are
    // copied because they end with the loop pass; r and roomd outlive the joins.
    threads.emplace_back(
        [&r, d, i, &roomd] { r.rc = runHeadlessZepo(ZEPO_BIN, d, static_cast<int>(i) + 1, roomd.port); });
    // The second starts once the first has made its room, however slow the machine.
    if (i == 0) {
      // Not an ASSERT: returning here would destroy a thread that is still joinable, which ends
      // the whole test program.
      EXPECT_TRUE(waitForText(d / "err.txt", "JoinedRoom...")) << "the first never got into a room\n"
                                                               << slurp(d / "err.txt");
    }
  }
  for (auto& t : threads) t.join();
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  int masters = 0;
  for (auto& r : runs) {
    SCOPED_TRACE(r.name);
    r.err = slurp(dir / r.name / "err.txt");
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("room server: 127.0.0.1:" + std::to_string(roomd.port)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("JoinedRoom..."), std::string::npos) << r.err;
    // The master's start message reached both, with both seats taken.
    EXPECT_NE(r.err.find("onWaitTimeOver: 2 members"), std::string::npos) << r.err;
    // A check for absence passes for any text the log never holds, so this string must change
    // together with the message it looks for.
    EXPECT_EQ(r.err.find("play loacl"), std::string::npos) << "no fall-back to a local game\n" << r.err;
    // Adds 1 for a log that holds the line and 0 otherwise, so two logs give 0, 1 or 2, and only 1
    // passes below.
    masters += r.err.find("member joined: 2") != std::string::npos;
    const auto tree = nlohmann::json::parse(slurp(dir / r.name / "tree.json"));
    EXPECT_EQ(tree.at("screen"), "GameScene_2P");
  }
  EXPECT_EQ(masters, 1) << "one made the room and saw the other join";
  EXPECT_GE(took, 9.5) << "connected headless runs keep to the wall clock (the first waits 10 s online)";
  EXPECT_EQ(roomd.stop(), 0) << "SIGTERM ends zepo-roomd cleanly\n" << slurp(dir / "roomd.err");
  fs::remove_all(dir);
}
