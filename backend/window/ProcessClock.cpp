#include "backend/window/ProcessClock.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace zepo::window {

double secondsSinceProcessStart() {
  // Field 22 of /proc/self/stat: the start in clock ticks since boot. The
  // process name (field 2) may hold spaces, so count from its closing ')'.
  std::ifstream f("/proc/self/stat");
  std::string stat;
  if (!std::getline(f, stat)) return -1;
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  unsigned long long start = 0;
  for (int i = 3; i <= 22 && rest >> field; ++i)
    if (i == 22) start = std::stoull(field);
  const long ticks = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (start == 0 || ticks <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
  const double bootSeconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  return bootSeconds - static_cast<double>(start) / static_cast<double>(ticks);
}

}  // namespace zepo::window
