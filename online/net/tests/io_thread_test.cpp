// The hook each connection runs first on its own I/O thread (a test puts the
// link in a network namespace there): it runs before any socket opens, and
// when it fails the link ends unopened, so nothing goes out another way.
#include <gtest/gtest.h>

#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <atomic>
#include <boost/asio.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "engine/HeadlessDriver.h"
#include "online/net/NetRoomService.h"

namespace zepo {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Heard : RoomListener {
  std::string failed;
  bool connected = false;
  void onFailedToConnect(const std::string& cause) override { failed = cause; }
  void onConnected() override { connected = true; }
};

TEST(LinkThreadHook, RunsOnTheLinksOwnThreadFirstAndAFailureKeepsTheSocketShut) {
  struct Case {
    const char* name;
    std::string answer;  // what the hook says
    bool reachesServer;
  } cases[] = {
      {"the hook is content", "", true},
      {"the hook cannot set the link up", "cannot enter the test network: no such namespace", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context ioc;
    tcp::acceptor acceptor(ioc, {asio::ip::make_address("127.0.0.1"), 0});
    acceptor.non_blocking(true);
    engine::Device d({.seed = 1, .name = "client"});
    engine::HeadlessDriver drv(d, 1.0 / 60);
    net::NetRoomSettings s;
    s.port = acceptor.local_endpoint().port();
    s.connectTimeoutSeconds = 1;
    std::atomic<bool> ranElsewhere{false}, ran{false};
    const auto mainThread = std::this_thread::get_id();
    s.onIoThread = [&, answer = c.answer] {
      ran = true;
      ranElsewhere = std::this_thread::get_id() != mainThread;
      return answer;
    };
    Heard heard;
    net::NetRoomService service(d, s);
    service.setListener(&heard);
    service.connect("v2.3", "Ann");
    bool accepted = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && !accepted && heard.failed.empty()) {
      tcp::socket peer(ioc);
      boost::system::error_code ec;
      acceptor.accept(peer, ec);
      accepted = !ec;
      drv.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranElsewhere);
    EXPECT_EQ(accepted, c.reachesServer);
    if (!c.reachesServer) {
      EXPECT_EQ(heard.failed, c.answer);
    }
  }
}

}  // namespace
}  // namespace zepo
