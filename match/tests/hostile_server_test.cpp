// An online game on a fake room server that breaks the protocol once the
// game has begun: resumes that claim events it never sends, floods, frames
// it cannot read, a session it ends unasked. The player is told the
// connection is lost, once, the table does not resume into that server
// again, and memory and frames stay bounded meanwhile.
#include <gtest/gtest.h>

#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <unistd.h>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/online/MultiplayerManager.h"
#include "online/RoomServiceFactory.h"
#include "online/net/NetRoomService.h"
#include "online/net/Wire.h"

#ifdef __SANITIZE_ADDRESS__
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
#endif

namespace zepo {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

size_t residentBytes() {
  std::ifstream f("/proc/self/statm");
  size_t pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// One connection of the fake server, on its thread.
struct Conn {
  websocket::stream<tcp::socket> ws;
  const std::atomic<bool>& stop;
  beast::error_code ec;
  bool ok() const { return !ec && !stop; }
  std::optional<room::Request> read() {
    beast::flat_buffer b;
    ws.read(b, ec);
    if (ec) return std::nullopt;
    net::wire::DecodeError err;
    auto r = net::wire::decodeRequest(std::string_view(static_cast<const char*>(b.data().data()), b.size()), err);
    if (!r) return std::nullopt;
    return r->request;
  }
  bool send(const room::Event& e) { return sendBytes(net::wire::encodeEvent(e)); }
  bool sendBytes(const std::string& bytes) {
    ws.write(asio::buffer(bytes), ec);
    return ok();
  }
  bool chat(int i) {
    room::MessagePayload p{"onReceivedChatMessge", {std::string("fake"), "line " + std::to_string(i), int32_t{1}}};
    return sendBytes(net::wire::encodeMessage(1, p));
  }
  // Gone without a close frame, as when a link drops.
  void drop() { beast::get_lowest_layer(ws).close(ec); }
  // Reads (and drops) what the client sends until it goes.
  void drain() {
    while (ok() && read()) {
    }
  }
};

// Accepts connections one after another; `script` runs each (its index
// counts from 0) and returns when done with it.
class FakeServer {
 public:
  using Script = std::function<void(Conn&, int index)>;
  explicit FakeServer(Script script) : mScript(std::move(script)) {
    mThread = std::thread([this] { run(); });
  }
  ~FakeServer() {
    mStop = true;
    // A blocking accept does not see the acceptor close: a last connection wakes it.
    beast::error_code ignored;
    asio::io_context ioc;
    tcp::socket poke(ioc);
    poke.connect({asio::ip::make_address("127.0.0.1"), mPort}, ignored);
    mThread.join();
  }
  uint16_t port() const { return mPort; }
  int accepted() const { return mAccepted; }

 private:
  void run() {
    while (!mStop) {
      tcp::socket s(mIoc);
      beast::error_code ec;
      mAcceptor.accept(s, ec);
      if (ec || mStop) return;
      Conn c{websocket::stream<tcp::socket>(std::move(s)), mStop, {}};
      c.ws.accept(c.ec);
      if (c.ec) continue;
      c.ws.binary(true);
      mScript(c, mAccepted++);
    }
  }

  Script mScript;
  std::atomic<bool> mStop{false};
  std::atomic<int> mAccepted{0};
  asio::io_context mIoc;
  tcp::acceptor mAcceptor{mIoc, {asio::ip::make_address("127.0.0.1"), 0}};
  uint16_t mPort = mAcceptor.local_endpoint().port();
  std::thread mThread;
};

// The first connection: the lobby, a room of two with the fake as master,
// a resume token, and the master's start of the game.
bool intoAGame(Conn& c) {
  while (c.ok()) {
    auto r = c.read();
    if (!r) return false;
    if (std::holds_alternative<room::Connect>(*r)) {
      c.send(room::Connected{});
      c.send(room::JoinedLobby{});
    } else if (std::holds_alternative<room::JoinRandom>(*r)) {
      room::JoinedRoom j;
      j.name = "KVRoom0.016";
      j.maxPlayers = 2;
      j.open = j.visible = true;
      j.localNumber = 2;
      j.masterNumber = 1;
      j.members = {room::MemberRecord{1, "fake", {}}, room::MemberRecord{2, "", {}}};
      c.send(j);
      c.send(room::ResumeToken{std::string(48, 'a')});
      return c.sendBytes(net::wire::encodeMessage(1, room::MessagePayload{"onWaitTimeOver", {}}));
    }
  }
  return false;
}

// A resume: the request, then `resumed` claiming `missed` events past it.
bool resumed(Conn& c, int64_t missed) {
  while (c.ok()) {
    auto r = c.read();
    if (!r) return false;
    if (auto* q = std::get_if<room::Resume>(&*r)) return c.send(room::Resumed{std::string(48, 'b'), 0, q->received + missed});
  }
  return false;
}

struct HostileServer : ::testing::Test {
  engine::Device d{{.seed = 5, .name = "table"}};
  engine::HeadlessDriver drv{d, 1.0 / 60};
  std::unique_ptr<FakeServer> server;
  double worstFrame = 0;
  size_t base = 0, peak = 0;

  void open(FakeServer::Script script) {
    server = std::make_unique<FakeServer>(std::move(script));
    registerTableScreens(d.screens());
    d.screens().registerScreen("TitleScene", [](engine::Device&, engine::GameObject&) {});
    net::NetRoomSettings ns;
    ns.port = server->port();
    RoomServiceFactory::of(d).make = [ns](engine::Device& dev) -> std::unique_ptr<RoomService> {
      return std::make_unique<net::NetRoomService>(dev, ns);
    };
    auto& c = Constants::of(d);
    c.NUM_OF_PLAYERS = 2;
    c.PLAY_LOCAL = c.PLAY_WITH_FRIENDS = c.CREATE_PVT_ROOM = c.JOIN_PVT_ROOM = false;
    base = residentBytes();
    d.screens().load("GameScene_2P");
  }
  void TearDown() override {
    d.screens().load("TitleScene");
    for (int i = 0; i < 3; ++i) drv.step();
    server.reset();
  }
  GameScene* table() {
    auto* t = d.find("Table");
    return t ? t->getComponent<GameScene>() : nullptr;
  }
  GameScene& gs() { return *table(); }
  MultiplayerManager& mm() { return *gs().mMultiplayerMgr; }
  bool gameStarted() { return table() && gs().mMultiplayerMgr && mm().mGameStarted; }
  bool connectionLostShown() { return table() && gs().mConnectionLostDlg->activeSelf(); }
  bool reconnectingShown() { return table() && gs().mReconnecting->activeSelf(); }
  // Frames in real time (each a sixtieth of a second of the game's), until
  // `done` or `seconds` of real time.
  // `pauseMs` between frames: a flood's test pauses longer, so that what the
  // server sends outruns the frames even in a slow (sanitized) build.
  void run(double seconds, const std::function<bool()>& done = [] { return false; }, int pauseMs = 2) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
      const auto t0 = std::chrono::steady_clock::now();
      drv.step();
      worstFrame = std::max(worstFrame, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      peak = std::max(peak, residentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
  }
  size_t grown() const { return peak - std::min(peak, base); }
  // The figures, in the test's XML report.
  void record() {
    RecordProperty("grown_kib", std::to_string(grown() >> 10));
    RecordProperty("worst_frame_ms", std::to_string(static_cast<int>(worstFrame * 1000)));
  }
};

constexpr size_t kMemoryBound = 100u << 20;
#ifdef __SANITIZE_ADDRESS__
constexpr double kFrameBound = 1.0;
#else
constexpr double kFrameBound = 0.25;  // generous: the machine is shared
#endif

struct Resume {
  const char* what;
  int64_t missed;  // what `resumed` claims
  int sent;        // events that then come, one a millisecond (-1: without end)
  bool lost;
};

struct Resumes : HostileServer, ::testing::WithParamInterface<Resume> {};

TEST_P(Resumes, ClaimsPastWhatTheServerKeepsOrNeverKeptEndTheGameOnce) {
  const Resume k = GetParam();
  open([k](Conn& c, int index) {
    if (index == 0) {
      if (intoAGame(c)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        c.drop();
      }
      return;
    }
    if (index > 1 || !resumed(c, k.missed)) return c.drain();
    for (int i = 0; c.ok() && (k.sent < 0 || i < k.sent); ++i) {
      if (!c.chat(i)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    c.drain();
  });
  run(5, [&] { return gameStarted() && reconnectingShown(); });
  ASSERT_TRUE(reconnectingShown()) << "the link dropped in the game";
  // The game's catch-up time-out is 10 s of its clock; the frames run it
  // several times faster than real time.
  run(8, [&] { return connectionLostShown() || (!k.lost && !reconnectingShown() && !mm().catchingUp()); });
  EXPECT_EQ(connectionLostShown(), k.lost) << k.what;
  EXPECT_FALSE(reconnectingShown()) << k.what;
  if (k.lost) {
    run(1);
    EXPECT_EQ(server->accepted(), 2) << k.what << ": no resume into that server again";
    EXPECT_EQ(d.log().count("connection lost: "), 1u) << k.what;
  }
  record();
  EXPECT_LT(grown(), kMemoryBound) << k.what;
  EXPECT_LT(worstFrame, kFrameBound) << k.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resumes,
    ::testing::Values(Resume{"an honest resume: five missed, five sent", 5, 5, false},
                      Resume{"a claim past 2^40 with chat arriving without end", int64_t{1} << 40, -1, true},
                      Resume{"a paced replay of 100,000", 100000, 100000, true},
                      Resume{"a claim of 300 of which none come", 300, 0, true}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

struct Fault {
  const char* what;
  std::function<bool(Conn&)> act;  // false once the client has gone
  const char* logged;
};

struct Faults : HostileServer, ::testing::WithParamInterface<Fault> {};

// Whatever the server did wrong inside the room, it would do again after a
// resume: the connection is lost, the player told, no second connection.
TEST_P(Faults, InsideTheRoomAreALostConnectionWithoutAResume) {
  const Fault& k = GetParam();
  open([&k](Conn& c, int index) {
    if (index == 0 && intoAGame(c)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      while (c.ok() && k.act(c)) {
      }
    }
    c.drain();
  });
  run(6, [&] { return connectionLostShown(); }, 25);
  EXPECT_TRUE(connectionLostShown()) << k.what;
  run(1);
  EXPECT_EQ(server->accepted(), 1) << k.what;
  EXPECT_TRUE(d.log().contains(k.logged)) << k.what;
  EXPECT_FALSE(reconnectingShown()) << k.what;
  record();
  EXPECT_LT(grown(), kMemoryBound) << k.what;
  EXPECT_LT(worstFrame, kFrameBound) << k.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Faults,
    ::testing::Values(
        Fault{"a flood of away and back",
              [](Conn& c) { return c.send(room::MemberAway{1}) && c.send(room::MemberBack{1}); },
              "it sends more than the game can take in"},
        Fault{"a flood of tokens", [](Conn& c) { return c.send(room::ResumeToken{std::string(48, 'c')}); },
              "it sends more than the game can take in"},
        Fault{"a frame that is not one", [](Conn& c) { return c.sendBytes("\xc1") && false; },
              "unreadable frame from the server"},
        // The real server sends it to a member whose seat a resume took over.
        Fault{"a disconnected never asked for", [](Conn& c) { return c.send(room::Disconnected{}) && false; },
              "the server ended the session"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace zepo
