#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "online/room/Rooms.h"
#include "roomd/Directory.h"
#include "roomd/Metrics.h"

namespace spdlog {
class logger;
}

namespace zepo::roomd {

struct ServerOptions {
  std::string address = "127.0.0.1";
  uint16_t port = 7420;  // 0: any free port (see RoomServer::port)
  room::Limits limits;
  // Per connection: frames a second on average, and the burst allowed.
  double rateLimit = 100;
  double rateBurst = 200;
  // Events waiting for a client that does not read; past this it is closed.
  size_t maxQueuedBytes = 1 << 20;
  // Past this many bytes waiting for a client, nothing more is read from it
  // until they are out: a room that is behind does not make more work.
  size_t pauseQueuedBytes = 64 << 10;
  // I/O threads; 0: one per core this process may use (usableCores), at most 16.
  unsigned threads = 0;
  // An event loop this late (seconds) on three turns in a row makes the
  // server busy for a second: connects and joins are refused with "server
  // busy" meanwhile. A relay crosses four loops (two of them the clients'),
  // so 30 ms a loop keeps those seated near 100 ms at worst.
  double busyLagSeconds = 0.03;
  // How often silent members are looked for.
  double sweepSeconds = 0.25;
  // A connection that has not connected to the rooms by then is closed.
  double connectSeconds = 10;
  // Logger for connections, refusals and shutdown; none: quiet.
  std::shared_ptr<spdlog::logger> log;
  // Set: this node is one of a cluster whose lobby lives in Redis.
  std::optional<ClusterOptions> cluster;
  // Both set: every connection is TLS (wss://, https:// for the endpoints),
  // with this PEM certificate chain and private key.
  std::string tlsCert, tlsKey;
  // Set: the web game's static files are served from this folder at "/".
  std::string webRoot;
};

// The room server: WebSocket clients on one port (binary msgpack frames, see
// docs/room-protocol.md), GET /healthz and GET /metrics on the same port,
// on I/O threads of its own. The rooms themselves are zepo_room's.
class RoomServer {
 public:
  explicit RoomServer(ServerOptions opt = {});
  ~RoomServer();  // stops
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  // Binds and starts the I/O threads; false with `err` when the address
  // cannot be bound (e.g. in use).
  bool start(std::string& err);
  // The bound port (after start).
  uint16_t port() const;
  // Closes every connection with "going away" and joins the threads; a
  // client that does not answer its close within `graceSeconds` is cut.
  void stop(double graceSeconds = 2);
  bool running() const;

  const Metrics& metrics() const;
  unsigned threads() const;
  // Whether an event loop ran late within the last second.
  bool busy() const;
  // In a cluster: this node's id in the directory and the address it advertises.
  std::string nodeId() const;
  std::string advertised() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> mImpl;
};

}  // namespace zepo::roomd
