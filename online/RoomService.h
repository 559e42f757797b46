#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cards/RoomMember.h"

namespace zepo {

// What the multiplayer component needs of the hosted room service. The
// online issues bring a real implementation; the offline one is never
// connected, so every mode takes its local fall-back.
class RoomService {
 public:
  virtual ~RoomService() = default;
  virtual bool isConnected() const = 0;
  virtual bool isMasterClient() const = 0;
  virtual RoomMemberPtr localMember() const = 0;
  virtual std::vector<RoomMemberPtr> members() const = 0;
  virtual void disconnect() = 0;
};

class OfflineRoomService : public RoomService {
 public:
  bool isConnected() const override { return false; }
  bool isMasterClient() const override { return false; }
  RoomMemberPtr localMember() const override { return nullptr; }
  std::vector<RoomMemberPtr> members() const override { return {}; }
  void disconnect() override {}
};

}  // namespace zepo
