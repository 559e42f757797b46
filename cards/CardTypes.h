#pragma once
#include <cstdint>

namespace zepo {

// These numbers travel in messages between room members: never renumber.
enum CARD_COLORS : int32_t {
  COLOR_RED = 0,
  COLOR_GREEN = 1,
  COLOR_BLUE = 2,
  COLOR_YELLOW = 3,
  COLOR_BLACK = 4,
  COLOR_NONE = 5,
};

enum class ACTION_CARDS : int32_t {
  None = 0,
  PluseTwo = 1,
  PlusFour = 2,
  Reverse = 3,
  Skip = 4,
  Wild = 5,
};

// The printed numbers. A card's RANK goes on past them: 10 skip, 11 reverse,
// 12 +2, 13 +4, 14 wild.
enum RANKS : int32_t { Zero, One, Two, Three, Four, Five, Six, Seven, Eight, Nine };

inline constexpr int32_t RANK_SKIP = 10;
inline constexpr int32_t RANK_REVERSE = 11;
inline constexpr int32_t RANK_PLUS_TWO = 12;
inline constexpr int32_t RANK_PLUS_FOUR = 13;
inline constexpr int32_t RANK_WILD = 14;

}  // namespace zepo
