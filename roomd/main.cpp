// zepo-roomd: the room server. WebSocket clients and /healthz, /metrics on
// one port (TLS on it with --tls-cert and --tls-key), served by I/O threads;
// SIGINT or SIGTERM closes every connection.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <malloc.h>
#include <thread>
#include <cstdio>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "online/net/HostPort.h"
#include "roomd/GameRecords.h"
#include "roomd/RoomServer.h"
#include "roomd/UsableCores.h"
#include "roomd/WebRoot.h"

using namespace zepo;

// Turns the command line into one ServerOptions, checks the combinations the option parser does
// not cover, then runs a RoomServer until a signal comes. Order matters: options are bound to
// variables first, parsed, then checked and copied into place, and the signals are blocked before
// the server exists. After that this thread only sleeps in sigwait and calls stop. A setting
// refused by the checks here exits with 2, a server that cannot start with 1, and a stop by signal
// with 0.
int main(int argc, char** argv) {
  CLI::App app{"zepo-roomd: the room server of zepo (WebSocket, msgpack; GET /healthz and /metrics on the same port)"};
  app.set_version_flag("--version", "zepo-roomd " ZEPO_VERSION);
  std::string listen = "127.0.0.1:7420";
  bool log = false;
  roomd::ServerOptions opt;
  std::vector<std::string> versions;
  app.add_option("--listen", listen, "ADDR:PORT to listen on; port 0 picks a free one (printed)")->capture_default_str();
  app.add_flag("--log", log, "log connections, refusals and shutdown to stderr");
  app.add_option("--rate", opt.rateLimit, "frames a second one connection may send on average")->capture_default_str();
  app.add_option("--burst", opt.rateBurst, "frames one connection may send in a burst")->capture_default_str();
  // Set before the option is added, so that the help shows the computed number as the default. 4
  // usable cores give 4 threads and 32 give 16; only an explicit --threads goes above that, up to
  // 64.
  opt.threads = std::min(roomd::usableCores(), 16u);
  app.add_option("--threads", opt.threads,
                 "I/O threads (default: one per core this process may use, by its affinity and cgroup quota; at most 16)")
      ->capture_default_str()
      ->check(CLI::Range(1u, 64u));
  // The option is in milliseconds but the server takes seconds, so parsing works on this local and
  // the result is converted back after it: 250 becomes 0.25.
  double busyLagMs = opt.busyLagSeconds * 1000;
  app.add_option("--busy-lag-ms", busyLagMs,
                 "an event loop this late makes the server busy for a second: connects and joins are refused with "
                 "\"server busy\" and /healthz answers 503")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 10000.0));
  bool relayOnly = false;
  std::string recordsDir;
  app.add_flag("--relay-only", relayOnly,
               "only relay between members, as the hosted room service did (no refereed rooms; the peer protocol)");
  app.add_option("--records", recordsDir,
                 "write each refereed game's record (JSON Lines) into this folder (made 0700; must be closed to others)")
      ->type_name("DIR");
  app.add_option("--accept-version", versions, "application versions let in (repeatable; default: every version, each in its own lobby)");
  std::string redis, advertise;
  roomd::ClusterOptions cluster;
  std::string sentinels;
  // Kept so that --redis-sentinel can exclude it: giving both is a parse error, and the checks
  // below meet at most one of the two.
  auto* redisOpt =
      app.add_option("--redis", redis, "HOST:PORT of the Redis that holds the cluster's lobby (default: a single node)");
  app.add_option("--redis-sentinel", sentinels,
                 "HOST:PORT[,HOST:PORT...] of sentinels that name the Redis primary (instead of --redis)")
      ->excludes(redisOpt);
  app.add_option("--redis-master", cluster.redisMaster, "the primary's name the sentinels watch (with --redis-sentinel)");
  app.add_option("--redis-timeout", cluster.requestSeconds, "seconds a lobby request waits for Redis before it fails")
      ->capture_default_str()
      ->check(CLI::Range(0.01, 10.0));
  app.add_option("--advertise", advertise,
                 "HOST:PORT other nodes send this node's clients to (default: the --listen address; port 0: the bound one)");
  app.add_option("--node-ttl", cluster.ttlSeconds, "seconds without renewal after which a node counts as dead")
      ->capture_default_str()
      ->check(CLI::Range(0.5, 60.0));
  auto* cert = app.add_option("--tls-cert", opt.tlsCert, "PEM certificate chain: serve wss:// (and https://) on the port")
                   ->type_name("FILE");
  auto* key = app.add_option("--tls-key", opt.tlsKey, "PEM private key of --tls-cert")->type_name("FILE");
  // Each needs the other, so a certificate without its key, or a key alone, already fails in
  // parsing.
  cert->needs(key);
  key->needs(cert);
  opt.webRoot = roomd::installedWebRoot();
  app.add_option("--web-root", opt.webRoot,
                 "serve the web game's files from DIR at / (default: the installed copy, when there is one; "
                 "\"\" serves none)")
      ->type_name("DIR");
  // Returns from main on a parse error and also after --help or --version. The bound variables
  // hold their final values only below this line.
  CLI11_PARSE(app, argc, argv);
  opt.busyLagSeconds = busyLagMs / 1000;
#ifdef __GLIBC__
  // Fixed rather than grown with the largest block freed so far: the queue
  // of a reader that fell behind (up to 1 MiB) is then mapped on its own
  // and handed back when it goes, where a grown threshold would leave it in
  // an I/O thread's heap for good.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  // The same limit for free memory at the top of a heap: above 128 KiB it goes back to the system.
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
  // This WebRoot is a temporary made only for the check. The installed default passes through it
  // too; an empty path skips it.
  if (!opt.webRoot.empty() && !roomd::WebRoot(opt.webRoot).usable()) {
    std::fprintf(stderr, "zepo-roomd: --web-root %s: no such folder\n", opt.webRoot.c_str());
    return 2;
  }

  std::string err;
  // Port 0 is let through here, unlike for Redis and the sentinels, because the system then picks
  // a port that server.port() reports.
  if (!net::parseHostPort(listen, opt.address, opt.port, err)) {
    std::fprintf(stderr, "zepo-roomd: --listen %s: %s\n", listen.c_str(), err.c_str());
    return 2;
  }
  opt.limits.acceptedVersions = versions;
  opt.limits.referee = !relayOnly;
  // Declared before the server because the callback below holds a reference to it: locals are
  // destroyed in reverse order, so the records outlive the server.
  roomd::GameRecords records;
  if (!recordsDir.empty()) {
    if (relayOnly) {
      std::fprintf(stderr, "zepo-roomd: --records needs refereed rooms (drop --relay-only)\n");
      return 2;
    }
    if (!records.open(recordsDir, err)) {
      std::fprintf(stderr, "zepo-roomd: --records %s\n", err.c_str());
      return 2;
    }
    // A failed write is only reported; the server and its games go on.
    opt.limits.onRecord = [&records](const std::string&, const std::string& lines) {
      if (!records.write(lines)) std::fprintf(stderr, "zepo-roomd: a game record could not be written to %s\n", records.dir().c_str());
    };
  }
  if (!sentinels.empty()) {
    size_t start = 0;
    // Splits at commas; a missing comma counts as the end of the text. For "h1:1,h2:2" the pieces
    // end at 4 and 9, and start then becomes 10, past the size of 9, which ends the loop. A
    // trailing comma leaves one empty piece, which is parsed like the others.
    while (start <= sentinels.size()) {
      const size_t end = std::min(sentinels.find(',', start), sentinels.size());
      const std::string one = sentinels.substr(start, end - start);
      roomd::RedisAddress a;
      if (!net::parseHostPort(one, a.host, a.port, err) || a.port == 0) {
        std::fprintf(stderr, "zepo-roomd: --redis-sentinel %s: %s\n", one.c_str(), err.empty() ? "port 0" : err.c_str());
        return 2;
      }
      cluster.sentinels.push_back(a);
      start = end + 1;
    }
    if (cluster.redisMaster.empty()) {
      std::fprintf(stderr, "zepo-roomd: --redis-sentinel needs --redis-master NAME\n");
      return 2;
    }
  } else if (!cluster.redisMaster.empty()) {
    std::fprintf(stderr, "zepo-roomd: --redis-master needs --redis-sentinel\n");
    return 2;
  }
  // Only this branch sets opt.cluster; without it the server runs as a single node.
  if (!redis.empty() || !cluster.sentinels.empty()) {
    if (!redis.empty() &&
        (!net::parseHostPort(redis, cluster.redisHost, cluster.redisPort, err) || cluster.redisPort == 0)) {
      std::fprintf(stderr, "zepo-roomd: --redis %s: %s\n", redis.c_str(), err.empty() ? "port 0" : err.c_str());
      return 2;
    }
    // Other nodes send clients to this address: "any address" would send them nowhere.
    if (advertise.empty() && (opt.address == "0.0.0.0" || opt.address == "::")) {
      std::fprintf(stderr, "zepo-roomd: listening on every address: give --advertise HOST:PORT\n");
      return 2;
    }
    cluster.advertise = advertise;
    // Copied as a whole, so every cluster setting must be filled in before this line.
    opt.cluster = cluster;
  } else if (!advertise.empty()) {
    std::fprintf(stderr, "zepo-roomd: --advertise needs --redis or --redis-sentinel\n");
    return 2;
  }
  auto logger = spdlog::stderr_color_mt("zepo-roomd");
  // Without --log warnings and errors still reach stderr; only the info lines are dropped.
  logger->set_level(log ? spdlog::level::info : spdlog::level::warn);
  opt.log = logger;

  // The signals are waited for on this thread; the server has its own. A
  // shell starts background jobs with SIGINT ignored; it stops us all the same.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Must come before the server starts its threads, which inherit this mask. Otherwise a signal
  // could reach one of them and end the process by default action, without stop. sigwait needs the
  // signals blocked as well.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  roomd::RoomServer server(opt);
  if (!server.start(err)) {
    std::fprintf(stderr, "zepo-roomd: %s\n", err.c_str());
    return 1;
  }
  // Printed whether or not --log is given, with the port really bound. The cluster test reads this
  // as the first line and takes the number after the last colon, so nothing may be printed before
  // it.
  std::printf("zepo-roomd listening on %s:%u\n", opt.address.c_str(), static_cast<unsigned>(server.port()));
  logger->info("{} I/O threads", server.threads());
  // On a pipe stdout is buffered in blocks: without the flush a parent process waiting for the
  // line would not see it.
  std::fflush(stdout);
  logger->info("listening on {}:{}{}", opt.address, server.port(), opt.tlsCert.empty() ? "" : " (TLS)");
  if (!opt.webRoot.empty()) logger->info("web game from {}", opt.webRoot);
  if (opt.cluster) {
    std::printf("zepo-roomd node %s advertised as %s\n", server.nodeId().c_str(), server.advertised().c_str());
    std::fflush(stdout);
  }

  int sig = 0;
  sigwait(&set, &sig);
  logger->info("signal {}: closing every connection", sig);
  server.stop();
  logger->info("stopped");
  return 0;
}
