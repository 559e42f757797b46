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
// Answers {1, creation stamp} (Redis's clock, microseconds), or 0: a live node has the name.
const std::string kClaim = R"lua(
local owner = redis.call('HGET', KEYS[1], 'node')
if owner then
  if redis.call('EXISTS', 'zepo:node:' .. owner) == 1 then return 0 end
  redis.call('ZREM', KEYS[2], KEYS[1])
  redis.call('DEL', KEYS[1])
end
local t = redis.call('TIME')
local created = t[1] .. string.format('%06d', tonumber(t[2]))
redis.call('HSET', KEYS[1], 'name', ARGV[2], 'node', ARGV[1], 'max', ARGV[3], 'members', 1,
           'open', ARGV[4], 'visible', ARGV[5], 'lobby', KEYS[2], 'created', created)
local n = tonumber(ARGV[6])
for i = 0, n - 1 do
  redis.call('HSET', KEYS[1], 'p:' .. ARGV[7 + 2 * i], ARGV[8 + 2 * i])
end
redis.call('ZADD', KEYS[2], created, KEYS[1])
redis.call('SADD', KEYS[3], KEYS[1])
return {1, created}
)lua";

// A room this node holds, written back whole. KEYS: room, lobby, node-rooms.
// ARGV: node, name, max, members, open, visible, created, n, then n key/value
// pairs. Another live node's entry under the name stays when it is older
// (then 0: this node's room lost the name); else it is taken over, and that
// node's set loses the key, so its next renewal finds out.
const std::string kRestore = R"lua(
local owner = redis.call('HGET', KEYS[1], 'node')
if owner and owner ~= ARGV[1] then
  if redis.call('EXISTS', 'zepo:node:' .. owner) == 1 then
    local theirs = tonumber(redis.call('HGET', KEYS[1], 'created') or '0') or 0
    local mine = tonumber(ARGV[7])
    if theirs < mine or (theirs == mine and owner < ARGV[1]) then return 0 end
  end
  redis.call('SREM', 'zepo:node-rooms:' .. owner, KEYS[1])
end
redis.call('DEL', KEYS[1])
redis.call('HSET', KEYS[1], 'name', ARGV[2], 'node', ARGV[1], 'max', ARGV[3], 'members', ARGV[4],
           'open', ARGV[5], 'visible', ARGV[6], 'lobby', KEYS[2], 'created', ARGV[7])
local n = tonumber(ARGV[8])
for i = 0, n - 1 do
  redis.call('HSET', KEYS[1], 'p:' .. ARGV[9 + 2 * i], ARGV[10 + 2 * i])
end
redis.call('ZADD', KEYS[2], ARGV[7], KEYS[1])
redis.call('SADD', KEYS[3], KEYS[1])
return 1
)lua";

// KEYS: node-rooms. ARGV: node, then the keys of every room the node holds.
// Drops the node's entries for rooms it does not hold (a claim whose answer
// was lost: Redis ran it after the node had given up).
const std::string kPrune = R"lua(
local held = {}
for i = 2, #ARGV do held[ARGV[i]] = true end
local gone = 0
for _, key in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  if not held[key] then
    if redis.call('HGET', key, 'node') == ARGV[1] then
      local lobby = redis.call('HGET', key, 'lobby')
      if lobby then redis.call('ZREM', lobby, key) end
      redis.call('DEL', key)
    end
    redis.call('SREM', KEYS[1], key)
    gone = gone + 1
  end
end
return gone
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
// Looks at the oldest rooms first, and at most at a bounded number of them;
// returns {name, node, address} for the first open room that matches.
const std::string kFindLoop = R"lua(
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
)lua";
const std::string kFind = kFindLoop + "return false\n";

// A random join that makes the room when it finds none, in one step, so two
// nodes' seekers at the same moment meet. KEYS: lobby, room, node-rooms.
// ARGV: expected maximum (0: any), n, n key/value pairs, then node, name,
// max, open, visible, m, m key/value pairs (the room to make). Answers
// {name, node, address} for a room found, {1, creation stamp} for the room
// made, or 0 when neither (a live node has the name).
const std::string kFindOrClaim = kFindLoop + R"lua(
local b = 3 + 2 * n
local owner = redis.call('HGET', KEYS[2], 'node')
if owner then
  if redis.call('EXISTS', 'zepo:node:' .. owner) == 1 then return 0 end
  redis.call('ZREM', KEYS[1], KEYS[2])
  redis.call('DEL', KEYS[2])
end
local t = redis.call('TIME')
local created = t[1] .. string.format('%06d', tonumber(t[2]))
redis.call('HSET', KEYS[2], 'name', ARGV[b + 1], 'node', ARGV[b], 'max', ARGV[b + 2], 'members', 1,
           'open', ARGV[b + 3], 'visible', ARGV[b + 4], 'lobby', KEYS[1], 'created', created)
local m = tonumber(ARGV[b + 5])
for i = 0, m - 1 do
  redis.call('HSET', KEYS[2], 'p:' .. ARGV[b + 6 + 2 * i], ARGV[b + 7 + 2 * i])
end
redis.call('ZADD', KEYS[1], created, KEYS[2])
redis.call('SADD', KEYS[3], KEYS[2])
return {1, created}
)lua";

// KEYS: room.
const std::string kLocate = R"lua(
local r = redis.call('HMGET', KEYS[1], 'node', 'name')
if not r[1] then return false end
local address = redis.call('GET', 'zepo:node:' .. r[1])
if not address then return false end
return {r[2], r[1], address}
)lua";

// KEYS: node, nodes, node-rooms. ARGV: id, address, ttl in ms.
// Answers {whether the entry was still there, how many rooms Redis has for the node}.
const std::string kRenew = R"lua(
local existed = redis.call('EXISTS', KEYS[1])
redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
redis.call('SADD', KEYS[2], ARGV[1])
return {existed, redis.call('SCARD', KEYS[3])}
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
  for (auto& e : r.elements)
    if (e.type != RedisReply::Type::String) return std::nullopt;
  return Directory::Place{r.elements[0].str, r.elements[1].str, r.elements[2].str};
}

RedisSettings redisSettings(const ClusterOptions& o) {
  RedisSettings s;
  s.server = {o.redisHost, o.redisPort};
  s.sentinels = o.sentinels;
  s.masterName = o.redisMaster;
  s.requestSeconds = o.requestSeconds;
  return s;
}

using Kind = RedisWorker::Kind;

}  // namespace

Directory::Directory(const ClusterOptions& opt, std::string advertise, Post post)
    : mOpt(opt), mAdvertise(std::move(advertise)), mNodeId(randomId()), mPost(std::move(post)) {
  mRedis = std::make_unique<RedisWorker>(redisSettings(opt));
}

// The worker finishes what is queued first: its answers use what is here.
Directory::~Directory() { mRedis.reset(); }

void Directory::setLog(Log log) {
  mLog = log;
  mRedis->setLog(std::move(log));
}

void Directory::setOnLost(std::function<void(const std::string&, const std::string&)> lost) {
  mOnLost = std::move(lost);
}

void Directory::log(int level, const std::string& line) const {
  if (mLog) mLog(level, line);
}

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
  // Back after a loss (a restart, a fail-over, a hang): the entry first, then every room.
  mRedis->setOnReconnect([this] {
    renew();
    restore();
  });
  mRedis->start();
  renew();
  return true;
}

void Directory::renew() {
  const auto ttlMs = static_cast<long long>(mOpt.ttlSeconds * 1000);
  mRedis->eval(kRenew, {nodeKey(), kPrefix + "nodes", nodeRoomsKey()}, {mNodeId, mAdvertise, std::to_string(ttlMs)},
               [this](RedisReply r) {
                 if (r.type != RedisReply::Type::Array || r.elements.size() != 2 ||
                     r.elements[0].type != RedisReply::Type::Integer || r.elements[1].type != RedisReply::Type::Integer)
                   return;  // not reached: the reconnect writes everything back
                 const bool existed = r.elements[0].integer == 1;
                 const long long count = r.elements[1].integer;
                 // (Holding nothing, a missing entry has nothing to write back: a first start.)
                 if ((existed || mHeld.empty()) && count == static_cast<long long>(mHeld.size())) return;
                 log(2, std::string(existed ? "the directory lists " + std::to_string(count) + " rooms of "
                                            : "the directory lost the entry of ") +
                            "this node, which holds " + std::to_string(mHeld.size()) + "; writing them back");
                 restore();
               });
}

void Directory::restore() {
  if (mRestoring) return;  // one at a time; a later renewal sees what this one missed
  mRestoring = true;
  for (auto& entry : mHeld) {
    const std::string key = entry.first;
    mRedis->evalLater(
        kRestore,
        [this, key]() -> std::optional<std::vector<std::string>> {
          // As the room is when this runs, not when it was queued.
          auto it = mHeld.find(key);
          if (it == mHeld.end()) return std::nullopt;
          const Held& h = it->second;
          std::vector<std::string> rest{"3",
                                        key,
                                        lobbyKey(h.version),
                                        nodeRoomsKey(),
                                        mNodeId,
                                        h.name,
                                        std::to_string(h.maxPlayers),
                                        std::to_string(h.members),
                                        h.open ? "1" : "0",
                                        h.visible ? "1" : "0",
                                        h.created,
                                        std::to_string(h.listed.size())};
          for (auto& [k, v] : h.listed) {
            rest.push_back(k);
            rest.push_back(v);
          }
          return rest;
        },
        [this, key](RedisReply r) {
          if (r.type == RedisReply::Type::Integer && r.integer == 0) lost(key);
        });
  }
  mRedis->evalLater(
      kPrune,
      [this]() -> std::optional<std::vector<std::string>> {
        std::vector<std::string> rest{"1", nodeRoomsKey(), mNodeId};
        for (auto& entry : mHeld) rest.push_back(entry.first);
        return rest;
      },
      [this](RedisReply r) {
        mRestoring = false;
        if (r.type == RedisReply::Type::Integer && r.integer > 0)
          log(2, "dropped " + std::to_string(r.integer) + " directory entries of rooms this node does not hold");
      });
}

void Directory::lost(const std::string& key) {
  auto it = mHeld.find(key);
  if (it == mHeld.end()) return;
  const std::string version = it->second.version, name = it->second.name;
  mHeld.erase(it);
  log(1, "room " + key + ": its name went to an older room of another node");
  if (mOnLost) mPost([f = mOnLost, version, name] { f(version, name); });
}

void Directory::sweep() { mRedis->eval(kSweep, {kPrefix + "nodes"}, {}); }

void Directory::leave() {
  mRedis->command({"DEL", nodeKey()});
  sweep();
}

Directory::Held Directory::claimArgs(const std::string& version, const std::string& name, const room::RoomOptions& o,
                                     std::vector<std::string>& args) const {
  for (auto& a : {mNodeId, name, std::to_string(o.maxPlayers), std::string(o.open ? "1" : "0"),
                  std::string(o.visible ? "1" : "0")})
    args.push_back(a);
  Held h{version, name, o.maxPlayers, 1, o.open, o.visible, {}, {}};
  for (auto& k : o.lobbyKeys)
    if (auto it = o.properties.find(k); it != o.properties.end()) h.listed.emplace_back(k, encodeValue(it->second));
  args.push_back(std::to_string(h.listed.size()));
  for (auto& [k, v] : h.listed) {
    args.push_back(k);
    args.push_back(v);
  }
  return h;
}

void Directory::claim(const std::string& version, const std::string& name, const room::RoomOptions& o,
                      std::function<void(bool, std::string)> done) {
  std::vector<std::string> args;
  Held h = claimArgs(version, name, o, args);
  const std::string key = roomKey(version, name);
  mRedis->eval(
      kClaim, {key, lobbyKey(version), nodeRoomsKey()}, std::move(args),
      [this, key, h = std::move(h), done = std::move(done)](RedisReply r) mutable {
        const bool ok = r.type == RedisReply::Type::Array && r.elements.size() == 2 &&
                        r.elements[0].type == RedisReply::Type::Integer && r.elements[0].integer == 1 &&
                        r.elements[1].type == RedisReply::Type::String;
        if (ok) {
          h.created = r.elements[1].str;
          mHeld[key] = std::move(h);
        }
        mPost([r = std::move(r), ok, done = std::move(done)] {
          if (ok) return done(true, {});
          if (r.error()) return done(false, "lobby unavailable: " + r.str);
          done(false, "room name in use");
        });
      },
      Kind::Request);
}

void Directory::find(const std::string& version, const room::Properties& expected, int32_t expectedMaxPlayers,
                     std::function<void(std::optional<Place>, std::string)> done) {
  std::vector<std::string> args{std::to_string(expectedMaxPlayers), std::to_string(expected.size())};
  for (auto& [k, v] : expected) {
    args.push_back(k);
    args.push_back(encodeValue(v));
  }
  mRedis->eval(
      kFind, {lobbyKey(version)}, std::move(args),
      [post = mPost, done = std::move(done)](RedisReply r) {
        post([r = std::move(r), done] {
          if (r.error()) done(std::nullopt, r.str);
          else done(placeOf(r), {});
        });
      },
      Kind::Request);
}

void Directory::findOrClaim(const std::string& version, const room::Properties& expected, int32_t expectedMaxPlayers,
                            const std::string& name, const room::RoomOptions& o,
                            std::function<void(FoundOrMade, std::string error)> done) {
  std::vector<std::string> args{std::to_string(expectedMaxPlayers), std::to_string(expected.size())};
  for (auto& [k, v] : expected) {
    args.push_back(k);
    args.push_back(encodeValue(v));
  }
  Held h = claimArgs(version, name, o, args);
  const std::string key = roomKey(version, name);
  mRedis->eval(
      kFindOrClaim, {lobbyKey(version), key, nodeRoomsKey()}, std::move(args),
      [this, key, h = std::move(h), done = std::move(done)](RedisReply r) mutable {
        FoundOrMade answer;
        const bool made = r.type == RedisReply::Type::Array && r.elements.size() == 2 &&
                          r.elements[0].type == RedisReply::Type::Integer && r.elements[0].integer == 1 &&
                          r.elements[1].type == RedisReply::Type::String;
        if (made) {
          h.created = r.elements[1].str;
          mHeld[key] = std::move(h);
          answer.made = true;
        } else {
          answer.found = placeOf(r);
        }
        mPost([r = std::move(r), answer = std::move(answer), done = std::move(done)] {
          if (r.error()) return done({}, r.str);
          done(answer, {});
        });
      },
      Kind::Request);
}

void Directory::locate(const std::string& version, const std::string& name,
                       std::function<void(std::optional<Place>)> done) {
  mRedis->eval(
      kLocate, {roomKey(version, name)}, {},
      [post = mPost, done = std::move(done)](RedisReply r) {
        post([r = std::move(r), done] { done(placeOf(r)); });
      },
      Kind::Request);
}

void Directory::update(const std::string& version, const std::string& name, size_t members, bool open, bool visible) {
  const std::string key = roomKey(version, name);
  mRedis->eval(kUpdate, {key, lobbyKey(version), nodeRoomsKey()},
               {mNodeId, std::to_string(members), open ? "1" : "0", visible ? "1" : "0"},
               [this, key, members, open, visible](RedisReply) {
                 // What the node holds, whether or not Redis heard it.
                 auto it = mHeld.find(key);
                 if (it == mHeld.end()) return;
                 if (members == 0) {
                   mHeld.erase(it);
                   return;
                 }
                 it->second.members = members;
                 it->second.open = open;
                 it->second.visible = visible;
               });
}

}  // namespace zepo::roomd
