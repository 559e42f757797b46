// How many I/O threads the server starts by default: the cores it may use.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "roomd/RoomServer.h"
#include "roomd/UsableCores.h"

using namespace zepo::roomd;
namespace fs = std::filesystem;

namespace {

// A fake /proc/self and /sys/fs/cgroup under a temporary root.
class CgroupTree {
 public:
  // The process id separates test processes running together, the counter the trees within one
  // process.
  CgroupTree() {
    mRoot = fs::temp_directory_path() / ("zepo-cores-" + std::to_string(::getpid()) + "-" + std::to_string(sCount++));
    fs::create_directories(mRoot / "proc/self");
  }
  // The error_code form does not throw on a failed removal, which in a destructor would end the
  // program.
  ~CgroupTree() {
    std::error_code ec;
    fs::remove_all(mRoot, ec);
  }
  // `rel` must not start with a slash: joining an absolute path would discard mRoot and write to
  // the real file system.
  void write(const std::string& rel, const std::string& text) {
    const fs::path p = mRoot / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
  }
  std::string root() const { return mRoot.string() + "/"; }

 private:
  static inline int sCount = 0;
  fs::path mRoot;
};

constexpr const char* kV2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";
// Under v1 the controllers have separate mounts, and cpu shares its one with cpuacct, so the
// directory name contains a comma. The memory line is there to be passed over.
constexpr const char* kV1Mount =
    "31 23 0:27 / /sys/fs/cgroup/cpu,cpuacct rw,nosuid - cgroup cgroup rw,cpu,cpuacct\n"
    "32 23 0:28 / /sys/fs/cgroup/memory rw,nosuid - cgroup cgroup rw,memory\n";

// `files` holds paths relative to the fake root with their contents; `quota` is in cores, empty
// when no limit is expected.
struct QuotaCase {
  const char* name;
  const char* mountinfo;
  const char* cgroup;
  std::vector<std::pair<const char*, const char*>> files;
  std::optional<double> quota;
};

TEST(UsableCores, QuotaIsReadFromTheProcessCgroupAndItsParents) {
  // A quota is the allowed time divided by the period: 150000 / 100000 is 1.5 cores. With several
  // levels the smallest wins: 300000 / 100000 = 3 above 50000 / 50000 = 1 gives 1. In the
  // container row, taking the mount's root /kube/pod1 off the cgroup path leaves nothing, so
  // cpu.max lies directly in the mount.
  const std::vector<QuotaCase> cases = {
      {"v2 unlimited", kV2Mount, "0::/app", {{"sys/fs/cgroup/app/cpu.max", "max 100000"}}, std::nullopt},
      {"v2 one and a half cores", kV2Mount, "0::/app", {{"sys/fs/cgroup/app/cpu.max", "150000 100000"}}, 1.5},
      {"v2 parent limits an unlimited child",
       kV2Mount,
       "0::/a/b",
       {{"sys/fs/cgroup/a/cpu.max", "200000 100000"}, {"sys/fs/cgroup/a/b/cpu.max", "max 100000"}},
       2.0},
      {"v2 the tightest level counts",
       kV2Mount,
       "0::/a/b",
       {{"sys/fs/cgroup/a/cpu.max", "300000 100000"}, {"sys/fs/cgroup/a/b/cpu.max", "50000 50000"}},
       1.0},
      {"v1 no quota",
       kV1Mount,
       "5:memory:/x\n4:cpu,cpuacct:/x",
       {{"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "-1"},
        {"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000"}},
       std::nullopt},
      {"v1 two cores",
       kV1Mount,
       "5:memory:/x\n4:cpu,cpuacct:/x",
       {{"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "200000"},
        {"sys/fs/cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000"}},
       2.0},
      // In a container the cgroup's path starts with the mount's own root.
      {"v2 seen from a container",
       "30 23 0:26 /kube/pod1 /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
       "0::/kube/pod1",
       {{"sys/fs/cgroup/cpu.max", "400000 100000"}},
       4.0},
      {"no cgroup file system mounted", "", "0::/app", {{"sys/fs/cgroup/app/cpu.max", "100000 100000"}}, std::nullopt},
      {"garbage in the file", kV2Mount, "0::/app", {{"sys/fs/cgroup/app/cpu.max", "lots often"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CgroupTree t;
    t.write("proc/self/mountinfo", c.mountinfo);
    t.write("proc/self/cgroup", c.cgroup);
    for (auto& [path, text] : c.files) t.write(path, text);
    const auto q = cgroupCpuQuota(t.root());
    // Stops here if only one of the two has a value, so the comparison below never reads an empty
    // optional.
    ASSERT_EQ(q.has_value(), c.quota.has_value());
    if (q) {
      EXPECT_DOUBLE_EQ(*q, *c.quota);
    }
  }
}

TEST(UsableCores, QuotaRoundsUpAndNeverExceedsTheAffinity) {
  struct Case {
    unsigned affinity;
    std::optional<double> quota;
    unsigned threads;
  };
  // A part of a core counts as a whole one, 1.5 giving 2 threads and 0.2 giving 1. A quota of 4
  // cannot lift an affinity of 2, and an affinity of 0 still gives one thread.
  for (const Case& c : std::vector<Case>{
           {8, std::nullopt, 8}, {8, 1.5, 2}, {8, 2.0, 2}, {8, 0.2, 1}, {2, 4.0, 2}, {0, std::nullopt, 1}}) {
    SCOPED_TRACE(std::to_string(c.affinity) + " cores, quota " + (c.quota ? std::to_string(*c.quota) : "none"));
    EXPECT_EQ(coresAllowed(c.affinity, c.quota), c.threads);
  }
}

TEST(UsableCores, ServerDefaultFollowsTheAffinity) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // With two cores or fewer, narrowing to two would change nothing and the test would prove
  // nothing.
  if (CPU_COUNT(&all) < 3) GTEST_SKIP() << "needs three cores to narrow the affinity to two";
  // On a thread of its own narrowed to two cores, so the test process keeps its own.
  unsigned cores = 0, threads = 0;
  std::thread t([&] {
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the first two cores of the allowed set, not simply 0 and 1, which may be outside it:
    // from 2, 5 and 7 it picks 2 and 5.
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &two);
        ++n;
      }
    // Leaves both results at 0, so the checks after the join fail.
    if (sched_setaffinity(0, sizeof two, &two) != 0) return;
    cores = usableCores();
    ServerOptions o;
    o.port = 0;
    // 0 asks for the default; the count is read without starting the server.
    o.threads = 0;
    RoomServer s(o);
    threads = s.threads();
  });
  t.join();
  // The quota of the machine running the test applies as well: under a limit of one core the
  // expected count is 1, not 2.
  const unsigned expected = coresAllowed(2, cgroupCpuQuota());
  EXPECT_EQ(cores, expected);
  EXPECT_EQ(threads, expected);
}

}  // namespace
