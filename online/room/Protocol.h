#pragma once
// What a client asks of the rooms and what the rooms tell clients. A
// transport turns its input into Requests and delivers the Events.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "online/room/Values.h"

namespace zepo::room {

// Options of a room being created.
struct RoomOptions {
  int32_t maxPlayers = 4;
  bool cleanupBuffered = true;  // drop a leaver's buffered messages
  bool open = true;
  bool visible = true;
  Properties properties;
  std::vector<std::string> lobbyKeys;  // the properties random joins match on
};

// --- requests
struct Connect {
  std::string version;  // only clients with equal strings meet
  std::string nickname;
};
struct CreateRoom {
  std::string name;
  RoomOptions options;
};
struct JoinRandom {
  Properties expected;         // matched against the lobby-listed properties
  int32_t expectedMaxPlayers;  // 0: any
  // Set: when nothing matches, this room is made and entered in the same
  // step, so two seekers who ask at once find each other.
  std::optional<CreateRoom> orCreate = std::nullopt;
};
struct JoinRoom {
  std::string name;
};
// Master only; an unset flag stays as it is.
struct SetRoomFlags {
  std::optional<bool> open;
  std::optional<bool> visible;
};
// Sets (adds or replaces) entries of the sender's own member table.
struct SetMemberProperties {
  Properties properties;
};
struct SendMessage {
  std::string name;
  Args args;
  Target target = Target::All;
  int32_t member = 0;  // for Target::Member
};
struct LeaveRoom {};
// Seconds a silent member's seat is held before it counts as left; the
// transport reads it back with Rooms::seatHoldSeconds.
struct SetSeatHold {
  double seconds = 60;
};
// Leaves the room (the client is told) and ends the client; the transport
// closes the connection once it has delivered the events.
struct Disconnect {};

// --- resuming a membership after a dropped link. A client that never sends
// EnableResume sees none of the events below but MemberAway/MemberBack.
//
// Asks for a resume token with every join, and for Acked events; sent once
// after Connect. Like Resume and Ack it is not counted.
struct EnableResume {};
// In place of Connect on a fresh connection: takes the held membership back.
// `received`: the events of the membership's connection the client got.
struct Resume {
  std::string room;
  std::string token;
  int64_t received = 0;
  std::string version;  // for a cluster's directory: rooms are found by version and name
};
// The client got this many events since its Connect (or its last resume's
// Connect): the server may forget them.
struct Ack {
  int64_t received = 0;
};

using Request = std::variant<Connect, JoinRandom, CreateRoom, JoinRoom, SetRoomFlags, SetMemberProperties, SendMessage,
                             LeaveRoom, SetSeatHold, Disconnect, EnableResume, Resume, Ack>;

// --- events
struct Connected {
  // The server makes the room of a random join that finds none
  // (JoinRandom::orCreate); a server without it refuses the request.
  bool joinOrCreate = true;
  // The server keeps the table of a room created with the property
  // "ref" = 1 and marks it "refereed" (docs/match-messages.md).
  bool referee = false;
};
struct ConnectRefused {
  std::string reason;
};
struct JoinedLobby {};
// The room as the joiner first sees it. The creator gets it too and is master.
struct JoinedRoom {
  std::string name;
  int32_t maxPlayers = 0;
  bool open = true;
  bool visible = true;
  Properties properties;
  std::vector<MemberRecord> members;  // in number order, the joiner included
  int32_t localNumber = 0;
  int32_t masterNumber = 0;
};
enum class JoinKind : uint8_t { Random, ByName, Create };
struct JoinFailed {
  JoinKind kind;
  std::string reason;
};
struct MemberJoined {
  MemberRecord member;
};
// `masterNumber` is the master after the departure: when the master left,
// the role has passed already.
struct MemberLeft {
  int32_t number = 0;
  int32_t masterNumber = 0;
};
struct MemberPropertiesChanged {
  int32_t number = 0;
  Properties properties;  // the member's whole table
};
struct RoomFlagsChanged {
  bool open = true;
  bool visible = true;
};
struct MessagePayload {
  std::string name;
  Args args;
};
// `sender` is stamped by the rooms, never taken from the client.
struct MessageReceived {
  int32_t sender = 0;
  std::shared_ptr<const MessagePayload> payload;
};
struct LeftRoom {};
// The last event a client gets after a Disconnect request.
struct Disconnected {};
// A refused request; the client stays as it was.
struct Error {
  std::string reason;
};
// The room asked for lives on another node of the cluster: reconnect to
// `address` ("host:port", from the cluster's directory) and join `room` by
// name there. The client's join is still pending.
struct Redirect {
  std::string address;
  std::string room;
};

// Right after JoinedRoom, to the joiner alone (when it asked with
// EnableResume): the secret that takes this membership back after a drop.
struct ResumeToken {
  std::string token;
};
// The resume took: `token` replaces the old one, `received` is how many of
// the client's requests the server got (it resends the rest), `sent` how many
// events the server has sent it (the missed ones follow at once).
struct Resumed {
  std::string token;
  int64_t received = 0;
  int64_t sent = 0;
};
// The server got this many requests of the client: it may forget them.
struct Acked {
  int64_t received = 0;
};
// A member's link dropped and its seat is held; then MemberBack, or
// MemberLeft when the hold runs out.
struct MemberAway {
  int32_t number = 0;
};
struct MemberBack {
  int32_t number = 0;
};

using Event = std::variant<Connected, ConnectRefused, JoinedLobby, JoinedRoom, JoinFailed, MemberJoined, MemberLeft,
                           MemberPropertiesChanged, RoomFlagsChanged, MessageReceived, LeftRoom, Disconnected, Error, Redirect,
                           ResumeToken, Resumed, Acked, MemberAway, MemberBack>;

// Link events: not counted by either side (requests likewise: Connect,
// EnableResume, Resume, Ack).
inline bool counted(const Event& e) {
  return !std::holds_alternative<ResumeToken>(e) && !std::holds_alternative<Resumed>(e) &&
         !std::holds_alternative<Acked>(e);
}
inline bool counted(const Request& r) {
  return !std::holds_alternative<Connect>(r) && !std::holds_alternative<EnableResume>(r) &&
         !std::holds_alternative<Resume>(r) && !std::holds_alternative<Ack>(r);
}

using ClientId = uint64_t;
struct Delivery {
  ClientId to;
  Event event;
};
using Outbox = std::vector<Delivery>;

}  // namespace zepo::room
