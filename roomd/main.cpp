// zepo-roomd: the room server. WebSocket clients and /healthz, /metrics on
// one port (TLS on it with --tls-cert and --tls-key), served by one thread;
// SIGINT or SIGTERM closes every connection.
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include "online/net/HostPort.h"
#include "roomd/RoomServer.h"

using namespace zepo;

int main(int argc, char** argv) {
  CLI::App app{"zepo-roomd: the room server of zepo (WebSocket, msgpack; GET /healthz and /metrics on the same port)"};
  std::string listen = "127.0.0.1:7420";
  bool log = false;
  roomd::ServerOptions opt;
  std::vector<std::string> versions;
  app.add_option("--listen", listen, "ADDR:PORT to listen on; port 0 picks a free one (printed)")->capture_default_str();
  app.add_flag("--log", log, "log connections, refusals and shutdown to stderr");
  app.add_option("--rate", opt.rateLimit, "frames a second one connection may send on average")->capture_default_str();
  app.add_option("--burst", opt.rateBurst, "frames one connection may send in a burst")->capture_default_str();
  app.add_option("--accept-version", versions, "application versions let in (repeatable; default: every version, each in its own lobby)");
  std::string redis, advertise;
  roomd::ClusterOptions cluster;
  app.add_option("--redis", redis, "HOST:PORT of the Redis that holds the cluster's lobby (default: a single node)");
  app.add_option("--advertise", advertise,
                 "HOST:PORT other nodes send this node's clients to (default: the --listen address; port 0: the bound one)");
  app.add_option("--node-ttl", cluster.ttlSeconds, "seconds without renewal after which a node counts as dead")
      ->capture_default_str()
      ->check(CLI::Range(0.5, 60.0));
  auto* cert = app.add_option("--tls-cert", opt.tlsCert, "PEM certificate chain: serve wss:// (and https://) on the port")
                   ->type_name("FILE");
  auto* key = app.add_option("--tls-key", opt.tlsKey, "PEM private key of --tls-cert")->type_name("FILE");
  cert->needs(key);
  key->needs(cert);
  CLI11_PARSE(app, argc, argv);

  std::string err;
  if (!net::parseHostPort(listen, opt.address, opt.port, err)) {
    std::fprintf(stderr, "zepo-roomd: --listen %s: %s\n", listen.c_str(), err.c_str());
    return 2;
  }
  opt.limits.acceptedVersions = versions;
  if (!redis.empty()) {
    if (!net::parseHostPort(redis, cluster.redisHost, cluster.redisPort, err) || cluster.redisPort == 0) {
      std::fprintf(stderr, "zepo-roomd: --redis %s: %s\n", redis.c_str(), err.empty() ? "port 0" : err.c_str());
      return 2;
    }
    // Other nodes send clients to this address: "any address" would send them nowhere.
    if (advertise.empty() && (opt.address == "0.0.0.0" || opt.address == "::")) {
      std::fprintf(stderr, "zepo-roomd: listening on every address: give --advertise HOST:PORT\n");
      return 2;
    }
    cluster.advertise = advertise;
    opt.cluster = cluster;
  } else if (!advertise.empty()) {
    std::fprintf(stderr, "zepo-roomd: --advertise needs --redis\n");
    return 2;
  }
  auto logger = spdlog::stderr_color_mt("zepo-roomd");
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
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  roomd::RoomServer server(opt);
  if (!server.start(err)) {
    std::fprintf(stderr, "zepo-roomd: %s\n", err.c_str());
    return 1;
  }
  std::printf("zepo-roomd listening on %s:%u\n", opt.address.c_str(), static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  logger->info("listening on {}:{}{}", opt.address, server.port(), opt.tlsCert.empty() ? "" : " (TLS)");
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
