/*
 * Turns room requests and events into msgpack frames for the wire. A frame is one array: head
 * writes its length and opcode, then the fields follow by position, without names. The public
 * functions choose a branch by the type the variant holds, pack through the small helpers into a
 * local StringBuffer, and hand its string out with take as the last step. The packer does not
 * compare a declared count with what is written after it, so a count, its writes and the decoder
 * have to change together.
 */
#include <msgpack.hpp>

#include "online/net/Wire.h"

namespace zepo::net::wire {
namespace {

// Packs straight into the string handed back. Frames are small: msgpack's
// own buffer starts at 8 KiB, which cost more than the packing (a relayed
// message is encoded once per send on the rooms' thread).
struct StringBuffer {
  // The frame so far. The packer hands write one piece at a time, header bytes and then bodies,
  // and appending keeps them in wire order.
  std::string bytes;
  void write(const char* p, size_t n) { bytes.append(p, n); }
};
using Packer = msgpack::packer<StringBuffer>;

// msgpack writes a string in two calls, a length header and then the raw bytes. Both must be given
// the same size, or the reader would take the following bytes for part of the string or the other
// way round. The length is counted in bytes, not characters, and has to fit 32 bits.
void packStr(Packer& p, std::string_view s) {
  p.pack_str(static_cast<uint32_t>(s.size()));
  p.pack_str_body(s.data(), static_cast<uint32_t>(s.size()));
}

// A map of name to value. Values carry no tag of their own: the msgpack type (boolean, string or
// integer) tells the reader which alternative was held. An empty set is still written, as a map of
// zero entries, so the field keeps its place in the frame.
void packProps(Packer& p, const room::Properties& props) {
  p.pack_map(static_cast<uint32_t>(props.size()));
  for (auto& [k, v] : props) {
    packStr(p, k);
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, bool>) {
            x ? p.pack_true() : p.pack_false();
          } else if constexpr (std::is_same_v<T, std::string>) {
            packStr(p, x);
          } else {
            p.pack_int32(x);
          }
        },
        v);
  }
}

// Unlike the frame around it, a member is a map with named keys. The 3 counts key and value pairs,
// so a fourth property of the record needs it raised to 4. As an argument, the map is also what
// sets a member apart from a list of integers.
void packMember(Packer& p, const room::MemberRecord& m) {
  p.pack_map(3);
  packStr(p, "number");
  p.pack_int32(m.number);
  packStr(p, "nickname");
  packStr(p, m.nickname);
  packStr(p, "properties");
  packProps(p, m.properties);
}

// The four kinds of argument land on four different msgpack types: integer, array, string and map.
// That is why no tag is written, and why a new kind that shares one of these types could not be
// told apart by type alone.
void packArgs(Packer& p, const room::Args& args) {
  p.pack_array(static_cast<uint32_t>(args.size()));
  for (auto& a : args) {
    std::visit(
        [&](auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, int32_t>) {
            p.pack_int32(x);
          } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
            p.pack_array(static_cast<uint32_t>(x.size()));
            for (int32_t i : x) p.pack_int32(i);
          } else if constexpr (std::is_same_v<T, std::string>) {
            packStr(p, x);
          } else {
            packMember(p, x);
          }
        },
        a);
  }
}

// Three states in one field: nil means the flag was not given, which is different from false.
// SetRoomFlags with open false and visible unset ends in the bytes c2 c0.
void packOptBool(Packer& p, const std::optional<bool>& b) {
  if (!b) p.pack_nil();
  else if (*b) p.pack_true();
  else p.pack_false();
}

void packBool(Packer& p, bool b) { b ? p.pack_true() : p.pack_false(); }

// The seven fields of a room being made (createRoom, and the tail of joinRandomOrCreate).
void packCreate(Packer& p, const room::CreateRoom& x) {
  packStr(p, x.name);
  p.pack_int32(x.options.maxPlayers);
  packBool(p, x.options.cleanupBuffered);
  packBool(p, x.options.open);
  packBool(p, x.options.visible);
  packProps(p, x.options.properties);
  p.pack_array(static_cast<uint32_t>(x.options.lobbyKeys.size()));
  for (auto& k : x.options.lobbyKeys) packStr(p, k);
}

// Opens the frame. Callers give the number of fields without the opcode, and the 1 added here
// accounts for it: Ack has one field, so its array header is 92, an array of two. Lists and maps
// count as one field whatever they hold.
void head(Packer& p, Op op, uint32_t fields) {
  p.pack_array(fields + 1);
  p.pack_uint8(static_cast<uint8_t>(op));
}

// Moves the string out instead of copying it. Call it only when packing is done, since the packer
// writes into this same buffer by reference.
std::string take(StringBuffer& b) { return std::move(b.bytes); }

}  // namespace

// The protocol goes on the wire only in Connect and Resume, the two requests that open with it;
// the others ignore the argument.
std::string encodeRequest(const room::Request& r, int32_t protocol) {
  StringBuffer buf;
  Packer p(buf);
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, room::Connect>) {
          head(p, Op::Connect, 3);
          p.pack_int32(protocol);
          packStr(p, x.version);
          packStr(p, x.nickname);
        } else if constexpr (std::is_same_v<T, room::JoinRandom>) {
          // One request type, two frames. Without orCreate it is the two fields below; with it the
          // opcode changes and the count is 9, those two plus the seven from packCreate.
          head(p, x.orCreate ? Op::JoinRandomOrCreate : Op::JoinRandom, x.orCreate ? 9 : 2);
          packProps(p, x.expected);
          p.pack_int32(x.expectedMaxPlayers);
          if (x.orCreate) packCreate(p, *x.orCreate);
        } else if constexpr (std::is_same_v<T, room::CreateRoom>) {
          head(p, Op::CreateRoom, 7);
          packCreate(p, x);
        } else if constexpr (std::is_same_v<T, room::JoinRoom>) {
          head(p, Op::JoinRoom, 1);
          packStr(p, x.name);
        } else if constexpr (std::is_same_v<T, room::SetRoomFlags>) {
          head(p, Op::SetRoomFlags, 2);
          packOptBool(p, x.open);
          packOptBool(p, x.visible);
        } else if constexpr (std::is_same_v<T, room::SetMemberProperties>) {
          head(p, Op::SetMemberProperties, 1);
          packProps(p, x.properties);
        } else if constexpr (std::is_same_v<T, room::SendMessage>) {
          head(p, Op::Send, 4);
          packStr(p, x.name);
          packArgs(p, x.args);
          p.pack_uint8(static_cast<uint8_t>(x.target));
          // Written whatever the target is, so the frame keeps its four fields; a message to
          // Target::Master carries it too.
          p.pack_int32(x.member);
        } else if constexpr (std::is_same_v<T, room::LeaveRoom>) {
          head(p, Op::LeaveRoom, 0);
        } else if constexpr (std::is_same_v<T, room::SetSeatHold>) {
          head(p, Op::SetSeatHold, 1);
          p.pack_double(x.seconds);
        } else if constexpr (std::is_same_v<T, room::Disconnect>) {
          head(p, Op::Disconnect, 0);
        } else if constexpr (std::is_same_v<T, room::EnableResume>) {
          head(p, Op::EnableResume, 0);
        } else if constexpr (std::is_same_v<T, room::Resume>) {
          head(p, Op::Resume, 5);
          // Protocol and version come first, as in Connect. The wire order is not the order of the
          // struct's members, so do not line the two up.
          p.pack_int32(protocol);
          packStr(p, x.version);
          packStr(p, x.room);
          packStr(p, x.token);
          p.pack_int64(x.received);
        } else if constexpr (std::is_same_v<T, room::Ack>) {
          head(p, Op::Ack, 1);
          p.pack_int64(x.received);
        } else {
          // The condition depends on T, so it fails only when a request type reaches this branch.
          // A new alternative in room::Request without a frame therefore stops the build.
          static_assert(sizeof(T) == 0, "every request has its frame");
        }
      },
      r);
  return take(buf);
}

std::string encodeMessage(int32_t sender, const room::MessagePayload& payload) {
  StringBuffer buf;
  // Room for a small message up front, so the appends below need not grow the string step by step.
  // A longer message still grows it as usual.
  buf.bytes.reserve(64);
  Packer p(buf);
  head(p, Op::Message, 3);
  p.pack_int32(sender);
  packStr(p, payload.name);
  packArgs(p, payload.args);
  return take(buf);
}

std::string encodeEvent(const room::Event& e) {
  if (auto* m = std::get_if<room::MessageReceived>(&e)) {
    static const room::MessagePayload kEmpty;
    // An event without a payload is sent as a default-constructed one, so the frame still has its
    // three fields and the null pointer is not followed.
    return encodeMessage(m->sender, m->payload ? *m->payload : kEmpty);
  }
  StringBuffer buf;
  Packer p(buf);
  // The visitor is compiled for MessageReceived as well, though that event has already returned
  // above. A closing static_assert like the one in encodeRequest would fire for it, so a new event
  // needs its branch added by hand.
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, room::Connected>) {
          head(p, Op::Connected, 1);
          // A relay-only server says 2: its clients keep the peer protocol.
          p.pack_int32(x.referee ? kRefereeProtocol : 2);
        } else if constexpr (std::is_same_v<T, room::ConnectRefused>) {
          head(p, Op::ConnectRefused, 1);
          packStr(p, x.reason);
        } else if constexpr (std::is_same_v<T, room::JoinedLobby>) {
          head(p, Op::JoinedLobby, 0);
        } else if constexpr (std::is_same_v<T, room::JoinedRoom>) {
          head(p, Op::JoinedRoom, 8);
          packStr(p, x.name);
          p.pack_int32(x.maxPlayers);
          packBool(p, x.open);
          packBool(p, x.visible);
          packProps(p, x.properties);
          // The whole member list is a single field of the eight; its own header carries the
          // member count.
          p.pack_array(static_cast<uint32_t>(x.members.size()));
          for (auto& m : x.members) packMember(p, m);
          p.pack_int32(x.localNumber);
          p.pack_int32(x.masterNumber);
        } else if constexpr (std::is_same_v<T, room::JoinFailed>) {
          head(p, Op::JoinFailed, 2);
          p.pack_uint8(static_cast<uint8_t>(x.kind));
          packStr(p, x.reason);
        } else if constexpr (std::is_same_v<T, room::MemberJoined>) {
          head(p, Op::MemberJoined, 1);
          packMember(p, x.member);
        } else if constexpr (std::is_same_v<T, room::MemberLeft>) {
          head(p, Op::MemberLeft, 2);
          p.pack_int32(x.number);
          p.pack_int32(x.masterNumber);
        } else if constexpr (std::is_same_v<T, room::MemberPropertiesChanged>) {
          head(p, Op::MemberPropertiesChanged, 2);
          p.pack_int32(x.number);
          packProps(p, x.properties);
        } else if constexpr (std::is_same_v<T, room::RoomFlagsChanged>) {
          head(p, Op::RoomFlagsChanged, 2);
          packBool(p, x.open);
          packBool(p, x.visible);
        } else if constexpr (std::is_same_v<T, room::LeftRoom>) {
          head(p, Op::LeftRoom, 0);
        } else if constexpr (std::is_same_v<T, room::Disconnected>) {
          head(p, Op::Disconnected, 0);
        } else if constexpr (std::is_same_v<T, room::Error>) {
          head(p, Op::Error, 1);
          packStr(p, x.reason);
        } else if constexpr (std::is_same_v<T, room::Redirect>) {
          head(p, Op::Redirect, 2);
          packStr(p, x.address);
          packStr(p, x.room);
        } else if constexpr (std::is_same_v<T, room::ResumeToken>) {
          head(p, Op::ResumeToken, 1);
          packStr(p, x.token);
        } else if constexpr (std::is_same_v<T, room::Resumed>) {
          head(p, Op::Resumed, 3);
          packStr(p, x.token);
          p.pack_int64(x.received);
          p.pack_int64(x.sent);
        } else if constexpr (std::is_same_v<T, room::Acked>) {
          head(p, Op::Acked, 1);
          p.pack_int64(x.received);
        } else if constexpr (std::is_same_v<T, room::MemberAway>) {
          head(p, Op::MemberAway, 1);
          p.pack_int32(x.number);
        } else if constexpr (std::is_same_v<T, room::MemberBack>) {
          head(p, Op::MemberBack, 1);
          p.pack_int32(x.number);
        }
      },
      e);
  return take(buf);
}

}  // namespace zepo::net::wire
