// zepo-roomd: the room server. WebSocket clients and /healthz, /metrics on
// one port, served by one thread; SIGINT or SIGTERM closes every connection.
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
  CLI11_PARSE(app, argc, argv);

  std::string err;
  if (!net::parseHostPort(listen, opt.address, opt.port, err)) {
    std::fprintf(stderr, "zepo-roomd: --listen %s: %s\n", listen.c_str(), err.c_str());
    return 2;
  }
  opt.limits.acceptedVersions = versions;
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
  logger->info("listening on {}:{}", opt.address, server.port());

  int sig = 0;
  sigwait(&set, &sig);
  logger->info("signal {}: closing every connection", sig);
  server.stop();
  logger->info("stopped");
  return 0;
}
