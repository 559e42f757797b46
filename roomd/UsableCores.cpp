#include "roomd/UsableCores.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace zepo::roomd {

namespace {

// One line of a small kernel file; empty when missing.
std::string firstLine(const std::string& path) {
  std::ifstream f(path);
  std::string line;
  std::getline(f, line);
  return line;
}

std::optional<double> number(const std::string& s) {
  try {
    size_t used = 0;
    const double v = std::stod(s, &used);
    if (used == 0 || !std::isfinite(v)) return std::nullopt;
    return v;
  } catch (...) {
    return std::nullopt;
  }
}

// The quota set on one cgroup directory, in cores.
std::optional<double> quotaIn(const std::string& dir, bool v2) {
  double quota = 0, period = 0;
  if (v2) {
    // "max 100000" or "200000 100000"
    std::istringstream in(firstLine(dir + "/cpu.max"));
    std::string q, p;
    if (!(in >> q >> p) || q == "max") return std::nullopt;
    const auto qv = number(q), pv = number(p);
    if (!qv || !pv) return std::nullopt;
    quota = *qv;
    period = *pv;
  } else {
    const auto qv = number(firstLine(dir + "/cpu.cfs_quota_us"));
    const auto pv = number(firstLine(dir + "/cpu.cfs_period_us"));
    if (!qv || !pv) return std::nullopt;  // -1: no quota
    quota = *qv;
    period = *pv;
  }
  if (quota <= 0 || period <= 0) return std::nullopt;
  return quota / period;
}

struct Mount {
  std::string root, point;
};

// Where the cgroup hierarchy that holds the CPU controller is mounted.
std::optional<Mount> cpuMount(const std::string& root, bool v2) {
  std::ifstream f(root + "proc/self/mountinfo");
  std::string line;
  while (std::getline(f, line)) {
    // id parent dev root point options [optional...] - type source superoptions
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string w; in >> w;) fields.push_back(w);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
    const std::string& type = *(dash + 1);
    if (v2 && type != "cgroup2") continue;
    if (!v2) {
      if (type != "cgroup" || dash + 3 >= fields.end()) continue;
      std::istringstream opts(*(dash + 3));
      bool cpu = false;
      for (std::string o; std::getline(opts, o, ',');) cpu = cpu || o == "cpu";
      if (!cpu) continue;
    }
    return Mount{fields[3], fields[4]};
  }
  return std::nullopt;
}

std::optional<double> tighter(std::optional<double> a, std::optional<double> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

std::optional<double> cgroupCpuQuota(const std::string& rootIn) {
  const std::string root = rootIn.empty() || rootIn.back() == '/' ? rootIn : rootIn + "/";
  std::ifstream f(root + "proc/self/cgroup");
  std::string line;
  std::optional<double> best;
  while (std::getline(f, line)) {
    // "0::/path" (v2) or "4:cpu,cpuacct:/path" (v1)
    const auto a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
    if (b == std::string::npos) continue;
    const std::string controllers = line.substr(a + 1, b - a - 1);
    std::string path = line.substr(b + 1);
    const bool v2 = line.compare(0, a, "0") == 0 && controllers.empty();
    if (!v2) {
      std::istringstream in(controllers);
      bool cpu = false;
      for (std::string c; std::getline(in, c, ',');) cpu = cpu || c == "cpu";
      if (!cpu) continue;
    }
    const auto m = cpuMount(root, v2);
    if (!m) continue;
    // The path is seen from the mount's own root (a container's cgroup namespace).
    if (m->root != "/" && path.compare(0, m->root.size(), m->root) == 0) path = path.substr(m->root.size());
    if (path.find("..") != std::string::npos) continue;
    // Every level up to the mount: a parent's quota holds its children too.
    for (;;) {
      best = tighter(best, quotaIn(root + m->point.substr(m->point[0] == '/' ? 1 : 0) + path, v2));
      if (path.empty() || path == "/") break;
      const auto slash = path.rfind('/');
      path = slash == 0 || slash == std::string::npos ? std::string() : path.substr(0, slash);
    }
  }
  return best;
}

unsigned coresAllowed(unsigned affinity, std::optional<double> quota) {
  unsigned n = std::max(1u, affinity);
  // 1.5 cores of quota: two threads, each used part of the time.
  if (quota && *quota > 0) n = std::min(n, static_cast<unsigned>(std::ceil(*quota - 1e-9)));
  return std::max(1u, n);
}

unsigned usableCores() {
  unsigned affinity = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) affinity = static_cast<unsigned>(CPU_COUNT(&set));
  if (affinity == 0) affinity = std::thread::hardware_concurrency();
  return coresAllowed(affinity, cgroupCpuQuota());
}

}  // namespace zepo::roomd
