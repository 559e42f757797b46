#pragma once
#include <optional>
#include <string>

namespace zepo::roomd {

// The cores this process may run on: the calling thread's CPU affinity,
// lowered to a cgroup CPU quota if one is set (rounded up); at least 1.
// A container limited to two cores on a large machine gets 2, not the
// machine's count.
unsigned usableCores();

// The CPU quota in cores of the cgroup this process is in, the tightest
// along its path (cgroup v2 `cpu.max`, v1 `cpu.cfs_quota_us` over
// `cpu.cfs_period_us`); none when unlimited or unreadable. `root` is where
// /proc and /sys are found ("/" but in tests).
std::optional<double> cgroupCpuQuota(const std::string& root = "/");

// Threads for `affinity` cores under `quota`.
unsigned coresAllowed(unsigned affinity, std::optional<double> quota);

}  // namespace zepo::roomd
