#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "data/PackedDate.h"

namespace zepo {
namespace {

// Runs with a fixed POSIX time zone (no zone database needed).
struct ZoneGuard {
  std::optional<std::string> old;
  explicit ZoneGuard(const char* tz) {
    if (const char* v = std::getenv("TZ")) old = v;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old)
      setenv("TZ", old->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
};

constexpr int64_t kLocal = INT64_MIN;  // bit 63 alone

TEST(PackedDate, KnownMoments) {
  // 1970-01-01 00:00 UTC is 621355968000000000 ticks after 0001-01-01.
  EXPECT_EQ(packLocalMoment(0), 621355968000000000LL | kLocal);
  // 2024-03-09 00:00 UTC
  EXPECT_EQ(packLocalMoment(1709942400), 638455392000000000LL | kLocal);
  EXPECT_EQ(std::to_string(packLocalMoment(1709942400)), "-8584916644854775808");
  // The origin itself packs to the kind bit alone.
  EXPECT_EQ(packLocalMoment(-62135596800LL), kLocal);
}

TEST(PackedDate, MomentBeforeTheOriginWrapsIntoTheTickField) {
  const int64_t packed = packLocalMoment(-62135596800LL - 1);
  EXPECT_EQ(static_cast<uint64_t>(packed) >> 62, 2u);  // still marked local
  EXPECT_EQ(static_cast<uint64_t>(packed) & ((uint64_t{1} << 62) - 1), (uint64_t{1} << 62) - 10'000'000);
}

TEST(PackedDate, YesterdayAtLocalMidnight) {
  struct Case {
    const char* tz;
    std::time_t now;
    std::time_t expect;
  } cases[] = {
      // 2024-03-10 15:00 UTC
      {"UTC0", 1710082800, 1709942400},
      // Two hours east: local midnight of the 9th is 22:00 UTC on the 8th.
      {"XST-2", 1710082800, 1709942400 - 7200},
      // Five hours west: 2024-03-10 03:00 UTC is still the 9th locally.
      {"YST5", 1710039600, 1709942400 - 86400 + 5 * 3600},
      // Across a month and year end: 2025-01-01 00:30 UTC -> 2024-12-31 00:00.
      {"UTC0", 1735691400, 1735603200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    ZoneGuard z(c.tz);
    EXPECT_EQ(yesterdayLocalMidnight(c.now), c.expect);
    EXPECT_EQ(lastSessionDefault(c.now), std::to_string(packLocalMoment(c.expect)));
  }
}

}  // namespace
}  // namespace zepo
