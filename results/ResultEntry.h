#pragma once
#include <cstdint>
#include <string>

#include "cards/Player.h"

namespace zepo {

// What the result screen shows of one placing: the player's seat (0 is the
// local player), name and picture.
struct ResultEntry {
  int32_t mSeatID = -1;
  std::string mName;
  std::string mProfileTexture;  // sprite name of the picture
  bool mIsFbProfile = false;    // the picture is a Facebook picture

  static ResultEntry from(const Player& p) { return {p.mSeatID, p.mName, p.mProfileTexture, p.mIsFbProfile}; }
};

}  // namespace zepo
