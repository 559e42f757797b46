#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>

namespace zepo {

using PropertyValue = std::variant<bool, int, std::string>;

// One member of a room: supplied by the room service online, made on the
// device for every seat of a local game.
struct RoomMember {
  int number = 0;  // 1 for the room's creator, rising by one per member who joins
  bool isLocal = false;
  bool isMaster = false;
  // Made on the device, not part of any room: setting its properties only
  // changes this record.
  bool detached = true;
  // Its link dropped and the room holds its seat while it tries to come back.
  bool away = false;
  std::string nickname;
  std::map<std::string, PropertyValue> customProperties;

  // A detached record (not local) with a given number and nickname.
  static std::shared_ptr<RoomMember> makeDetached(int number, std::string nickname) {
    auto m = std::make_shared<RoomMember>();
    m->number = number;
    m->nickname = std::move(nickname);
    return m;
  }
  // A detached record for a computer-played seat of a local game.
  static std::shared_ptr<RoomMember> computerSeat(int number) {
    auto m = makeDetached(number, "xyz");
    m->customProperties["isRealPlayer"] = false;
    return m;
  }
};

using RoomMemberPtr = std::shared_ptr<RoomMember>;

}  // namespace zepo
