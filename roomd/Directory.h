#pragma once
// The cluster's lobby in Redis: which node holds which room, with what the
// lobby lists of it (maximum, members, open, visible, lobby-listed
// properties), and which nodes are alive. Every change is one Lua script,
// so two nodes never both create a name. Rooms themselves live on their
// node; the node that holds a room is the only one that writes its entry.
//
// Safe to call from any thread: calls go to the Redis worker's queue, and
// every answer comes back through `post`. What the node holds is kept here
// too, so the node can write it all back when Redis has lost it (a restart,
// a fail-over, an entry that ran out while Redis hung).
//
// A name held twice (Redis forgot it and another node took it meanwhile):
// the older room keeps it, by the creation time Redis stamped at the claim,
// then the lower node id; the other node is told through `onLost` and
// closes its room.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "online/room/Protocol.h"
#include "roomd/RedisWorker.h"

namespace zepo::roomd {

struct ClusterOptions {
  std::string redisHost = "127.0.0.1";
  uint16_t redisPort = 6379;
  // Set: Redis is found through these sentinels under `redisMaster`, and
  // followed through a fail-over.
  std::vector<RedisAddress> sentinels;
  std::string redisMaster;
  // The longest a lobby request waits for Redis before it counts as failed.
  double requestSeconds = 0.25;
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
  using Log = RedisWorker::Log;
  Directory(const ClusterOptions& opt, std::string advertise, Post post);
  ~Directory();

  // Before start. `lost`, through `post`: a room of this node whose name
  // went to an older room of another node; the node must close it.
  void setLog(Log log);
  void setOnLost(std::function<void(const std::string& version, const std::string& name)> lost);

  // Reaches Redis and enters this node; false with `err` when Redis is not there.
  bool start(std::string& err);
  // Leaves the directory at once, with every room of this node.
  void leave();
  // The node's own entry, to be called more often than the time to live.
  // Finding it gone, or the node's rooms short, writes back every room.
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
  // `error` is set when Redis could not be asked.
  void find(const std::string& version, const room::Properties& expected, int32_t expectedMaxPlayers,
            std::function<void(std::optional<Place>, std::string error)> done);
  // A random join that finds nothing takes `name` for a room of this node
  // in the same step: `found` is the room to join (maybe on this node),
  // `made` that this node is to make `name` now; neither: a live node has
  // the name. `error` is set when Redis could not be asked.
  struct FoundOrMade {
    std::optional<Place> found;
    bool made = false;
  };
  void findOrClaim(const std::string& version, const room::Properties& expected, int32_t expectedMaxPlayers,
                   const std::string& name, const room::RoomOptions& options,
                   std::function<void(FoundOrMade, std::string error)> done);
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
  // On the worker thread: writes back every room this node holds, one
  // atomic script per room, then drops entries of rooms it does not hold.
  void restore();
  void lost(const std::string& key);
  void log(int level, const std::string& line) const;
  struct Held;
  // The node's claim of a name: appends what the claim scripts take to `args`.
  Held claimArgs(const std::string& version, const std::string& name, const room::RoomOptions& o,
                 std::vector<std::string>& args) const;

  // A room as this node last wrote it. Touched only on the worker thread
  // (in answers, in the order the calls ran), so it matches what Redis was
  // told when a renewal compares counts.
  struct Held {
    std::string version, name;
    int32_t maxPlayers = 0;
    size_t members = 1;
    bool open = true, visible = true;
    std::vector<std::pair<std::string, std::string>> listed;  // lobby-listed properties, encoded
    std::string created;                                      // Redis's stamp, microseconds
  };

  ClusterOptions mOpt;
  std::string mAdvertise, mNodeId;
  Post mPost;
  Log mLog;
  std::function<void(const std::string&, const std::string&)> mOnLost;
  std::unique_ptr<RedisWorker> mRedis;
  std::unordered_map<std::string, Held> mHeld;  // by room key
  bool mRestoring = false;
};

}  // namespace zepo::roomd
