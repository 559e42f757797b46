#pragma once
#include <vector>

#include "cards/Player.h"
#include "engine/Log.h"

namespace zepo {

// Seats the members: the local player at seat 0 (the member marked local when
// the room service is connected, else the first entry), then the following
// member numbers in turn, wrapping from n to 1. Writes "updateJoinedPlayers: n".
// Numbers that are not 1..n leave seats they cannot fill out (with a debug
// line) instead of seating anyone twice.
PlayerList seatPlayers(const std::vector<RoomMemberPtr>& members, bool connected, engine::DebugLog& log);

}  // namespace zepo
