#include "online/RoomNames.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

namespace zepo {

std::string makeRoomCode(double secondsOfMinute, int players) {
  const double t = std::fmod(std::max(0.0, secondsOfMinute), 60.0);
  // Whole hundredths; the small lift keeps 3.05 (stored as 3.04999...) at 05.
  const long long centis = static_cast<long long>(std::floor(t * 100 + 1e-6));
  char buf[16];
  // The % 60 catches the lift carrying a time just under 60 up to 6000 hundredths: that prints
  // 0000, not 6000. Twelve players print as 2.
  std::snprintf(buf, sizeof buf, "%02lld%02lld%d", (centis / 100) % 60, centis % 100, players % 10);
  return buf;
}

double localSecondsOfMinute() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t tt = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&tt, &local);
  const double frac = duration<double>(now.time_since_epoch()).count() - static_cast<double>(tt);
  // Should to_time_t round up, the fraction would be negative; the clamp makes it 0.
  return local.tm_sec + std::clamp(frac, 0.0, 0.999);
}

std::string makeRandomRoomName(float lastFrameSeconds) {
  char num[32];
#if defined(__EMSCRIPTEN__)
  // The browser build's C++ library has no to_chars for floats.
  const int n = std::snprintf(num, sizeof num, "%.9g", static_cast<double>(lastFrameSeconds));
  struct { char* ptr; } r{num + std::clamp(n, 0, static_cast<int>(sizeof num) - 1)};
#else
  auto r = std::to_chars(num, num + sizeof num, lastFrameSeconds);
#endif
  // Not from the game's generator: the deck's order must not depend on a name.
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "-%08llx", static_cast<unsigned long long>(gen() & 0xffffffffULL));
  return "KVRoom" + std::string(num, r.ptr) + suffix;
}

}  // namespace zepo
