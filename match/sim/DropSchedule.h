#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace zepo::sim {

// One planned drop of a member's link: member `member`'s link goes down
// `at` seconds into the game, for `seconds`. With `move` it comes back from
// another address, as a phone that left Wi-Fi (the new address is there
// halfway through).
struct LinkDrop {
  int member = 0;
  double at = 0;
  double seconds = 0;
  bool move = false;
};

// Reads "M@T:S" or "M@T:S:move" (member number, game second, seconds down).
// False, with the reason in `error`, for anything else.
bool parseLinkDrop(const std::string& text, LinkDrop& out, std::string& error);

// `count` drops drawn from `seed`: each of a member from 1 to `members`, at
// a second within [0, window), down for 1 to `longest` seconds. One
// member's drops never overlap: a drop that would start while its link is
// still down (or within 15 s of its link coming back) starts after that.
// Sorted by their second.
std::vector<LinkDrop> randomLinkDrops(int count, int members, double window, double longest, uint64_t seed);

}  // namespace zepo::sim
