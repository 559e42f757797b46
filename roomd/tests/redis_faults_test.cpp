// The cluster when Redis fails under it: restarted empty, hung, or replaced
// by its replica through Sentinel. Every test starts its own Redis (and
// sentinels) on free loopback ports.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "Redis.h"
#include "roomd/Directory.h"

using namespace zepo;
using namespace zepo::testing;
using Clock = std::chrono::steady_clock;

namespace {

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Settles as joined or as one of the failures.
bool settled(const NetPlayer& p) {
  for (const char* s : {"joined", "joinFailed", "randomFailed", "createFailed", "lost"})
    if (p.rec.has(s)) return true;
  return false;
}

struct Nodes {
  std::vector<std::unique_ptr<roomd::RoomServer>> nodes;
  std::function<roomd::ClusterOptions()> where;

  uint16_t node() {
    roomd::ServerOptions o;
    o.port = 0;
    o.limits.acceptedVersions = {"v-test"};
    o.cluster = where();
    if (std::getenv("ZEPO_TEST_LOG")) {  // the nodes' log on stderr, when a run needs looking into
      static auto logger = spdlog::stderr_color_mt("roomd");
      logger->set_level(spdlog::level::debug);
      o.log = logger;
    }
    nodes.push_back(std::make_unique<roomd::RoomServer>(o));
    std::string err;
    EXPECT_TRUE(nodes.back()->start(err)) << err;
    return nodes.back()->port();
  }
};

void inLobby(NetPlayer& p) {
  p.connect();
  ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("lobby"); })) << "no lobby";
}
void make(NetPlayer& p, const std::string& name, const room::RoomOptions& o) {
  inLobby(p);
  p.svc.createRoom(name, o);
  ASSERT_TRUE(pump({&p}, [&] { return p.rec.has("joined"); })) << name << ": " << p.rec.lastCause;
}

struct RedisFaults : ::testing::Test, Nodes {
  RedisServer redis;
  void SetUp() override {
    if (!haveRedisServer()) GTEST_SKIP() << "redis-server is not installed (scripts/install-deps installs it)";
    std::string err;
    ASSERT_TRUE(redis.start(err)) << err;
    where = [this] {
      roomd::ClusterOptions c;
      c.redisPort = redis.port;
      return c;
    };
  }
  void TearDown() override { nodes.clear(); }
  std::string owner(const std::string& name) { return redis.field(roomd::Directory::roomKey("v-test", name), "node"); }
};

}  // namespace

// Two nodes renewing into one Redis; each answer runs on the worker thread.
TEST_F(RedisFaults, AFlushedDirectoryIsWrittenBackAndTheOlderRoomKeepsANameHeldTwice) {
  auto now = [](std::function<void()> f) { f(); };
  roomd::ClusterOptions c = where();
  roomd::Directory a(c, "127.0.0.1:1", now), b(c, "127.0.0.1:2", now);
  std::promise<std::pair<std::string, std::string>> lostOnB;
  std::atomic<int> lostOnA{0};
  a.setOnLost([&](const std::string&, const std::string&) { ++lostOnA; });
  b.setOnLost([&](const std::string& v, const std::string& n) { lostOnB.set_value({v, n}); });
  std::string err;
  ASSERT_TRUE(a.start(err)) << err;
  ASSERT_TRUE(b.start(err)) << err;
  auto claim = [](roomd::Directory& d, const std::string& name, const room::RoomOptions& o) {
    std::promise<std::pair<bool, std::string>> p;
    d.claim("v-test", name, o, [&](bool ok, std::string why) { p.set_value({ok, why}); });
    return p.get_future().get();
  };
  ASSERT_TRUE(claim(a, "SAME", randomRoom(3)).first);
  ASSERT_TRUE(claim(a, "ONLY-A", privateRoom(2)).first);
  a.update("v-test", "SAME", 2, true, true);
  const std::string key = roomd::Directory::roomKey("v-test", "SAME");
  ASSERT_TRUE(pump({}, [&] { return redis.field(key, "members") == "2"; }, 3));

  // Redis forgets everything; meanwhile b takes the name anew.
  ASSERT_EQ(ask(redis.port, {"FLUSHALL"}), "OK");
  const auto taken = claim(b, "SAME", privateRoom(4));
  ASSERT_TRUE(taken.first) << taken.second;
  b.renew();  // b writes back what it holds: its own new "SAME"
  ASSERT_TRUE(pump({}, [&] { return redis.exists("zepo:node:" + b.nodeId()); }, 3));

  a.renew();  // a finds its entry gone, and writes back its rooms: its "SAME" is older
  ASSERT_TRUE(pump({}, [&] { return owner("SAME") == a.nodeId() && !owner("ONLY-A").empty(); }, 3))
      << "owner " << owner("SAME");
  EXPECT_EQ(redis.field(key, "members"), "2");
  EXPECT_EQ(redis.field(key, "max"), "3");
  EXPECT_EQ(redis.field(key, "p:ZEPO"), "i3");
  EXPECT_EQ(ask(redis.port, {"ZSCORE", roomd::Directory::lobbyKey("v-test"), key}).value_or("").empty(), false);

  b.renew();  // b finds one room short, writes back, and loses the name
  auto f = lostOnB.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "b was not told";
  EXPECT_EQ(f.get(), (std::pair<std::string, std::string>{"v-test", "SAME"}));
  a.renew();
  b.renew();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(owner("SAME"), a.nodeId());
  EXPECT_EQ(lostOnA, 0);
  EXPECT_EQ(ask(redis.port, {"SCARD", "zepo:node-rooms:" + b.nodeId()}), "0");
  EXPECT_EQ(ask(redis.port, {"SCARD", "zepo:node-rooms:" + a.nodeId()}), "2");
}

TEST_F(RedisFaults, ARestartedEmptyRedisHasEveryLiveRoomBackWithinARenewal) {
  const uint16_t a = node(), b = node();
  NetPlayer onA(a, "onA"), onB(b, "onB"), guest(a, "guest");
  make(onA, "KVRoomA", randomRoom(3));
  make(onB, "07393", privateRoom(3));
  inLobby(guest);
  guest.svc.joinRoom("07393");  // moved to b: the room has two members there
  ASSERT_TRUE(pump({&onB, &guest}, [&] { return guest.rec.has("joined") && onB.rec.has("memberJoined 2"); }));
  onB.svc.setRoomOpen(true);

  std::string err;
  ASSERT_TRUE(redis.restart(err)) << err;
  const auto back = Clock::now();
  // Straight away a client of a asks for b's name until Redis answers: a
  // has not heard of it, and b has not written it back yet.
  NetPlayer racer(a, "racer");
  inLobby(racer);
  const std::vector<NetPlayer*> all{&onA, &onB, &guest, &racer};
  for (int tries = 0; tries < 30 && !racer.rec.has("joined"); ++tries) {
    const int failed = racer.rec.count("createFailed");
    racer.svc.createRoom("07393", privateRoom(2));
    ASSERT_TRUE(pump(all, [&] { return racer.rec.has("joined") || racer.rec.count("createFailed") > failed; }));
    if (racer.rec.lastCause.find("in use") != std::string::npos) break;
    pump(all, [&] { return false; }, 0.1);  // a node that lost Redis tries it again after 0.5 s
  }

  ASSERT_TRUE(pump(all, [&] { return owner("KVRoomA") == nodes[0]->nodeId() && owner("07393") == nodes[1]->nodeId(); }, 5))
      << "KVRoomA: " << owner("KVRoomA") << " 07393: " << owner("07393");
  const double took = since(back);
  std::printf("restarted redis: every room back after %.3f s\n", took);
  EXPECT_LT(took, 2.5) << "one renewal (1 s), a retry after the lost connection (0.5 s), and the answers";
  EXPECT_EQ(redis.field(roomd::Directory::roomKey("v-test", "07393"), "members"), "2");

  // No name is live twice: the racer had the name until b wrote its older
  // room back, and is then closed with the reason (or, had b been quicker,
  // was refused).
  if (racer.rec.has("joined")) {
    ASSERT_TRUE(pump(all, [&] { return racer.rec.has("lost"); }, 3)) << "the racer still holds b's name";
    EXPECT_NE(racer.rec.lastCause.find("another node holds its name"), std::string::npos) << racer.rec.lastCause;
  } else {
    EXPECT_NE(racer.rec.lastCause.find("in use"), std::string::npos) << racer.rec.lastCause;
  }
  EXPECT_EQ(onB.svc.members().size(), 2u);
  EXPECT_FALSE(onB.rec.has("lost") || guest.rec.has("lost")) << onB.rec.lastCause << guest.rec.lastCause;

  // Found from both nodes: by name from the other node, and at random.
  struct Case {
    uint16_t port;
    const char* what;
    const char* name;  // none: at random
  };
  for (const Case& c : {Case{b, "by name from b", "KVRoomA"}, Case{a, "by name from a", "07393"},
                        Case{b, "at random from b", nullptr}}) {
    SCOPED_TRACE(c.what);
    NetPlayer p(c.port, "seeker");
    inLobby(p);
    if (!c.name) p.svc.joinRandomRoom({{"ZEPO", 3}}, 3);
    else p.svc.joinRoom(c.name);
    ASSERT_TRUE(pump({&p, &onA, &onB, &guest}, [&] { return settled(p); })) << "no answer";
    EXPECT_TRUE(p.rec.has("joined")) << p.rec.lastCause;
    if (!c.name) {
      EXPECT_EQ(p.svc.roomName(), "KVRoomA");
    }
    p.svc.disconnect();
    pump({&p, &onA, &onB, &guest}, [&] { return false; }, 0.2);
  }
}

TEST_F(RedisFaults, AHungRedisFailsEachLobbyRequestWithinTheBoundAndComesBackByItself) {
  const uint16_t a = node(), b = node();
  NetPlayer here(a, "here");
  make(here, "HUNG", randomRoom(4));
  std::vector<std::unique_ptr<NetPlayer>> askers;
  for (int i = 0; i < 5; ++i) {
    askers.push_back(std::make_unique<NetPlayer>(a, ("asker" + std::to_string(i)).c_str()));
    inLobby(*askers.back());
  }
  std::vector<NetPlayer*> all{&here};
  for (auto& p : askers) all.push_back(p.get());

  redis.pause();
  const auto stopped = Clock::now();
  // Five at once: two creates, two joins by a name not on this node, one random join.
  askers[0]->svc.createRoom("NEW0", privateRoom(2));
  askers[1]->svc.createRoom("NEW1", privateRoom(2));
  askers[2]->svc.joinRoom("ELSEWHERE");
  askers[3]->svc.joinRoom("ELSEWHERE2");
  askers[4]->svc.joinRandomRoom({{"ZEPO", 4}}, 4);
  std::vector<double> answered(5, -1);
  ASSERT_TRUE(pump(all, [&] {
    for (size_t i = 0; i < 5; ++i)
      if (answered[i] < 0 && settled(*askers[i])) answered[i] = since(stopped);
    return std::all_of(answered.begin(), answered.end(), [](double t) { return t >= 0; });
  }, 15));
  std::printf("hung redis: the five requests answered after");
  for (size_t i = 0; i < 5; ++i) {
    std::printf(" %.3f", answered[i]);
    // The bound is 0.25 s; the margin is for a loaded machine and sanitizers.
    EXPECT_LT(answered[i], 1.0) << "request " << i;
  }
  std::printf(" s\n");
  EXPECT_TRUE(askers[0]->rec.has("createFailed") && askers[1]->rec.has("createFailed"));
  EXPECT_TRUE(askers[2]->rec.has("joinFailed") && askers[3]->rec.has("joinFailed"));
  EXPECT_TRUE(askers[4]->rec.has("joined")) << "the random join fell back to this node's room";

  // Later in the hang, a random join falls back at once again.
  pump(all, [&] { return false; }, 4);
  NetPlayer late(a, "late");
  inLobby(late);
  const auto asked = Clock::now();
  late.svc.joinRandomRoom({{"ZEPO", 4}}, 4);
  all.push_back(&late);
  ASSERT_TRUE(pump(all, [&] { return settled(late); }, 10));
  std::printf("hung redis: a random join 4 s into the hang answered after %.3f s\n", since(asked));
  EXPECT_LT(since(asked), 1.0);
  EXPECT_TRUE(late.rec.has("joined"));
  // (The room's own member hears of a join a moment after the joiner.)
  EXPECT_TRUE(pump(all, [&] { return here.svc.members().size() == 3u; })) << here.svc.members().size();

  pump(all, [&] { return false; }, std::max(0.0, 10 - since(stopped)));
  redis.resume();
  // Without a restart: the room is back in the lobby, and names can be made.
  ASSERT_TRUE(pump(all, [&] { return owner("HUNG") == nodes[0]->nodeId(); }, 5)) << owner("HUNG");
  NetPlayer maker(b, "maker"), finder(b, "finder");
  make(maker, "AFTER", privateRoom(2));
  inLobby(finder);
  finder.svc.joinRoom("HUNG");
  all.push_back(&finder);
  ASSERT_TRUE(pump(all, [&] { return settled(finder); }));
  EXPECT_TRUE(finder.rec.has("joined")) << finder.rec.lastCause;
  EXPECT_TRUE(pump(all, [&] { return here.svc.members().size() == 4u; })) << here.svc.members().size();
}

namespace {

// One primary, one replica and three sentinels, on free ports.
struct Sentinels {
  RedisServer primary, replica;
  std::vector<std::unique_ptr<Child>> sentinels;
  std::vector<uint16_t> ports;
  std::filesystem::path dir;
  static constexpr const char* kName = "zepo-test";

  bool start(std::string& err) {
    if (!primary.start(err)) return false;
    replica.extra = {"--replicaof", "127.0.0.1", std::to_string(primary.port)};
    if (!replica.start(err)) return false;
    if (!pump({}, [&] { return ask(replica.port, {"INFO", "replication"}).value_or("").find("master_link_status:up") != std::string::npos; }, 10))
      return err = "the replica did not sync", false;
    char tmpl[] = "/tmp/zepo-sentinel-XXXXXX";
    if (!mkdtemp(tmpl)) return err = "no temp dir", false;
    dir = tmpl;
    for (int i = 0; i < 3; ++i) {
      bool up = false;
      for (int attempt = 0; attempt < 5 && !up; ++attempt) {
        const uint16_t port = deadPort();
        const auto conf = dir / ("sentinel" + std::to_string(i) + "-" + std::to_string(attempt) + ".conf");
        // Short times: a fail-over within a few seconds.
        std::ofstream(conf) << "port " << port << "\nbind 127.0.0.1\ndir " << dir.string() << "\nsentinel monitor "
                            << kName << " 127.0.0.1 " << primary.port << " 2\nsentinel down-after-milliseconds " << kName
                            << " 500\nsentinel failover-timeout " << kName << " 3000\n";
        auto c = std::make_unique<Child>();
        if (!c->start({"redis-sentinel", conf.string()}, dir.string())) return err = "cannot start redis-sentinel", false;
        up = pump({}, [&] { return ask(port, {"PING"}) == "PONG"; }, 5);
        if (up) {
          sentinels.push_back(std::move(c));
          ports.push_back(port);
        }
      }
      if (!up) return err = "a sentinel did not answer", false;
    }
    // Every sentinel knows the replica and the two others before anything fails.
    if (!pump({}, [&] {
          for (uint16_t p : ports) {
            if (ask(p, {"SENTINEL", "replicas", kName}).value_or("").empty()) return false;
            auto others = ask(p, {"SENTINEL", "sentinels", kName}).value_or("");
            if (std::count(others.begin(), others.end(), '[') < 2) return false;
          }
          return true;
        }, 20))
      return err = "the sentinels did not find each other and the replica", false;
    return true;
  }
  std::string primaryPort() {
    auto a = ask(ports[0], {"SENTINEL", "get-master-addr-by-name", kName}).value_or("");
    return a.substr(a.find(' ') + 1);
  }
  ~Sentinels() {
    sentinels.clear();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace

TEST(RedisFailOver, NodesFollowTheNewPrimaryAndKeepTheirRooms) {
  if (!haveRedisServer() || !haveProgram("redis-sentinel"))
    GTEST_SKIP() << "redis-sentinel is not installed (scripts/install-deps installs it)";
  Sentinels s;
  std::string err;
  ASSERT_TRUE(s.start(err)) << err;
  // First in the list, a sentinel that hangs: the others are asked past it.
  RedisServer hung;
  ASSERT_TRUE(hung.start(err)) << err;
  hung.pause();
  Nodes n;
  n.where = [&] {
    roomd::ClusterOptions c;
    c.sentinels.push_back({"127.0.0.1", hung.port});
    for (uint16_t p : s.ports) c.sentinels.push_back({"127.0.0.1", p});
    c.redisMaster = Sentinels::kName;
    return c;
  };
  const uint16_t a = n.node(), b = n.node();
  NetPlayer onA(a, "onA"), onB(b, "onB");
  make(onA, "KVRoomA", randomRoom(4));
  make(onB, "07393", privateRoom(4));

  s.primary.proc.kill(SIGKILL);
  const auto killed = Clock::now();
  const std::vector<NetPlayer*> all{&onA, &onB};
  ASSERT_TRUE(pump(all, [&] { return s.primaryPort() == std::to_string(s.replica.port); }, 30)) << "no fail-over";
  const double failedOver = since(killed);

  // New rooms on both nodes, and each node's room found from the other.
  const std::string key = roomd::Directory::roomKey("v-test", "07393");
  // (The promotion closes every client of the replica: ask on new connections.)
  ASSERT_TRUE(pump(all, [&] { return ask(s.replica.port, {"HGET", key, "node"}) == n.nodes[1]->nodeId(); }, 5));
  for (uint16_t port : {a, b}) {
    const std::string name = "NEW" + std::to_string(port);
    bool made = false;
    while (!made && since(killed) < failedOver + 2) {
      NetPlayer p(port, "maker");
      inLobby(p);
      p.svc.createRoom(name, privateRoom(2));
      ASSERT_TRUE(pump({&p, &onA, &onB}, [&] { return settled(p); }));
      made = p.rec.has("joined");
      if (made) {
        std::printf("fail-over: sentinels switched after %.3f s, %s made after %.3f s\n", failedOver, name.c_str(),
                    since(killed));
        p.svc.disconnect();
        pump({&p}, [&] { return false; }, 0.1);
      }
    }
    EXPECT_TRUE(made) << name << " not made within the fail-over (" << failedOver << " s) and 2 s";
  }
  struct Case {
    uint16_t port;
    const char* name;
  };
  for (const Case& c : {Case{b, "KVRoomA"}, Case{a, "07393"}}) {
    SCOPED_TRACE(c.name);
    NetPlayer p(c.port, "finder");
    inLobby(p);
    p.svc.joinRoom(c.name);
    ASSERT_TRUE(pump({&p, &onA, &onB}, [&] { return settled(p); }));
    EXPECT_TRUE(p.rec.has("joined")) << p.rec.lastCause;
  }
  EXPECT_LT(since(killed), failedOver + 2 + 5) << "everything above took long after the fail-over";
}

// What Redis (or a sentinel) answers is read by type and within bounds.
TEST_F(RedisFaults, AnswersPastTheCapOrOfTheWrongKindAreRefused) {
  roomd::RedisSettings s;
  s.server = {"127.0.0.1", redis.port};
  roomd::RedisWorker w(s);
  std::vector<std::string> lines;
  std::mutex m;
  w.setLog([&](int, const std::string& line) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(line);
  });
  std::string err;
  ASSERT_TRUE(w.ping(err)) << err;
  w.start();
  auto run = [&](std::vector<std::string> argv) {
    std::promise<roomd::RedisReply> p;
    w.command(std::move(argv), [&](roomd::RedisReply r) { p.set_value(std::move(r)); }, roomd::RedisWorker::Kind::Request);
    return p.get_future().get();
  };
  ASSERT_EQ(ask(redis.port, {"SET", "big", std::string(roomd::RedisWorker::kMaxReplyBytes + 1, 'x')}), "OK");
  const auto big = run({"GET", "big"});
  EXPECT_TRUE(big.error());
  EXPECT_NE(big.str.find("size cap"), std::string::npos) << big.str;
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto& l) { return l.find("size cap") != std::string::npos; }));
  }
  // The connection stays in step after a refused answer.
  EXPECT_EQ(run({"PING"}).str, "PONG");

  // A "sentinel" that is none: no primary is named, and the start fails with why.
  struct Case {
    const char* what;
    uint16_t port;
  };
  for (const Case& c : {Case{"a plain Redis", redis.port}, Case{"nothing listening", deadPort()}}) {
    SCOPED_TRACE(c.what);
    roomd::RedisSettings bad;
    bad.sentinels = {{"127.0.0.1", c.port}};
    bad.masterName = "zepo";
    roomd::RedisWorker nowhere(bad);
    std::string why;
    EXPECT_FALSE(nowhere.ping(why, 1));
    EXPECT_NE(why.find("no sentinel answered"), std::string::npos) << why;
  }
}

TEST(RoomdRedisOptions, AreCheckedBeforeTheNodeStarts) {
  const std::filesystem::path err = std::filesystem::path(::testing::TempDir()) / ("roomd_opts_" + std::to_string(getpid()));
  const std::string dead1 = "127.0.0.1:" + std::to_string(deadPort()), dead2 = "127.0.0.1:" + std::to_string(deadPort());
  struct Case {
    std::string args;
    int rc;  // -1: any failure
    const char* says;
  };
  for (const Case& c : {
           Case{"--redis-master zepo", 2, "--redis-master needs --redis-sentinel"},
           Case{"--redis-sentinel 127.0.0.1:26379", 2, "--redis-sentinel needs --redis-master NAME"},
           Case{"--redis-sentinel 127.0.0.1:26379,nohost --redis-master zepo", 2, "--redis-sentinel nohost"},
           Case{"--redis 127.0.0.1:6379 --redis-sentinel 127.0.0.1:26379 --redis-master zepo", -1, "excludes"},
           Case{"--redis 127.0.0.1:6379 --redis-timeout 0", -1, "--redis-timeout"},
           // Parsed, then asked in turn: neither answers.
           Case{"--redis-sentinel " + dead1 + "," + dead2 + " --redis-master zepo", 1, "no sentinel answered for zepo"},
       }) {
    SCOPED_TRACE(c.args);
    const std::string cmd = std::string("'") + ZEPO_ROOMD_BIN + "' --listen 127.0.0.1:0 " + c.args + " > /dev/null 2> '" +
                            err.string() + "'";
    const int st = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(st));
    if (c.rc >= 0) {
      EXPECT_EQ(WEXITSTATUS(st), c.rc);
    } else {
      EXPECT_NE(WEXITSTATUS(st), 0);
    }
    std::ifstream f(err);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
  std::filesystem::remove(err);
}
