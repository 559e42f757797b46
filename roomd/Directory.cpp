#include "roomd/Directory.h"

#include <random>

namespace zepo::roomd {

namespace {

const std::string kPrefix = "zepo:";

// Scripts take names only through KEYS and ARGV. Node entries are
// "zepo:node:<id>" (value: the advertised address, with a time to live);
// "zepo:nodes" is the set of ids; "zepo:node-rooms:<id>" a node's room keys;
// a room is a hash; a lobby a sorted set of room keys by creation order.

// KEYS: room, lobby, node-rooms. ARGV: node, name, max, open, visible, n, then n key/value pairs.
const std::string kClaim = R"lua(
local owner = redis.call('HGET', KEYS[1], 'node')
if owner then
  if redis.call('EXISTS', 'zepo:node:' .. owner) == 1 then return 0 end
  redis.call('ZREM', KEYS[2], KEYS[1])
  redis.call('DEL', KEYS[1])
end
local seq = redis.call('INCR', 'zepo:seq')
redis.call('HSET', KEYS[1], 'name', ARGV[2], 'node', ARGV[1], 'max', ARGV[3], 'members', 1,
           'open', ARGV[4], 'visible', ARGV[5], 'lobby', KEYS[2])
local n = tonumber(ARGV[6])
for i = 0, n - 1 do
  redis.call('HSET', KEYS[1], 'p:' .. ARGV[7 + 2 * i], ARGV[8 + 2 * i])
end
redis.call('ZADD', KEYS[2], seq, KEYS[1])
redis.call('SADD', KEYS[3], KEYS[1])
return 1
)lua";

// KEYS: room, lobby, node-rooms. ARGV: node, members, open, visible.
const std::string kUpdate = R"lua(
if redis.call('HGET', KEYS[1], 'node') ~= ARGV[1] then return 0 end
if tonumber(ARGV[2]) == 0 then
  redis.call('DEL', KEYS[1])
  redis.call('ZREM', KEYS[2], KEYS[1])
  redis.call('SREM', KEYS[3], KEYS[1])
else
  redis.call('HSET', KEYS[1], 'members', ARGV[2], 'open', ARGV[3], 'visible', ARGV[4])
end
return 1
)lua";

// KEYS: lobby. ARGV: expected maximum (0: any), n, then n key/value pairs.
// Looks at the oldest rooms first, and at most at a bounded number of them.
const std::string kFind = R"lua(
local keys = redis.call('ZRANGE', KEYS[1], 0, 4999)
local n = tonumber(ARGV[2])
for _, key in ipairs(keys) do
  local r = redis.call('HMGET', key, 'node', 'max', 'members', 'open', 'visible', 'name')
  if r[1] and r[4] == '1' and r[5] == '1' and tonumber(r[3]) < tonumber(r[2])
     and (ARGV[1] == '0' or ARGV[1] == r[2]) then
    local match = true
    for i = 0, n - 1 do
      if redis.call('HGET', key, 'p:' .. ARGV[3 + 2 * i]) ~= ARGV[4 + 2 * i] then
        match = false
        break
      end
    end
    if match then
      local address = redis.call('GET', 'zepo:node:' .. r[1])
      if address then return {r[6], r[1], address} end
    end
  end
end
return false
)lua";

// KEYS: room.
const std::string kLocate = R"lua(
local r = redis.call('HMGET', KEYS[1], 'node', 'name')
if not r[1] then return false end
local address = redis.call('GET', 'zepo:node:' .. r[1])
if not address then return false end
return {r[2], r[1], address}
)lua";

// KEYS: node, nodes. ARGV: id, address, ttl in ms.
const std::string kRenew = R"lua(
redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
redis.call('SADD', KEYS[2], ARGV[1])
return 1
)lua";

// KEYS: nodes. Removes every room of every node whose entry has run out.
const std::string kSweep = R"lua(
local gone = 0
for _, id in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if redis.call('EXISTS', 'zepo:node:' .. id) == 0 then
    local set = 'zepo:node-rooms:' .. id
    for _, key in ipairs(redis.call('SMEMBERS', set)) do
      if redis.call('HGET', key, 'node') == id then
        local lobby = redis.call('HGET', key, 'lobby')
        if lobby then redis.call('ZREM', lobby, key) end
        redis.call('DEL', key)
        gone = gone + 1
      end
    end
    redis.call('DEL', set)
    redis.call('SREM', KEYS[1], id)
  end
end
return gone
)lua";

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string randomId() {
  std::random_device rd;
  std::string id;
  for (int i = 0; i < 4; ++i) {
    char b[9];
    std::snprintf(b, sizeof b, "%08x", rd());
    id += b;
  }
  return id;
}

std::optional<Directory::Place> placeOf(const RedisReply& r) {
  if (r.type != RedisReply::Type::Array || r.elements.size() != 3) return std::nullopt;
  return Directory::Place{r.elements[0].str, r.elements[1].str, r.elements[2].str};
}

}  // namespace

Directory::Directory(const ClusterOptions& opt, std::string advertise, Post post)
    : mOpt(opt), mAdvertise(std::move(advertise)), mNodeId(randomId()), mPost(std::move(post)) {
  mRedis = std::make_unique<RedisWorker>(opt.redisHost, opt.redisPort);
}

Directory::~Directory() = default;  // the worker finishes what is queued

std::string Directory::roomKey(const std::string& version, const std::string& name) {
  return kPrefix + "room:" + hex(version) + ":" + hex(name);
}
std::string Directory::lobbyKey(const std::string& version) { return kPrefix + "lobby:" + hex(version); }
std::string Directory::nodeKey() const { return kPrefix + "node:" + mNodeId; }
std::string Directory::nodeRoomsKey() const { return kPrefix + "node-rooms:" + mNodeId; }

std::string Directory::encodeValue(const room::PropValue& v) {
  if (auto* b = std::get_if<bool>(&v)) return *b ? "b1" : "b0";
  if (auto* i = std::get_if<int>(&v)) return "i" + std::to_string(*i);
  return "s" + std::get<std::string>(v);
}

bool Directory::start(std::string& err) {
  if (!mRedis->ping(err)) return false;
  mRedis->start();
  renew();
  return true;
}

void Directory::renew() {
  const auto ttlMs = static_cast<long long>(mOpt.ttlSeconds * 1000);
  mRedis->eval(kRenew, {nodeKey(), kPrefix + "nodes"}, {mNodeId, mAdvertise, std::to_string(ttlMs)});
}

void Directory::sweep() { mRedis->eval(kSweep, {kPrefix + "nodes"}, {}); }

void Directory::leave() {
  mRedis->command({"DEL", nodeKey()});
  sweep();
}

void Directory::claim(const std::string& version, const std::string& name, const room::RoomOptions& o,
                      std::function<void(bool, std::string)> done) {
  std::vector<std::string> args{mNodeId, name, std::to_string(o.maxPlayers), o.open ? "1" : "0", o.visible ? "1" : "0"};
  std::vector<std::pair<std::string, std::string>> listed;
  for (auto& k : o.lobbyKeys)
    if (auto it = o.properties.find(k); it != o.properties.end()) listed.emplace_back(k, encodeValue(it->second));
  args.push_back(std::to_string(listed.size()));
  for (auto& [k, v] : listed) {
    args.push_back(k);
    args.push_back(v);
  }
  mRedis->eval(kClaim, {roomKey(version, name), lobbyKey(version), nodeRoomsKey()}, std::move(args),
               [post = mPost, done = std::move(done)](RedisReply r) {
                 post([r = std::move(r), done] {
                   if (r.error()) return done(false, "lobby unavailable: " + r.str);
                   if (r.integer != 1) return done(false, "room name in use");
                   done(true, {});
                 });
               });
}

void Directory::find(const std::string& version, const room::Properties& expected, int32_t expectedMaxPlayers,
                     std::function<void(std::optional<Place>)> done) {
  std::vector<std::string> args{std::to_string(expectedMaxPlayers), std::to_string(expected.size())};
  for (auto& [k, v] : expected) {
    args.push_back(k);
    args.push_back(encodeValue(v));
  }
  mRedis->eval(kFind, {lobbyKey(version)}, std::move(args), [post = mPost, done = std::move(done)](RedisReply r) {
    post([r = std::move(r), done] { done(placeOf(r)); });
  });
}

void Directory::locate(const std::string& version, const std::string& name,
                       std::function<void(std::optional<Place>)> done) {
  mRedis->eval(kLocate, {roomKey(version, name)}, {}, [post = mPost, done = std::move(done)](RedisReply r) {
    post([r = std::move(r), done] { done(placeOf(r)); });
  });
}

void Directory::update(const std::string& version, const std::string& name, size_t members, bool open, bool visible) {
  mRedis->eval(kUpdate, {roomKey(version, name), lobbyKey(version), nodeRoomsKey()},
               {mNodeId, std::to_string(members), open ? "1" : "0", visible ? "1" : "0"});
}

}  // namespace zepo::roomd
