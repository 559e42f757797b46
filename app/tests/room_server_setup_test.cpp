// The app's room service: the setting `server`, and hosting the default.
#include <gtest/gtest.h>

#include "app/RoomServerSetup.h"
#include "app/tests/RoomdProcess.h"
#include "engine/HeadlessDriver.h"
#include "online/RoomServiceFactory.h"
#include "roomd/tests/Loopback.h"
#include "roomd/tests/TestCa.h"

#include <filesystem>
#include <unistd.h>

using namespace zepo;
using zepo::testing::Recorder;

namespace {

// One player at a table: a device, the driver that steps it, its room service and a recorder of
// what that service reports. Members are destroyed in reverse order, so the service goes first,
// while the recorder it reports to and the device it was created from are still alive. Keep dev
// first and svc last.
struct Table {
  engine::Device dev;
  engine::HeadlessDriver drv{dev};
  Recorder rec;
  std::unique_ptr<RoomService> svc;
  // The settings go in before the service is installed and created. Passing the same address as
  // server and defaultServer is the case in which the table may host; the tests that must not host
  // pass two different ones.
  Table(const std::string& server, const std::string& defaultServer, const char* name, const std::string& ca = "")
      : dev({.seed = 1, .name = name}) {
    dev.settings().set("server", server);
    if (!ca.empty()) dev.settings().set("server-ca", ca);
    app::installRoomService(dev, defaultServer);
    svc = RoomServiceFactory::of(dev).create(dev);
    rec.svc = svc.get();
    svc->setListener(&rec);
  }
};

// Steps the listed tables in turn on this thread until done() holds. The condition is tested
// before the first step, so one that already holds returns true at once; false means the time ran
// out. A table left out of the list is not stepped, so list each one whose progress the condition
// depends on.
bool pump(const std::vector<Table*>& ts, const std::function<bool()>& done, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    for (auto* t : ts) t->drv.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(RoomServerSetup, NobodyAtTheDefaultSoTheFirstHostsAndTheSecondMeetsIt) {
  const std::string addr = "127.0.0.1:" + std::to_string(zepo::testing::deadPort());
  // Held by pointer so that the host can be destroyed in the middle of the test, while b lives on.
  auto a = std::make_unique<Table>(addr, addr, "a");
  Table b(addr, addr, "b");
  EXPECT_FALSE(a->dev.log().contains("hosting")) << "a local game hosts nothing";

  a->svc->connect("v-test", "a");
  ASSERT_TRUE(pump({a.get()}, [&] { return a->rec.has("lobby"); }));
  EXPECT_TRUE(a->dev.log().contains("room server: nothing answers at " + addr + "; hosting it in this process"));
  room::RoomOptions o;
  o.maxPlayers = 2;
  a->svc->createRoom("R", o);
  ASSERT_TRUE(pump({a.get()}, [&] { return a->rec.has("joined"); }));

  b.svc->connect("v-test", "b");
  ASSERT_TRUE(pump({a.get(), &b}, [&] { return b.rec.has("lobby"); }));
  b.svc->joinRoom("R");
  ASSERT_TRUE(pump({a.get(), &b}, [&] { return b.rec.has("joined") && a->rec.has("memberJoined 2"); }));
  EXPECT_TRUE(b.dev.log().contains("room server: " + addr + " answers; joining it"));
  EXPECT_FALSE(b.dev.log().contains("hosting"));

  // The host quits and its server goes with it: the guest is told at once
  // that the room is gone (not after knocking for the seat hold), and hosts
  // the server itself for whoever comes next.
  b.svc->setBackgroundTimeout(30);
  a.reset();
  // Taken after the reset, so the time the host needs to shut down does not count against the
  // guest.
  const auto quit = std::chrono::steady_clock::now();
  // Either outcome ends the wait, so a wrong one is reported with its cause straight away. The 40
  // s limit lies far beyond the 3 s allowed below, so a late notice still gets its time printed.
  ASSERT_TRUE(pump({&b}, [&] { return b.rec.has("roomGone") || b.rec.has("lost"); }, 40));
  EXPECT_TRUE(b.rec.has("roomGone")) << b.rec.lastCause;
  const double told = std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count();
  std::printf("the guest heard the room is gone %.3f s after its host quit\n", told);
  EXPECT_LT(told, 3.0);
  EXPECT_TRUE(b.dev.log().contains("room server: nothing answers at " + addr + "; hosting it in this process"));
  // A third table proves that b's server really accepts players, which b's log line alone would
  // not.
  Table c(addr, addr, "c");
  c.svc->connect("v-test", "c");
  ASSERT_TRUE(pump({&b, &c}, [&] { return c.rec.has("lobby"); }));
  EXPECT_TRUE(c.dev.log().contains("room server: " + addr + " answers; joining it"));
}

// The host is killed outright: no close frame, the link just drops. The
// guest's first attempt to resume finds nobody at the default address, so
// it hosts the server itself and says the room is gone at once, rather than
// knocking until the seat hold runs out.
TEST(RoomServerSetup, AGuestWhoseHostWasKilledHostsTheServerAndHearsTheRoomIsGone) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("zepo_setup_kill_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The server is a process of its own here, because SIGKILL on one inside the test would end the
  // test too.
  zepo::test::Roomd host(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(host.port, 0) << zepo::test::slurp(dir / "roomd.err");
  const std::string addr = "127.0.0.1:" + std::to_string(host.port);
  Table guest(addr, addr, "guest"), other(addr, addr, "other");
  for (Table* t : {&guest, &other}) {
    t->svc->connect("v-test", t->dev.name());
    ASSERT_TRUE(pump({t}, [&] { return t->rec.has("lobby"); }));
  }
  room::RoomOptions o;
  o.maxPlayers = 2;
  other.svc->createRoom("R", o);
  ASSERT_TRUE(pump({&other}, [&] { return other.rec.has("joined"); }));
  guest.svc->joinRoom("R");
  ASSERT_TRUE(pump({&guest, &other}, [&] { return guest.rec.has("joined"); }));
  guest.svc->setBackgroundTimeout(30);
  // The condition never holds, so both tables are stepped for the full 0.3 s and the false result
  // is expected.
  pump({&guest, &other}, [] { return false; }, 0.3);  // the resume token is in

  kill(host.pid, SIGKILL);
  // Waiting for the child makes sure it is gone, its listening socket included, before the clock
  // starts.
  waitpid(host.pid, nullptr, 0);
  // Once reaped, the number may be given to another process, so it must not be kept for a later
  // signal.
  host.pid = -1;
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(pump({&guest}, [&] { return guest.rec.has("roomGone") || guest.rec.has("lost"); }, 40));
  EXPECT_TRUE(guest.rec.has("roomGone")) << guest.rec.lastCause;
  const double told = std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count();
  std::printf("the guest heard the room is gone %.3f s after its host was killed\n", told);
  EXPECT_LT(told, 3.0);
  EXPECT_TRUE(guest.dev.log().contains("room server: nothing answers at " + addr + "; hosting it in this process"));
  std::filesystem::remove_all(dir);
}

TEST(RoomServerSetup, AnotherAddressIsUsedAsGivenAndNeverHosted) {
  const std::string dead = "127.0.0.1:" + std::to_string(zepo::testing::deadPort());
  // The setting differs from the default, so the silent address ends in a failure instead of a
  // hosted server.
  Table t(dead, "127.0.0.1:1", "t");
  t.svc->connect("v-test", "t");
  ASSERT_TRUE(pump({&t}, [&] { return t.rec.has("failed"); }));
  EXPECT_TRUE(t.dev.log().contains("room server: " + dead));
  EXPECT_FALSE(t.dev.log().contains("hosting"));
}

TEST(RoomServerSetup, AnUnreadableAddressLeavesOnlinePlayOffline) {
  // Among these, 99999 is above the highest port, 65535, and the last two are a wss address with
  // no host and one with a space in its path.
  for (const char* bad : {"nonsense", "127.0.0.1:99999", "127.0.0.1:0", "https://127.0.0.1:7420", "wss://", "wss://h/a b"}) {
    Table t(bad, "127.0.0.1:1", "t");
    t.svc->connect("v-test", "t");
    // Nothing is pumped first: the failure has to be reported from within connect itself.
    EXPECT_TRUE(t.rec.has("failed")) << bad;
    EXPECT_TRUE(t.dev.log().contains("online play stays offline")) << bad;
  }
}

TEST(RoomServerSetup, AWssSettingWithItsAuthorityReachesATlsServer) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / ("zepo_setup_tls_" + std::to_string(getpid()));
  zepo::testing::TestCa ca(dir, "setup-ca");
  // The certificate names localhost, so the address below must say localhost and not 127.0.0.1.
  const auto id = ca.issue("server", "DNS:localhost");
  roomd::ServerOptions o;
  // Port 0 lets the system pick a free port, which is read back once the server has started.
  o.port = 0;
  o.tlsCert = id.cert;
  o.tlsKey = id.key;
  roomd::RoomServer srv(o);
  std::string err;
  ASSERT_TRUE(srv.start(err)) << err;
  const std::string url = "wss://localhost:" + std::to_string(srv.port()) + "/zepo";

  Table t(url, "127.0.0.1:1", "t", ca.certFile);
  t.svc->connect("v-test", "t");
  ASSERT_TRUE(pump({&t}, [&] { return t.rec.has("lobby") || t.rec.has("failed"); }));
  EXPECT_TRUE(t.rec.has("lobby")) << t.rec.lastCause;
  EXPECT_TRUE(t.dev.log().contains("room server: " + url));

  // The same address without the authority: refused, and the table falls back.
  Table u(url, "127.0.0.1:1", "u");
  // The server is still running and only the server-ca setting is absent, so trust is the one
  // difference from the table above.
  u.svc->connect("v-test", "u");
  ASSERT_TRUE(pump({&u}, [&] { return u.rec.has("lobby") || u.rec.has("failed"); }));
  EXPECT_TRUE(u.rec.has("failed"));
  // The cause is checked too, since a refused connection would also record a failure.
  EXPECT_NE(u.rec.lastCause.find("not signed by an authority this client trusts"), std::string::npos) << u.rec.lastCause;
  std::filesystem::remove_all(dir);
}
