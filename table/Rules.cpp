/*
 * Walks the ring of seats to find who plays next.
 */
#include "table/Rules.h"

namespace zepo::table {

int nextSeat(const std::vector<bool>& active, int seat, int direction, bool skip) {
  const int n = static_cast<int>(active.size());
  if (n == 0 || seat < 0 || seat >= n) return -1;
  auto step = [&](int s) { return direction == 0 ? (s + 1) % n : (s - 1 + n) % n; };
  auto nextActive = [&](int s) {
    // The n-th step lands on the start again, so a lone active seat gets itself, skip or not.
    for (int i = 0; i < n; ++i) {
      s = step(s);
      if (active[static_cast<size_t>(s)]) return s;
    }
    return -1;
  };
  int next = nextActive(seat);
  if (next >= 0 && skip) next = nextActive(next);
  return next;
}

}  // namespace zepo::table
