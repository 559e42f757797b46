#pragma once
// The room protocol on the wire: one binary WebSocket message per request or
// event, each a msgpack array whose first element is the operation code.
// docs/room-protocol.md is the description for other implementations.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "online/room/Protocol.h"

namespace zepo::net::wire {

// Bumped when a frame's layout changes or a frame is added. The server
// answers `connected` with its own and takes a connect of any version from
// kOldestProtocol on; one outside that is refused with a reason.
// 2: joinRandomOrCreate. 3: no frame changes; a server that says 3 in
// `connected` referees the rooms that ask for it (docs/match-messages.md).
inline constexpr int32_t kProtocolVersion = 3;
inline constexpr int32_t kRefereeProtocol = 3;
inline constexpr int32_t kOldestProtocol = 1;
// What a client says at connect: the oldest, so that a server from before
// version 2 takes it too. It sends a version-2 frame only to a server whose
// `connected` says 2 or more.
inline constexpr int32_t kClientProtocol = kOldestProtocol;
// Largest WebSocket message either side accepts.
inline constexpr size_t kMaxFrameBytes = 64 * 1024;

enum class Op : uint8_t {
  // client -> server
  Connect = 1,
  JoinRandom = 2,
  CreateRoom = 3,
  JoinRoom = 4,
  SetRoomFlags = 5,
  SetMemberProperties = 6,
  Send = 7,
  LeaveRoom = 8,
  SetSeatHold = 9,
  Disconnect = 10,
  EnableResume = 11,
  Resume = 12,
  Ack = 13,
  JoinRandomOrCreate = 14,
  // server -> client
  Connected = 64,
  ConnectRefused = 65,
  JoinedLobby = 66,
  JoinedRoom = 67,
  JoinFailed = 68,
  MemberJoined = 69,
  MemberLeft = 70,
  MemberPropertiesChanged = 71,
  RoomFlagsChanged = 72,
  Message = 73,
  LeftRoom = 74,
  Disconnected = 75,
  Error = 76,
  Redirect = 77,
  ResumeToken = 78,
  Resumed = 79,
  Acked = 80,
  MemberAway = 81,
  MemberBack = 82,
};

// WebSocket close codes the server uses.
inline constexpr uint16_t kCloseNormal = 1000;
inline constexpr uint16_t kCloseGoingAway = 1001;     // server shutting down
inline constexpr uint16_t kCloseProtocol = 1002;      // malformed frame, unknown operation, text frame
inline constexpr uint16_t kClosePolicy = 1008;        // flood, connect refused, silent too long
inline constexpr uint16_t kCloseTooBig = 1009;        // frame over kMaxFrameBytes
inline constexpr uint16_t kCloseOverloaded = 1013;    // the client does not read its events

// A decoded request: the room request, or the wire's own connect header
// (its protocol version is checked before the room sees the request).
struct DecodedRequest {
  int32_t protocol = kClientProtocol;  // only set by Connect and Resume
  room::Request request;
};

// Why a frame was refused.
struct DecodeError {
  enum class Kind : uint8_t { Malformed, UnknownOperation } kind = Kind::Malformed;
  std::string reason;
};

std::string encodeRequest(const room::Request& r, int32_t protocol = kClientProtocol);
std::string encodeEvent(const room::Event& e);
// A message event for many receivers at once: the bytes are the same for all.
std::string encodeMessage(int32_t sender, const room::MessagePayload& payload);

// Both refuse frames over kMaxFrameBytes, malformed msgpack, trailing bytes,
// wrong types, out-of-range numbers, over-deep nesting and unknown codes.
std::optional<DecodedRequest> decodeRequest(std::string_view frame, DecodeError& err);
std::optional<room::Event> decodeEvent(std::string_view frame, DecodeError& err);

}  // namespace zepo::net::wire
