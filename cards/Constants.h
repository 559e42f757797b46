#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Device.h"
#include "engine/Math.h"

namespace zepo {

// Display colours and the game-mode settings. The colours are fixed; the
// settings are per device (the title screen writes them, the table reads
// them) and outlive every screen.
struct Constants {
  static constexpr engine::Color COLOR_RED = engine::Color::rgb8(244, 58, 58, 255);
  static constexpr engine::Color COLOR_GREEN = engine::Color::rgb8(21, 169, 21, 255);
  static constexpr engine::Color COLOR_YELLOW = engine::Color::rgb8(255, 198, 0, 255);
  static constexpr engine::Color COLOR_BLUE = engine::Color::rgb8(59, 85, 244, 255);
  static constexpr engine::Color COLOR_NONE = engine::Color::rgb8(59, 85, 244, 0);
  static constexpr engine::Color COLOR_BLACK_FACE = engine::Color::rgb8(0, 0, 0, 255);

  int NUM_OF_PLAYERS = 4;
  bool PLAY_LOCAL = true;
  bool PLAY_WITH_FRIENDS = false;
  bool CREATE_PVT_ROOM = false;
  bool JOIN_PVT_ROOM = false;
  std::optional<std::string> PRIVATE_ROOM_CODE;
  // The house rules of the next game, as their bits (table/HouseRules.h);
  // 0 is the plain rules. A joiner takes its private room's.
  uint32_t HOUSE_RULES = 0;
  // Set by the table's Try again after a code that found no room: the
  // title opens the code field again with PRIVATE_ROOM_CODE in it.
  bool RETYPE_ROOM_CODE = false;
  std::array<std::string, 4> mNames = defaultNames();

  static std::array<std::string, 4> defaultNames() { return {"Harry", "Kate", "Shirley", "William"}; }
  // The display colour of card colour 0..3 (COLOR_NONE for any other).
  static engine::Color displayColor(int cardColor) {
    switch (cardColor) {
      case 0: return COLOR_RED;
      case 1: return COLOR_GREEN;
      case 2: return COLOR_BLUE;
      case 3: return COLOR_YELLOW;
      default: return COLOR_NONE;
    }
  }

  static Constants& of(engine::Device& d) { return d.context<Constants>(); }
};

}  // namespace zepo
