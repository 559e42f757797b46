// A server the table cannot use: a wss:// certificate it refuses, or nobody
// at the address. The player is told why on screen, once: over the
// computer game that Play Online falls back to, and on the connection-lost
// dialog of Play With Friends.
#include <gtest/gtest.h>

#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Text.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "online/RoomServiceFactory.h"
#include "online/net/NetRoomService.h"
#include "roomd/RoomServer.h"
#include "roomd/tests/TestCa.h"

namespace zepo {
namespace {

namespace fs = std::filesystem;

// Binding to port 0 makes the system pick a free port. The acceptor closes on return, so nothing
// listens there and a connect to it is refused at once instead of timing out.
uint16_t closedPort() {
  boost::asio::io_context ioc;
  boost::asio::ip::tcp::acceptor a(ioc, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return a.local_endpoint().port();  // closed again when `a` goes
}

enum class Mode { Online, Friends };

// One table on its own device, seeking a game on `settings`.
struct Table {
  engine::Device d{{.seed = 2, .name = "table"}};
  engine::HeadlessDriver drv{d, 1.0 / 60};
  // The factory and the flags are all set before the load at the end, so the scene starts with
  // them in place.
  Table(const net::NetRoomSettings& settings, Mode mode) {
    registerTableScreens(d.screens());
    d.screens().registerScreen("TitleScene", [](engine::Device&, engine::GameObject&) {});
    // `settings` is captured by value because the factory can run after the constructor's
    // reference has ended.
    RoomServiceFactory::of(d).make = [settings](engine::Device& dev) -> std::unique_ptr<RoomService> {
      return std::make_unique<net::NetRoomService>(dev, settings);
    };
    auto& c = Constants::of(d);
    c.NUM_OF_PLAYERS = 4;
    c.PLAY_LOCAL = c.JOIN_PVT_ROOM = false;
    c.PLAY_WITH_FRIENDS = c.CREATE_PVT_ROOM = mode == Mode::Friends;
    d.screens().load("GameScene");
  }
  // Leaves the table while the device and driver still exist: members are destroyed only after
  // this body has run.
  ~Table() {
    d.screens().load("TitleScene");
    drv.step();
  }
  GameScene* table() {
    auto* t = d.find("Table");
    return t ? t->getComponent<GameScene>() : nullptr;
  }
  // Dereferences without a check, so waits test `table()` first, as in `t.table() && t.gs()...`.
  GameScene& gs() { return *table(); }
  std::string text(const engine::ObjRef& o) { return o.get()->getComponent<engine::Text>()->text; }
  // Frames in real time until `done`, at most `seconds` of it.
  bool until(const std::function<bool()>& done, double seconds = 10) {
    // The deadline is wall-clock time because connecting takes real time, while each step adds a
    // fixed 1/60 s of game time. The 1 ms sleep gives other threads room to run. `done` is tested
    // before the deadline, so a condition that already holds costs no frame.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      drv.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // Game time only, with no sleeping: 5 becomes 300 steps, and a fraction of a frame is dropped.
  void frames(double gameSeconds) {
    for (int i = 0; i < static_cast<int>(gameSeconds * 60); ++i) drv.step();
  }
};

struct ConnectProblem : ::testing::Test {
  fs::path dir;
  std::unique_ptr<testing::TestCa> ca;
  std::vector<std::unique_ptr<roomd::RoomServer>> servers;
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's directory.
    dir = fs::path(::testing::TempDir()) / ("zepo_connect_problem_" + std::to_string(getpid()));
    fs::remove_all(dir);
    ca = std::make_unique<testing::TestCa>(dir, "zepo-test-ca");
  }
  void TearDown() override {
    // The servers go before the directory that holds their certificate and key files.
    servers.clear();
    fs::remove_all(dir);
  }
  // Starts a server with the given certificate and returns settings that trust only the fixture's
  // own authority, whoever issued `id`. Port 0 lets the system choose, so the real port is read
  // after `start`. The check is an EXPECT because an ASSERT cannot be used in a function that
  // returns a value.
  net::NetRoomSettings wss(const testing::TestCa::Issued& id) {
    roomd::ServerOptions o;
    o.port = 0;
    o.tlsCert = id.cert;
    o.tlsKey = id.key;
    servers.push_back(std::make_unique<roomd::RoomServer>(o));
    std::string err;
    EXPECT_TRUE(servers.back()->start(err)) << err;
    net::NetRoomSettings s;
    s.tls = true;
    s.host = "localhost";
    s.port = servers.back()->port();
    s.caFile = ca->certFile;
    return s;
  }
};

TEST_F(ConnectProblem, IsSaidOnScreenInThePlayersWords) {
  testing::TestCa other(dir / "other", "another-ca");
  net::NetRoomSettings nobody;
  nobody.port = closedPort();
  struct Case {
    const char* what;
    net::NetRoomSettings settings;
    const char* said;
  };
  // Each certificate has a single flaw: the foreign one names localhost correctly, the expired one
  // has the right issuer and name, and the last has the right issuer but not the host the client
  // dials. The servers start while this list is built and run until TearDown.
  const std::vector<Case> cases = {
      {"another authority", wss(other.issue("foreign", "DNS:localhost")), "The server's certificate is not trusted."},
      {"expired", wss(ca->issue("expired", "DNS:localhost", -30, -1)), "The server's certificate has expired."},
      {"another name", wss(ca->issue("elsewhere", "DNS:rooms.example.org")),
       "The server's certificate is for another name."},
      {"nobody there", nobody, "The server cannot be reached."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // The inner block destroys this table before the Friends table opens on the same settings.
      Table t(c.settings, Mode::Online);
      ASSERT_TRUE(t.until([&] { return t.table() && t.gs().mIsFakeAIGameStarted; })) << "the computer game";
      EXPECT_TRUE(t.gs().mNotification->activeSelf());
      EXPECT_EQ(t.text(t.gs().mNotificationText), std::string(c.said) + "\nPlaying against the computer.");
      EXPECT_TRUE(t.d.log().contains("failed to connect: ")) << "the cause stays in the log";
      t.frames(GameScene::kConnectProblemSeconds + 0.5);
      EXPECT_FALSE(t.gs().mNotification->activeSelf()) << "for a while, then gone";
      // Another 300 frames would show a notice that came back.
      t.frames(5);
      EXPECT_FALSE(t.gs().mNotification->activeSelf()) << "once";
    }
    {
      Table t(c.settings, Mode::Friends);
      ASSERT_TRUE(t.until([&] { return t.table() && t.gs().mConnectionLostDlg->activeSelf(); }));
      auto* message = t.gs().mConnectionLostDlg->find("dlg/message")->getComponent<engine::Text>();
      EXPECT_EQ(message->text, c.said) << "instead of the bare connection-lost line";
    }
  }
}

}  // namespace
}  // namespace zepo
