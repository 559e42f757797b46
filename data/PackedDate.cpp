#include "data/PackedDate.h"

namespace zepo {

namespace {
constexpr int64_t kTicksPerSecond = 10'000'000;
// Ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;
constexpr uint64_t kTicksField = (uint64_t{1} << 62) - 1;
constexpr uint64_t kLocalKind = uint64_t{1} << 63;
}  // namespace

int64_t packLocalMoment(std::time_t moment) {
  int64_t ticks = static_cast<int64_t>(moment) * kTicksPerSecond + kUnixEpochTicks;
  // Two's complement keeps the low 62 bits of a negative count: the wrap.
  uint64_t bits = static_cast<uint64_t>(ticks) & kTicksField;
  return static_cast<int64_t>(bits | kLocalKind);
}

std::time_t yesterdayLocalMidnight(std::time_t now) {
  std::tm t{};
  localtime_r(&now, &t);
  t.tm_mday -= 1;
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  // Let the library decide whether summer time applies on that day.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

std::string lastSessionDefault(std::time_t now) { return std::to_string(packLocalMoment(yesterdayLocalMidnight(now))); }

}  // namespace zepo
