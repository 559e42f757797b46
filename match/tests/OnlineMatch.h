#pragma once
// Online games on the in-process hub, every member in this process on
// simulated time, for the tests of the online table.
#include <gtest/gtest.h>

#include <memory>

#include "match/GameScene.h"
#include "match/sim/OnlineRoom.h"
#include "online/HubRoomService.h"

namespace zepo {

using sim::HumanPolicy;
using sim::OnlineRoom;

struct OnlineMatch : ::testing::Test {
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(0.05);
  std::unique_ptr<OnlineRoom> room;

  OnlineRoom& make(int seats, HumanPolicy::Kind kind, uint64_t seed) {
    auto h = hub;
    room = std::make_unique<OnlineRoom>(
        seats, [h](engine::Device& d) -> std::unique_ptr<RoomService> { return h->client(d); }, kind, seed);
    return *room;
  }
  OnlineRoom& open(int seats, HumanPolicy::Kind kind = HumanPolicy::Kind::Computer, uint64_t seed = 5) {
    make(seats, kind, seed).seek(0.3 + 6 * hub->latency());
    EXPECT_TRUE(room->stepUntil([&] { return room->everyGameStarted(); }, 5));
    return *room;
  }
  // Steps until every member still at the table has begun a turn.
  bool firstTurnEverywhere(double seconds = 8) {
    return room->stepUntil(
        [&] {
          for (auto& m : room->members())
            if (m->gs() && m->gs()->mCurPlayerIndex == -1) return false;
          return true;
        },
        seconds);
  }
  GameScene& gs(size_t i) { return *(*room)[i].gs(); }
  MultiplayerManager& mm(size_t i) { return *(*room)[i].mm(); }
  int numberOf(size_t i) { return mm(i).localNumber(); }
  size_t masterIndex() {
    for (size_t i = 0; i < room->members().size(); ++i)
      if ((*room)[i].mm() && mm(i).room().isMasterClient()) return i;
    return 0;
  }
  int turnMember(size_t i) {
    Player* p = gs(i).playerAtSeat(gs(i).mCurPlayerIndex);
    return p ? p->mID : -1;
  }
  void leave(size_t i) { gs(i).leaveToTitle(); }
};

}  // namespace zepo
