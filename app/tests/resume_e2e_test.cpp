// End to end: two headless zepos over zepo-roomd, one of them through a TCP
// relay that cuts its link for 3 s in the middle of the game. Nobody
// leaves, the game goes on, and both tables show the same at every turn.
#include <gtest/gtest.h>

#include <regex>

#include "RoomdProcess.h"
#include "match/sim/LinkRelay.h"

namespace fs = std::filesystem;

namespace {

using zepo::test::count;
using zepo::test::digests;
using zepo::test::Roomd;
using zepo::test::runHeadlessZepo;
using zepo::test::slurp;
using zepo::test::twoSeatOnlineScript;
using zepo::test::waitForText;

}  // namespace

TEST(ResumeE2e, ALinkCutForThreeSecondsMidGameResumesAndBothTablesStayAlike) {
  const fs::path dir = fs::path(::testing::TempDir()) / ("zepo_resume_e2e_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  Roomd roomd(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(roomd.port, 0) << slurp(dir / "roomd.err");
  zepo::sim::LinkRelay relay("127.0.0.1", static_cast<uint16_t>(roomd.port));
  ASSERT_GT(relay.port(), 0);

  struct Run {
    std::string name;
    int port = 0;
    int rc = -1;
  };
  // b reaches the server through the relay.
  std::vector<Run> runs{{"a", roomd.port}, {"b", relay.port()}};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i) {
    Run& r = runs[i];
    const fs::path d = dir / r.name;
    fs::create_directories(d);
    // Turns that run out take 15 s each: long enough for a few after the cut.
    std::ofstream(d / "script.txt") << twoSeatOnlineScript(d / "tree.json", i == 0 ? 65 : 60);
    threads.emplace_back([&r, d, i] { r.rc = runHeadlessZepo(ZEPO_BIN, d, static_cast<int>(i) + 1, r.port); });
    if (i == 0) {
      EXPECT_TRUE(waitForText(d / "err.txt", "JoinedRoom...")) << "the first never got into a room\n"
                                                               << slurp(d / "err.txt");
    }
  }
  // Mid-game: a few seconds into the first turn on b.
  EXPECT_TRUE(waitForText(dir / "b" / "err.txt", "digest: ")) << slurp(dir / "b" / "err.txt");
  std::this_thread::sleep_for(std::chrono::seconds(4));
  const size_t turnsBeforeCut = digests(slurp(dir / "a" / "err.txt")).size();
  relay.cut(3.0);
  for (auto& t : threads) t.join();

  const std::string a = slurp(dir / "a" / "err.txt"), b = slurp(dir / "b" / "err.txt");
  EXPECT_EQ(runs[0].rc, 0) << a;
  EXPECT_EQ(runs[1].rc, 0) << b;
  // The link came back through the relay: a second connection, and no departure.
  EXPECT_GE(relay.connections(), 2);
  EXPECT_NE(b.find("our link dropped; resuming"), std::string::npos) << b;
  EXPECT_NE(b.find("our link is back"), std::string::npos) << b;
  EXPECT_EQ(count(b, "our link dropped"), 1u) << b;
  for (const std::string* log : {&a, &b}) {
    EXPECT_EQ(log->find("connection lost"), std::string::npos) << *log;
    EXPECT_EQ(log->find("play loacl"), std::string::npos) << *log;
  }
  // b's script ends first, and only then does a see it go.
  EXPECT_EQ(b.find("member left"), std::string::npos) << b;
  EXPECT_GT(a.find("member left"), a.rfind("digest: ")) << a;
  EXPECT_NE(a.find(" is away"), std::string::npos) << a;
  EXPECT_NE(a.find(" is back"), std::string::npos) << a;
  // The game went on past the cut, and both tables showed the same turns.
  const auto da = digests(a), db = digests(b);
  EXPECT_GE(std::min(da.size(), db.size()), turnsBeforeCut + 2) << "turns before the cut: " << turnsBeforeCut;
  EXPECT_LE(std::max(da.size(), db.size()) - std::min(da.size(), db.size()), 1u);
  for (size_t i = 0; i < std::min(da.size(), db.size()); ++i) EXPECT_EQ(da[i], db[i]) << "turn " << i;
  EXPECT_EQ(roomd.stop(), 0) << slurp(dir / "roomd.err");
  if (!::testing::Test::HasFailure()) fs::remove_all(dir);
}
