#pragma once
// The cluster's lobby in Redis: which node holds which room, with what the
// lobby lists of it (maximum, members, open, visible, lobby-listed
// properties), and which nodes are alive. Every change is one Lua script,
// so two nodes never both create a name. Rooms themselves live on their
// node; the node that holds a room is the only one that writes its entry.
//
// Called on the server's thread; every answer comes back on it, through
// `post`.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/room/Protocol.h"
#include "roomd/RedisWorker.h"

namespace zepo::roomd {

struct ClusterOptions {
  std::string redisHost = "127.0.0.1";
  uint16_t redisPort = 6379;
  // What other nodes send clients to ("host:port"); port 0: the bound port.
  std::string advertise;
  // A node that has not renewed its entry for this long counts as dead.
  double ttlSeconds = 3;
  // Every node looks for dead nodes' rooms this often.
  double sweepSeconds = 1;
};

class Directory {
 public:
  using Post = std::function<void(std::function<void()>)>;
  Directory(const ClusterOptions& opt, std::string advertise, Post post);
  ~Directory();

  // Reaches Redis and enters this node; false with `err` when Redis is not there.
  bool start(std::string& err);
  // Leaves the directory at once, with every room of this node.
  void leave();
  // The node's own entry, to be called more often than the time to live.
  void renew();
  // Removes the rooms of nodes whose entries have run out.
  void sweep();

  const std::string& nodeId() const { return mNodeId; }
  const std::string& advertise() const { return mAdvertise; }

  // Takes the name for a room of this node; false when a live node has it
  // (or Redis is out of reach: `why` says which).
  void claim(const std::string& version, const std::string& name, const room::RoomOptions& options,
             std::function<void(bool ok, std::string why)> done);
  struct Place {
    std::string room, node, address;
  };
  // The oldest open, visible, not full room of a live node that matches.
  void find(const std::string& version, const room::Properties& expected, int32_t expectedMaxPlayers,
            std::function<void(std::optional<Place>)> done);
  // Where a room lives, if on a live node.
  void locate(const std::string& version, const std::string& name, std::function<void(std::optional<Place>)> done);
  // The room's entry as this node has it now; no members: it is gone.
  void update(const std::string& version, const std::string& name, size_t members, bool open, bool visible);

  // Key names: versions and room names may hold any bytes, so they travel hex-encoded.
  static std::string roomKey(const std::string& version, const std::string& name);
  static std::string lobbyKey(const std::string& version);
  // A property value as the directory stores and compares it.
  static std::string encodeValue(const room::PropValue& v);

 private:
  std::string nodeKey() const;
  std::string nodeRoomsKey() const;

  ClusterOptions mOpt;
  std::string mAdvertise, mNodeId;
  Post mPost;
  std::unique_ptr<RedisWorker> mRedis;
};

}  // namespace zepo::roomd
