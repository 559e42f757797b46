// A writer killed at a random moment must leave a readable store that holds
// either the last value it committed or the one it was writing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "data/PreferenceManager.h"
#include "data/tests/TempDir.h"
#include "engine/Device.h"
#include "engine/Random.h"

namespace zepo {
namespace {

// Longer than a page, so the name is stored across several.
constexpr size_t kNameBytes = 3000;

// Child: open the store and assign rising values until killed, reporting
// each one after its assignment returned.
[[noreturn]] void writeUntilKilled(const std::string& dir, int64_t from, int reportFd) {
  engine::Device d;
  d.settings().set("data-dir", dir);
  auto& p = prefs(d);
  for (int64_t v = from;; ++v) {
    p.coins_guest(v);
    p.playerName("name-" + std::to_string(v) + std::string(kNameBytes, 'n'));  // spans pages
    if (write(reportFd, &v, sizeof v) != sizeof v) _exit(3);
  }
}

TEST(CrashSafety, KilledWriterLeavesOldOrNewValue) {
  test::TempDir dir;
  {
    engine::Device d;
    d.settings().set("data-dir", dir.path());
    prefs(d).coins_guest(0);
  }
  engine::Random rng(20261223);
  int64_t committed = 0;  // the value the store must hold at least
  int64_t next = 1;
  int rounds = 0, roundsWithWrites = 0;
  auto nameOf = [](int64_t n) { return "name-" + std::to_string(n) + std::string(kNameBytes, 'n'); };
  std::string prevName = "GUEST";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  for (; rounds < 300 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(fds[0]);
      writeUntilKilled(dir.path(), next, fds[1]);
    }
    close(fds[1]);
    int64_t v = 0, lastReported = -1;
    // Mostly kill while writes are under way (after the first one is
    // reported, however slow the start-up); sometimes at any moment from
    // the start, opening included.
    if (rng.range(0, 5) != 0 && read(fds[0], &v, sizeof v) == sizeof v) lastReported = v;
    std::this_thread::sleep_for(std::chrono::microseconds(rng.range(0, 4000)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended on its own: " << status;
    while (read(fds[0], &v, sizeof v) == sizeof v) lastReported = v;
    close(fds[0]);

    engine::Device check;
    check.settings().set("data-dir", dir.path());
    auto& p = prefs(check);
    ASSERT_FALSE(check.log().contains("damaged")) << "round " << rounds;
    ASSERT_EQ(p.store().getInt("65", 0), 65) << "round " << rounds;
    const int64_t old = lastReported >= 0 ? lastReported : committed;
    const int64_t got = p.coins_guest();
    // Reported values were committed; the one after may or may not have been.
    ASSERT_TRUE(got == old || got == old + 1)
        << "round " << rounds << ": store holds " << got << ", last committed " << old;
    if (lastReported >= 0) ++roundsWithWrites;
    // The name follows its coins in a separate commit: it is the one of the
    // same step or the step before, or what it was before this round, whole.
    const std::string name = p.playerName();
    EXPECT_TRUE(name == nameOf(got) || name == nameOf(got - 1) || name == prevName)
        << name.substr(0, 30) << " size " << name.size();
    prevName = name;
    committed = got;
    next = got + 1;
  }
  EXPECT_GE(rounds, 100);
  // The kills must land while writes are going on, or the test proves little.
  EXPECT_GT(roundsWithWrites, rounds / 2);
  RecordProperty("rounds", rounds);
  RecordProperty("roundsWithWrites", roundsWithWrites);
}

// The first-launch set-up lands whole: a store killed during it has either
// no marker (and is set up again next time) or the marker with every value.
TEST(CrashSafety, KilledFirstLaunchLeavesNoHalfSetUpStore) {
  engine::Random rng(65);
  int withMarker = 0;
  // The kills fall in 0 to 1.5 times the set-up's own length, measured here
  // first, so they land before, during and after it however busy the machine is.
  long setupMicros = 5000;
  for (int round = -1; round < 60; ++round) {
    test::TempDir dir;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      engine::Device d;
      d.settings().set("data-dir", dir.path());
      openPreferences(d);
      const char done = 1;
      (void)!write(ready[1], &done, 1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    if (round < 0) {
      char done = 0;
      ASSERT_EQ(read(ready[0], &done, 1), 1);
      setupMicros = std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - started)
                                             .count());
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(rng.range(0, static_cast<int>(setupMicros * 3 / 2))));
    }
    close(ready[0]);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    PreferenceStore s(dir.file(kPreferenceFile), nullptr);
    if (!s.hasKey("65")) continue;
    if (round >= 0) ++withMarker;
    EXPECT_EQ(s.getString("coins_guest", ""), "10000") << round;
    EXPECT_EQ(s.getString("coins_fb", ""), "10000") << round;
    EXPECT_EQ(s.getString("playerName", ""), "GUEST") << round;
    EXPECT_EQ(s.getString("playerAvatar", ""), "0m") << round;
    EXPECT_EQ(s.getInt("isSoundEnabled", -1), 1) << round;
    EXPECT_EQ(s.getInt("gameType", -1), 1) << round;
    EXPECT_EQ(s.getInt("showTutorial", -1), 1) << round;
    EXPECT_EQ(s.getInt("adsEnabled", -1), 1) << round;
    EXPECT_DOUBLE_EQ(s.getFloat("audioVolume", -1), 0.75) << round;
    EXPECT_DOUBLE_EQ(s.getFloat("sfxVolume", -1), 1.0) << round;
  }
  EXPECT_GT(withMarker, 0);  // some kills came after the set-up
  RecordProperty("withMarker", withMarker);
}

}  // namespace
}  // namespace zepo
