#pragma once
// The room semantics: lobby, create and join, member numbers, the master,
// member properties, targets, buffered messages. No sockets, no clock.
//
// How a transport drives it: give every connection a ClientId of your own
// choosing, decode each thing the connection sends into a Request and call
// handle(id, request, out); then deliver every (client, event) in `out`, in
// order, to those clients. When a connection goes away without a Disconnect
// request (closed, lost, or silent longer than seatHoldSeconds(id)), call
// drop(id, out) and deliver `out` likewise; a link lost rather than closed
// by the client may be held instead (hold(id, out)) and dropped once the
// seat hold is over. After delivering Disconnected or ConnectRefused to a
// client, close its connection. One Rooms object is used from one thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "online/room/Protocol.h"
#include "online/room/Referee.h"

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
  // What the server keeps for one member that has not acked it or whose
  // link is away: past either, a held member departs and a live one's
  // oldest are forgotten (a later resume that needs them is a departure).
  size_t maxKeptEvents = 512;
  size_t maxKeptBytes = 256 * 1024;
  std::vector<std::string> acceptedVersions;  // empty: every version has its own lobby
  // Rooms created with "ref" = 1 get a table kept here (Referee.h); off: a
  // relay only, as the hosted service was.
  bool referee = false;
  // Tests: the deck orders of refereed deals (default: the OS's shuffle).
  Referee::Shuffle refereeShuffle{};
  // Each refereed game's record once it is over: the room's name and lines.
  std::function<void(const std::string& room, const std::string& lines)> onRecord{};
  // Tests over real sockets: the pauses between refereed turns times this.
  double refereePace = 1;
};

// Room properties of refereed rooms: asked for by the creator, set by the server.
inline constexpr const char* kAskReferee = "ref";
inline constexpr const char* kRefereed = "refereed";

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
  // The link went away without a leave: a resumable member is held (the
  // others get MemberAway) and what is addressed to it kept, until it
  // resumes on a new connection or the transport drops it when the seat
  // hold runs out. Anyone else is dropped.
  void hold(ClientId client, Outbox& out);
  bool isHeld(ClientId client) const;
  // Why a connect or resume naming this application version is refused;
  // empty when it is served.
  std::string versionRefusal(const std::string& version) const;
  // Whether the token names a membership here (its secret is not checked):
  // a cluster node sends a resume it does not know on to the room's node.
  bool knowsToken(const std::string& token) const;
  // Acked to each resumable client whose count of requests changed since
  // the last; the transport calls it about once a second.
  void acks(Outbox& out);
  // The clock of refereed tables: the transport calls it often (every few
  // tens of ms) and before each request; what falls due is played.
  void advance(double now, Outbox& out);
  double now() const;
  // The table of a refereed room (tests, logs); null when none.
  const Referee* referee(const std::string& version, const std::string& name) const;
  // Events kept for the client (not acked, or queued while held).
  size_t keptEvents(ClientId client) const;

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
