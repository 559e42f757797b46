/*
 * Turns the room's members into seated players, starting from the local one and walking up the
 * member numbers. Null members are skipped, and an empty room gives an empty list.
 */
#include "cards/Seating.h"

#include <string>

namespace zepo {

PlayerList seatPlayers(const std::vector<RoomMemberPtr>& members, bool connected, engine::DebugLog& log) {
  PlayerList all;
  for (auto& m : members) {
    if (!m) continue;
    auto p = std::make_shared<Player>();
    p->mMember = m;
    p->mID = m->number;
    all.push_back(p);
  }
  log.debug("updateJoinedPlayers: " + std::to_string(members.size()));
  PlayerList seated;
  if (all.empty()) return seated;

  PlayerPtr local = all.front();
  if (connected)
    for (auto& p : all)
      if (p->mMember->isLocal) {
        local = p;
        break;
      }
  local->mSeatID = 0;
  seated.push_back(local);

  const int n = static_cast<int>(all.size());
  int number = local->mID;
  for (int seat = 1; seat < n; ++seat) {
    // With 4 members and the local one numbered 3, the walk tries 4, 1 and 2.
    number = number + 1 > n ? 1 : number + 1;
    PlayerPtr next;
    for (auto& p : all)
      if (p->mID == number && p->mSeatID < 0) {
        next = p;
        break;
      }
    if (!next) {
      log.debug("updateJoinedPlayers: no member " + std::to_string(number));
      continue;
    }
    // Uses the count seated so far, not the loop's seat, so a missing number leaves no gap in the
    // seat ids.
    next->mSeatID = static_cast<int32_t>(seated.size());
    seated.push_back(next);
  }
  return seated;
}

}  // namespace zepo
