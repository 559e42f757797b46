// End to end on a cluster: one Redis, two zepo-roomd nodes, and pairs of
// headless zepos, each pair's first on one node and its second on the
// other (sent over by a redirect), met at a two-seat table. The first quits
// while the second plays on; the second must still run its script to the
// end. Run many times at once beside a CPU hog, as games get played on a
// busy machine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include <sys/socket.h>
#include <netinet/in.h>

#include "RoomdProcess.h"

namespace fs = std::filesystem;

namespace {

using zepo::test::Roomd;
using zepo::test::twoSeatOnlineScript;
using zepo::test::slurp;

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

uint16_t freePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

// A process with its output in files; killed at the end if still running.
struct Proc {
  pid_t pid = -1;
  int rc = -1;
  bool start(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int r = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0) pid = -1;
    return r == 0;
  }
  // Ended (rc set) or not yet.
  bool ended() {
    if (pid <= 0) return true;
    int st = 0;
    if (waitpid(pid, &st, WNOHANG) != pid) return false;
    rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    pid = -1;
    return true;
  }
  void kill() {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Proc() { kill(); }
};


bool waitFor(const std::function<bool()>& done, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string tail(const std::string& text, size_t lines) {
  size_t at = text.size();
  for (size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// Every thread's stack of a running process, when gdb is there to take
// them: what a hung game waits on, for the failure message.
std::string stacks(pid_t pid, const fs::path& dir) {
  if (pid <= 0 || !onPath("gdb")) return "(no stacks: gdb is not installed)";
  const fs::path out = dir / ("stacks-" + std::to_string(pid) + ".txt");
  const std::string cmd = "gdb -q -batch -p " + std::to_string(pid) + " -ex 'thread apply all bt 25' >" + out.string() +
                          " 2>&1";
  if (std::system(cmd.c_str()) != 0) return "(gdb failed)\n" + slurp(out);
  return slurp(out);
}

}  // namespace

TEST(ClusterE2e, TheSecondOfATwoNodeGamePlaysOnWhenTheFirstQuitsUnderLoad) {
  if (!onPath("redis-server")) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps installs it)";
  const fs::path dir = fs::path(::testing::TempDir()) / ("zepo_cluster_e2e_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  Proc redis;
  uint16_t redisPort = 0;
  for (int attempt = 0; attempt < 5 && redisPort == 0; ++attempt) {
    const uint16_t p = freePort();
    ASSERT_TRUE(redis.start({"redis-server", "--port", std::to_string(p), "--bind", "127.0.0.1", "--save", "",
                             "--appendonly", "no", "--dir", dir.string()},
                            dir / "redis.out", dir / "redis.err"));
    if (waitFor([&] { return slurp(dir / "redis.out").find("Ready to accept") != std::string::npos || redis.ended(); }, 10) &&
        !redis.ended())
      redisPort = p;
  }
  ASSERT_NE(redisPort, 0) << slurp(dir / "redis.out");
  const std::vector<std::string> cluster{"--redis", "127.0.0.1:" + std::to_string(redisPort)};
  Roomd n1(dir, ZEPO_ROOMD_BIN, cluster, "node1"), n2(dir, ZEPO_ROOMD_BIN, cluster, "node2");
  ASSERT_GT(n1.port, 0) << slurp(dir / "node1.err");
  ASSERT_GT(n2.port, 0) << slurp(dir / "node2.err");

  // The load: busy threads beside the games for as long as they run.
  std::atomic<bool> done{false};
  std::vector<std::thread> hog;
  for (int i = 0; i < 4; ++i)
    hog.emplace_back([&] {
      volatile unsigned long x = 0;
      while (!done.load(std::memory_order_relaxed)) x = x + 1;
    });

  constexpr int kPairs = 6;
  constexpr double kSecondWaits = 5;  // at the table, after the first has quit
  struct Pair {
    fs::path a, b;
    Proc pa, pb;
    std::chrono::steady_clock::time_point bStarted;
  };
  std::vector<Pair> pairs(kPairs);
  auto zepo = [&](const fs::path& d, int seed, uint16_t port, double wait) {
    fs::create_directories(d);
    std::ofstream(d / "script.txt") << twoSeatOnlineScript(d / "tree.json", wait);
    return std::vector<std::string>{ZEPO_BIN, "--headless", "--log", "--seed", std::to_string(seed), "--data-dir",
                                    (d / "data").string(), "--server", "127.0.0.1:" + std::to_string(port), "--script",
                                    (d / "script.txt").string()};
  };
  // One pair after the other meets (so pairs do not mix), and the games overlap.
  for (int i = 0; i < kPairs; ++i) {
    Pair& p = pairs[static_cast<size_t>(i)];
    p.a = dir / ("p" + std::to_string(i)) / "a";
    p.b = dir / ("p" + std::to_string(i)) / "b";
    // The first quits at a different moment of the game in each pair, late
    // enough for the second to have come (its start takes seconds when loaded).
    const double firstWaits = 5 + 0.4 * i;
    ASSERT_TRUE(p.pa.start(zepo(p.a, 2 * i + 1, n1.port, firstWaits), p.a / "out.txt", p.a / "err.txt"));
    ASSERT_TRUE(waitFor([&] { return slurp(p.a / "err.txt").find("JoinedRoom...") != std::string::npos; }, 30))
        << slurp(p.a / "err.txt");
    ASSERT_TRUE(p.pb.start(zepo(p.b, 2 * i + 2, n2.port, firstWaits + kSecondWaits), p.b / "out.txt", p.b / "err.txt"));
    p.bStarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(waitFor([&] { return slurp(p.b / "err.txt").find("JoinedRoom...") != std::string::npos; }, 30))
        << slurp(p.b / "err.txt");
  }

  // Each second ends its script well within its length plus a margin for the load.
  int met = 0;
  for (auto& p : pairs) {
    SCOPED_TRACE(p.b.parent_path().filename().string());
    const auto deadline = p.bStarted + std::chrono::seconds(40);
    const bool ended = waitFor([&] { return p.pb.ended(); }, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
    const std::string err = slurp(p.b / "err.txt");
    EXPECT_TRUE(ended) << "the second hangs; its last lines:\n"
                       << tail(err, 15) << "\nits threads:\n"
                       << (ended ? "" : stacks(p.pb.pid, dir));
    if (!ended) p.pb.kill();
    EXPECT_TRUE(waitFor([&] { return p.pa.ended(); }, 20)) << "the first hangs";
    EXPECT_EQ(p.pa.rc, 0) << slurp(p.a / "err.txt");
    if (!ended) continue;
    EXPECT_EQ(p.pb.rc, 0) << tail(err, 15);
    EXPECT_TRUE(fs::exists(p.b / "tree.json")) << "the second never reached its last line:\n" << tail(err, 15);
    met += err.find("onWaitTimeOver: 2 members") != std::string::npos && err.find("member left: 1") != std::string::npos;
  }
  done = true;
  for (auto& t : hog) t.join();
  // Most pairs met and saw the first leave: the scenario ran, not only local games.
  EXPECT_GE(met, kPairs / 2) << "pairs that met and parted: " << met;
  EXPECT_EQ(n1.stop(), 0) << slurp(dir / "node1.err");
  EXPECT_EQ(n2.stop(), 0) << slurp(dir / "node2.err");
  if (!HasFailure()) fs::remove_all(dir);
}
