// A table seeking a room on a bad server: a fake room server on loopback
// that, once the table is in its room, sends chat lines or "member joined"
// without end. The table's memory stays bounded and its frames on time.
#include <gtest/gtest.h>

#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Text.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/online/MultiplayerManager.h"
#include "online/RoomServiceFactory.h"
#include "online/net/NetRoomService.h"
#include "online/net/Wire.h"

#ifdef __SANITIZE_ADDRESS__
// Freed memory waits in the sanitizer's quarantine (256 MB by default) and
// would count as the table's; a small one leaves the table's own to measure.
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

// Answers a connect and a random join like zepo-roomd, then runs `flood`,
// which writes events until the client goes away (it says false then). The
// flood never reaches back through the fixture's pointer to the server:
// that is null while the server's destructor waits for this thread.
class FakeServer {
 public:
  using Flood = std::function<bool(websocket::stream<tcp::socket>&)>;
  explicit FakeServer(Flood flood) : mFlood(std::move(flood)) {
    mThread = std::thread([this] { run(); });
  }
  ~FakeServer() {
    mStop = true;
    beast::error_code ignored;
    mAcceptor.close(ignored);
    mThread.join();
  }
  uint16_t port() const { return mPort; }
  std::atomic<bool> mStop{false};

 private:
  void run() {
    tcp::socket s(mIoc);
    beast::error_code ec;
    mAcceptor.accept(s, ec);
    if (ec) return;
    websocket::stream<tcp::socket> ws(std::move(s));
    ws.accept(ec);
    if (ec) return;
    ws.binary(true);
    auto send = [&](const room::Event& e) { ws.write(asio::buffer(net::wire::encodeEvent(e)), ec); };
    while (!ec && !mStop) {
      beast::flat_buffer b;
      ws.read(b, ec);
      if (ec) return;
      net::wire::DecodeError err;
      auto r = net::wire::decodeRequest(
          std::string_view(static_cast<const char*>(b.data().data()), b.size()), err);
      if (!r) return;
      if (std::holds_alternative<room::Connect>(r->request)) {
        send(room::Connected{});
        send(room::JoinedLobby{});
      } else if (std::holds_alternative<room::JoinRandom>(r->request)) {
        room::JoinedRoom j;
        j.name = "KVRoom0.016";
        j.maxPlayers = 4;
        j.open = j.visible = true;
        j.localNumber = 2;
        j.masterNumber = 1;
        j.members = {room::MemberRecord{1, "fake", {}}, room::MemberRecord{2, "", {}}};
        send(j);
        break;
      }
    }
    while (!ec && !mStop && mFlood(ws)) {
    }
  }

  Flood mFlood;
  asio::io_context mIoc;
  tcp::acceptor mAcceptor{mIoc, {asio::ip::make_address("127.0.0.1"), 0}};
  uint16_t mPort = mAcceptor.local_endpoint().port();
  std::thread mThread;
};

struct Intake : ::testing::Test {
  engine::Device d{{.seed = 3, .name = "table"}};
  engine::HeadlessDriver drv{d, 1.0 / 60};
  std::unique_ptr<FakeServer> server;
  double worstFrame = 0;
  size_t peak = 0;
  std::atomic<int> sent{0};  // what the server thread counts, alive as long as it runs

  void open(FakeServer::Flood flood) {
    server = std::make_unique<FakeServer>(std::move(flood));
    registerTableScreens(d.screens());
    d.screens().registerScreen("TitleScene", [](engine::Device&, engine::GameObject&) {});
    net::NetRoomSettings ns;
    ns.port = server->port();
    RoomServiceFactory::of(d).make = [ns](engine::Device& dev) -> std::unique_ptr<RoomService> {
      return std::make_unique<net::NetRoomService>(dev, ns);
    };
    auto& c = Constants::of(d);
    c.NUM_OF_PLAYERS = 4;
    c.PLAY_LOCAL = c.PLAY_WITH_FRIENDS = c.CREATE_PVT_ROOM = c.JOIN_PVT_ROOM = false;
    d.screens().load("GameScene");
  }
  // The table goes first: its connection closes, so the fake server's
  // blocked writes end.
  void TearDown() override {
    d.screens().load("TitleScene");
    for (int i = 0; i < 3; ++i) drv.step();
    server.reset();
  }
  GameScene& gs() { return *d.find("Table")->getComponent<GameScene>(); }
  bool localGame() {
    auto* t = d.find("Table");
    return t && t->getComponent<GameScene>()->mIsFakeAIGameStarted;
  }
  // Frames in real time; the longest one and the peak memory.
  void run(double seconds, const std::function<bool()>& done = [] { return false; }) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
      const auto t0 = std::chrono::steady_clock::now();
      drv.step();
      worstFrame = std::max(worstFrame, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      peak = std::max(peak, residentBytes());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  size_t chatLines() {
    const std::string& t = gs().mChatComp->mChatArea->text;
    return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
  }
};

constexpr size_t kMemoryBound = 100u << 20;
#ifdef __SANITIZE_ADDRESS__
constexpr double kFrameBound = 1.0;  // a sanitized frame is several times slower
#else
constexpr double kFrameBound = 0.25;  // generous: the machine is shared
#endif

// As fast as the socket takes them (the backlog fills within a frame and
// the server is cut off), or at a steady thousand lines a second (the table
// keeps up and its log keeps the last lines).
struct EndlessChat : Intake, ::testing::WithParamInterface<bool> {};

TEST_P(EndlessChat, KeepsTheLastLinesAndTheBacklogBounded) {
  const bool burst = GetParam();
  const std::string line(180, 'x');
  open([this, line, burst](websocket::stream<tcp::socket>& ws) {
    room::MessagePayload p{"onReceivedChatMessge",
                           {std::string("fake"), line + std::to_string(sent.load()), int32_t{1}}};
    beast::error_code ec;
    ws.write(asio::buffer(net::wire::encodeMessage(1, p)), ec);
    if (ec) return false;
    ++sent;
    if (!burst) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  });
  const size_t base = residentBytes();
  run(3);
  // More than the backlog holds (1024 events), or a steady thousand a second.
  EXPECT_GT(sent, 1024) << "the server sent enough to matter";
  EXPECT_EQ(chatLines(), kChatLogLines);
  EXPECT_LT(peak - std::min(peak, base), kMemoryBound);
  EXPECT_LT(worstFrame, kFrameBound);
  const bool cut = d.log().contains("protocol fault of the server: it sends more than the game can take in");
  if (burst) {
    EXPECT_TRUE(cut);
    EXPECT_TRUE(localGame()) << "a seeker whose server is cut off falls back at once";
  } else {
    EXPECT_FALSE(cut) << "a table that keeps up keeps its connection";
  }
}

INSTANTIATE_TEST_SUITE_P(Rate, EndlessChat, ::testing::Values(true, false));

TEST_F(Intake, EndlessJoinsEndAtTheRoomsMaximumAsAFaultOfTheServer) {
  open([this](websocket::stream<tcp::socket>& ws) {
    beast::error_code ec;
    ws.write(asio::buffer(net::wire::encodeEvent(room::MemberJoined{room::MemberRecord{3 + sent++, "x", {}}})), ec);
    return !ec;
  });
  const size_t base = residentBytes();
  run(4, [&] { return localGame(); });
  EXPECT_TRUE(d.log().contains("protocol fault of the server: a member joined a full room of 4"));
  EXPECT_TRUE(gs().mIsFakeAIGameStarted) << "the seeker falls back to a local game at once";
  EXPECT_LT(peak - std::min(peak, base), kMemoryBound);
  EXPECT_LT(worstFrame, kFrameBound);
}

TEST_F(Intake, AMemberNumberTwiceIsAFaultOfTheServer) {
  open([this](websocket::stream<tcp::socket>& ws) {
    beast::error_code ec;
    if (sent++ == 0)
      ws.write(asio::buffer(net::wire::encodeEvent(room::MemberJoined{room::MemberRecord{1, "again", {}}})), ec);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return !ec;
  });
  run(4, [&] { return localGame(); });
  EXPECT_TRUE(d.log().contains("protocol fault of the server: member 1 joined twice"));
  EXPECT_TRUE(gs().mIsFakeAIGameStarted);
}

}  // namespace
}  // namespace zepo
