#pragma once
// The values that travel through a room: property tables, member records and
// message arguments. Shared by the room semantics, the in-process hub and the
// wire codec, so nothing here knows sockets or clocks.
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace zepo::room {

// A custom property value (room or member). `int` is 32 bits here.
using PropValue = std::variant<bool, int, std::string>;
using Properties = std::map<std::string, PropValue>;

// A member as the room knows it; carried in events and as a message argument.
struct MemberRecord {
  int32_t number = 0;
  std::string nickname;
  Properties properties;
  bool operator==(const MemberRecord&) const = default;
};

// One argument of a named message.
using Arg = std::variant<int32_t, std::vector<int32_t>, std::string, MemberRecord>;
using Args = std::vector<Arg>;

// Who receives a message.
enum class Target : uint8_t {
  All,             // every member, the sender included
  Others,          // every member but the sender
  Master,          // the master alone
  OthersBuffered,  // every other member, and every member who joins later
  Member,          // one member, by number
};

}  // namespace zepo::room
