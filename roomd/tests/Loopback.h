#pragma once
// Test helpers: a room server on 127.0.0.1 and a free port, devices whose
// tables reach it through the network client, and a raw WebSocket client
// for sending what a real client never would.
#include <utility>
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/HeadlessDriver.h"
#include "online/net/NetRoomService.h"
#include "online/net/Wire.h"
#include "roomd/RoomServer.h"

namespace zepo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// Every callback, as text, in arrival order.
struct Recorder : RoomListener {
  RoomService* svc = nullptr;
  std::vector<std::string> seen;
  std::vector<std::pair<int, room::Args>> messages;  // (sender, args)
  std::string lastCause;
  void onConnected() override { seen.push_back("connected"); }
  void onFailedToConnect(const std::string& c) override { lastCause = c; seen.push_back("failed"); }
  void onConnectionLost(const std::string& c) override { lastCause = c; seen.push_back("lost"); }
  void onRoomGone(const std::string& c) override { lastCause = c; seen.push_back("roomGone"); }
  void onJoinedLobby() override { seen.push_back("lobby"); }
  void onJoinedRoom() override { seen.push_back("joined"); }
  void onJoinRoomFailed(const std::string&) override { seen.push_back("joinFailed"); }
  void onJoinRandomFailed(const std::string&) override { seen.push_back("randomFailed"); }
  void onCreateRoomFailed(const std::string& c) override {
    lastCause = c;
    seen.push_back("createFailed");
  }
  void onMemberJoined(const RoomMemberPtr& m) override { seen.push_back("memberJoined " + std::to_string(m->number)); }
  // The master as this client sees it while told of the departure.
  void onMemberLeft(const RoomMemberPtr& m) override {
    auto master = svc ? svc->masterMember() : nullptr;
    seen.push_back("memberLeft " + std::to_string(m->number) + " master " + std::to_string(master ? master->number : 0));
  }
  void onLeftRoom() override { seen.push_back("left"); }
  void onMessage(const std::string& n, const room::Args& a, int sender) override {
    seen.push_back(n + " from " + std::to_string(sender));
    messages.push_back({sender, a});
  }
  bool has(const std::string& s) const { return std::find(seen.begin(), seen.end(), s) != seen.end(); }
  int count(const std::string& s) const { return static_cast<int>(std::count(seen.begin(), seen.end(), s)); }
};

// One device with its network room client.
struct NetPlayer {
  engine::Device dev;
  engine::HeadlessDriver drv{dev};
  net::NetRoomService svc;
  Recorder rec;
  static net::NetRoomSettings at(uint16_t port, double heartbeat) {
    net::NetRoomSettings s;
    s.port = port;
    s.heartbeatSeconds = heartbeat;
    return s;
  }
  NetPlayer(uint16_t port, const char* name, double heartbeat = 1.0)
      : NetPlayer(at(port, heartbeat), name) {}
  NetPlayer(net::NetRoomSettings s, const char* name) : dev({.seed = 1, .name = name}), svc(dev, std::move(s)) {
    rec.svc = &svc;
    svc.setListener(&rec);
  }
  void connect() { svc.connect("v-test", dev.name()); }
};

// Steps every player's frames in real time until `done` holds; false after `seconds`.
inline bool pump(const std::vector<NetPlayer*>& players, const std::function<bool()>& done, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (auto* p : players) p->drv.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A blocking WebSocket client that speaks raw frames.
struct RawClient {
  asio::io_context ioc;
  websocket::stream<tcp::socket> ws{ioc};
  explicit RawClient(uint16_t port) {
    ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    ws.handshake("127.0.0.1", "/");
    ws.binary(true);
    ws.read_message_max(1 << 24);
  }
  void sendRequest(const room::Request& r, int32_t protocol = net::wire::kProtocolVersion) {
    ws.write(asio::buffer(net::wire::encodeRequest(r, protocol)));
  }
  // The next event; none once the connection has closed (closeCode then says why).
  std::optional<room::Event> next(std::string* raw = nullptr) {
    beast::flat_buffer b;
    beast::error_code ec;
    ws.read(b, ec);
    if (ec) {
      closed = true;
      closeCode = ws.reason().code;
      return std::nullopt;
    }
    std::string bytes(static_cast<const char*>(b.data().data()), b.size());
    if (raw) *raw = bytes;
    net::wire::DecodeError err;
    return net::wire::decodeEvent(bytes, err);
  }
  // Reads until the close; the Error events seen on the way.
  std::vector<std::string> untilClosed() {
    std::vector<std::string> errors;
    while (auto e = next()) {
      if (auto* x = std::get_if<room::Error>(&*e)) errors.push_back(x->reason);
      if (auto* x = std::get_if<room::ConnectRefused>(&*e)) errors.push_back(x->reason);
    }
    return errors;
  }
  bool closed = false;
  uint16_t closeCode = 0;
};

// GET on the server's HTTP side: status and body.
inline std::pair<int, std::string> httpGet(uint16_t port, const std::string& target) {
  namespace http = beast::http;
  asio::io_context ioc;
  tcp::socket s(ioc);
  s.connect({asio::ip::make_address("127.0.0.1"), port});
  http::request<http::empty_body> req{http::verb::get, target, 11};
  req.set(http::field::host, "127.0.0.1");
  http::write(s, req);
  beast::flat_buffer b;
  http::response<http::string_body> res;
  http::read(s, b, res);
  return {res.result_int(), res.body()};
}

// A port nothing listens on (bound and released at once).
inline uint16_t deadPort() {
  asio::io_context ioc;
  tcp::acceptor a(ioc, {asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();
}

}  // namespace zepo::testing
