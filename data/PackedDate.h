#pragma once
#include <cstdint>
#include <ctime>
#include <string>

namespace zepo {

// The packed 64-bit date form kept in the session keys: bits 62-63 hold the
// kind of the moment (bit 63 alone for local time), bits 0-61 the 100 ns
// ticks since 0001-01-01 00:00 UTC of that moment. A moment before that
// origin wraps into the 62-bit field.
int64_t packLocalMoment(std::time_t moment);

// Local midnight at the start of the day before `now`.
std::time_t yesterdayLocalMidnight(std::time_t now);

// Decimal text of the packed form of yesterday's local midnight: the default
// of "playerLastSession".
std::string lastSessionDefault(std::time_t now);

}  // namespace zepo
