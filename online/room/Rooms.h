#pragma once
// The room semantics: lobby, create and join, member numbers, the master,
// member properties, targets, buffered messages. No sockets, no clock.
//
// How a transport drives it: give every connection a ClientId of your own
// choosing, decode each thing the connection sends into a Request and call
// handle(id, request, out); then deliver every (client, event) in `out`, in
// order, to those clients. When a connection goes away without a Disconnect
// request (closed, lost, or silent longer than seatHoldSeconds(id)), call
// drop(id, out) and deliver `out` likewise. After delivering Disconnected or
// ConnectRefused to a client, close its connection. One Rooms object is used
// from one thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "online/room/Protocol.h"

namespace zepo::room {

// Caps on what a client may ask for; anything over them is refused with an
// Error (or ConnectRefused / JoinFailed) event and changes nothing.
struct Limits {
  size_t maxNameBytes = 64;  // room names, message names, nicknames
  size_t maxVersionBytes = 32;
  size_t maxProperties = 16;  // per room and per member
  size_t maxKeyBytes = 32;
  size_t maxValueBytes = 256;  // a string property value
  int32_t maxPlayers = 16;
  size_t maxArgs = 32;
  size_t maxArrayLength = 256;
  size_t maxArgStringBytes = 1024;
  size_t maxMessageBytes = 16 * 1024;  // all of one message's arguments together
  size_t maxBufferedPerRoom = 256;
  double maxSeatHoldSeconds = 600;
  std::vector<std::string> acceptedVersions;  // empty: every version has its own lobby
};

class Rooms {
 public:
  explicit Rooms(Limits limits = {});
  ~Rooms();
  Rooms(const Rooms&) = delete;
  Rooms& operator=(const Rooms&) = delete;

  void handle(ClientId client, Request request, Outbox& out);
  Outbox handle(ClientId client, Request request) {
    Outbox out;
    handle(client, std::move(request), out);
    return out;
  }
  // The connection is gone: the client leaves its room (the others are
  // told) and is forgotten.
  void drop(ClientId client, Outbox& out);

  bool isConnected(ClientId client) const;
  // A connected client's version, and its room's name when it is in one.
  struct ClientView {
    std::string version;
    std::optional<std::string> room;
  };
  std::optional<ClientView> client(ClientId client) const;
  // How long the transport holds the seat of this client when it falls silent.
  double seatHoldSeconds(ClientId client) const;
  size_t clientCount() const;
  size_t roomCount() const;
  const Limits& limits() const { return mLimits; }

  // A live room as seen from its lobby (for tests, logs and metrics).
  struct RoomView {
    std::string name;
    int32_t maxPlayers = 0;
    bool open = true, visible = true;
    std::vector<int32_t> members;  // numbers
    int32_t master = 0;
    size_t buffered = 0;
  };
  std::optional<RoomView> room(const std::string& version, const std::string& name) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
  Limits mLimits;
};

}  // namespace zepo::room
