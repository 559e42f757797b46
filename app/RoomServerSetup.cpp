#include "app/RoomServerSetup.h"

#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>

#include "online/RoomServiceFactory.h"
#include "online/net/HostPort.h"
#include "online/net/NetRoomService.h"
#include "roomd/RoomServer.h"
#include "net/AppConfig.h"

namespace zepo::app {

namespace {

// The room server this process hosts, if it came to that; ends with the device.
struct EmbeddedRoomServer {
  std::unique_ptr<roomd::RoomServer> server;
};

bool answers(const std::string& host, uint16_t port) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::socket s(ioc);
  boost::system::error_code ec;
  const auto addr = asio::ip::make_address(host, ec);
  if (ec) return false;
  s.connect({addr, port}, ec);
  return !ec;
}

// The default address only: host the server when nobody answers there.
// True when this call began hosting it.
bool ensureDefaultServer(engine::Device& d, const std::string& host, uint16_t port) {
  auto& embedded = d.context<EmbeddedRoomServer>();
  const std::string where = host + ":" + std::to_string(port);
  if (embedded.server && embedded.server->running()) return false;
  if (answers(host, port)) {
    d.log().debug("room server: " + where + " answers; joining it");
    return false;
  }
  roomd::ServerOptions opt;
  opt.address = host;  // loopback: the default never serves a network
  opt.port = port;
  auto srv = std::make_unique<roomd::RoomServer>(opt);
  std::string err;
  if (!srv->start(err)) {
    // Another process got there first, or something else holds the port.
    d.log().debug("room server: cannot host at " + where + " (" + err + "); joining whoever is there");
    return false;
  }
  embedded.server = std::move(srv);
  d.log().debug("room server: nothing answers at " + where + "; hosting it in this process");
  return true;
}

}  // namespace

void installRoomService(engine::Device& d, const std::string& defaultServer) {
  const std::string setting = d.settings().get(config::kServer);
  net::NetRoomSettings ns;
  net::ServerAddress addr;
  std::string err;
  if (!net::parseServerAddress(setting, addr, err)) {
    d.log().debug("server " + setting.substr(0, 100) + ": " + err + "; online play stays offline");
    return;
  }
  net::applyAddress(ns, addr);
  ns.caFile = d.settings().get(config::kServerCa);
  if (setting == defaultServer) {
    engine::Device* dev = &d;
    const std::string host = ns.host;
    const uint16_t port = ns.port;
    ns.beforeConnect = [dev, host, port] { return ensureDefaultServer(*dev, host, port); };
  } else {
    d.log().debug("room server: " + setting);
  }
  RoomServiceFactory::of(d).make = [ns](engine::Device& dev) -> std::unique_ptr<RoomService> {
    return std::make_unique<net::NetRoomService>(dev, ns);
  };
}

}  // namespace zepo::app
