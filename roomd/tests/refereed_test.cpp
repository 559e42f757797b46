// Refereed rooms over a real server and real WebSocket links: every byte a
// member receives during whole games is kept and read back as that
// member's view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "online/room/MemberView.h"
#include "roomd/GameRecords.h"
#include "roomd/RoomServer.h"
#include "roomd/tests/Loopback.h"

namespace zepo {
namespace {

using Clock = std::chrono::steady_clock;
using testing::RawClient;

double secondsNow() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

struct Member {
  room::MemberView view;
  std::string bytes;  // every frame it received, back to back
  std::vector<std::string> problems;
  bool referee = false;  // `connected` said so
  bool marked = false;   // its room came back "refereed"
};

// One member on its own thread: joins, plays honestly from its view until
// its game is over or ended, then leaves.
void play(uint16_t port, int index, int seats, Member& m) {
  RawClient c(port);
  c.sendRequest(room::Connect{"v-test", "p" + std::to_string(index)});
  room::RoomOptions o;
  o.maxPlayers = seats;
  o.properties = {{room::kAskReferee, room::kRefereeProtocol}};
  if (index == 0) c.sendRequest(room::CreateRoom{"ref" + std::to_string(seats), o});
  const auto end = Clock::now() + std::chrono::seconds(60);
  bool joined = false;
  int32_t answered = -1;
  while (Clock::now() < end) {
    std::string raw;
    auto e = c.next(&raw);
    if (!e) {
      m.problems.push_back("closed");
      return;
    }
    m.bytes += raw;
    if (auto* x = std::get_if<room::Connected>(&*e)) m.referee = x->referee;
    if (std::holds_alternative<room::JoinedLobby>(*e) && index > 0) {
      // Join once the creator's room is there.
      c.sendRequest(room::JoinRoom{"ref" + std::to_string(seats)});
    }
    if (auto* x = std::get_if<room::JoinFailed>(&*e)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      c.sendRequest(room::JoinRoom{"ref" + std::to_string(seats)});
      (void)x;
    }
    if (auto* x = std::get_if<room::JoinedRoom>(&*e)) {
      joined = true;
      m.marked = x->properties.count(room::kRefereed) != 0;
    }
    if (auto* x = std::get_if<room::Error>(&*e)) m.problems.push_back("error: " + x->reason);
    auto* msg = std::get_if<room::MessageReceived>(&*e);
    if (!msg || msg->sender != 0) continue;
    if (!m.view.take(*msg->payload, secondsNow()) && !m.view.fault.empty()) m.problems.push_back(m.view.fault);
    if (m.view.over || m.view.ended) break;
    // Its move, once its turn has begun on its table.
    if (m.view.turn == m.view.me && answered != m.view.seq) {
      const double wait = m.view.turnStart - secondsNow();
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
      if (auto a = m.view.nextIntent(secondsNow())) {
        answered = m.view.seq;
        c.sendRequest(room::SendMessage{room::kIntent, *a, room::Target::Master, 0});
      }
    }
  }
  if (!joined) m.problems.push_back("never joined");
  c.sendRequest(room::Disconnect{});
}

// The msgpack bytes of a run of small ints as an int array holds them.
std::string fixints(const std::vector<int>& v) {
  std::string s;
  for (int i : v) s.push_back(static_cast<char>(i));  // positive fixint: the byte is the number
  return s;
}

TEST(RefereedServer, EveryByteAMemberGetsHoldsOnlyWhatItsPlayerMaySee) {
  std::mutex mu;
  std::vector<std::string> records;
  roomd::ServerOptions o;
  o.port = 0;
  o.threads = 2;
  o.limits.acceptedVersions = {"v-test"};
  o.limits.referee = true;
  o.limits.refereePace = 0.02;  // whole games in seconds; the rules' order of things unchanged
  o.limits.onRecord = [&](const std::string&, const std::string& lines) {
    std::lock_guard l(mu);
    records.push_back(lines);
  };
  roomd::RoomServer srv(o);
  std::string err;
  ASSERT_TRUE(srv.start(err)) << err;
  for (int seats : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(seats) + " seats");
    std::vector<Member> members(static_cast<size_t>(seats));
    std::vector<std::thread> threads;
    for (int i = 0; i < seats; ++i) {
      threads.emplace_back(play, srv.port(), i, seats, std::ref(members[static_cast<size_t>(i)]));
      if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (auto& t : threads) t.join();
    std::string record;
    {
      std::lock_guard l(mu);
      ASSERT_EQ(records.size(), static_cast<size_t>(seats - 1)) << "one record per game";
      record = records.back();
    }
    // The deck order, as the server dealt it.
    const auto at = record.find("\"indices\":[");
    ASSERT_NE(at, std::string::npos);
    std::vector<int> order;
    for (size_t i = at + 11; record[i] != ']';) {
      size_t used = 0;
      order.push_back(std::stoi(record.substr(i), &used));
      i += used;
      if (record[i] == ',') ++i;
    }
    ASSERT_EQ(order.size(), 54u);
    for (auto& m : members) {
      EXPECT_TRUE(m.referee);
      EXPECT_TRUE(m.marked);
      EXPECT_EQ(m.problems, std::vector<std::string>{});
      EXPECT_TRUE(m.view.over);
      // What it held by its own view is its hand as the server shows it at the end.
      auto mine = m.view.hand, shown = m.view.revealed[m.view.me];
      std::sort(mine.begin(), mine.end());
      std::sort(shown.begin(), shown.end());
      EXPECT_EQ(mine, shown);
      // Every card it was shown before the end was its own or laid for all.
      for (auto& s : m.view.shown) EXPECT_TRUE(s.own || s.laid || s.reveal) << s.id;
      // The pile's order never went out: no run of eight of it, anywhere in the bytes.
      const std::vector<int> pile(order.begin() + 7 * seats, order.end());
      for (size_t i = 0; i + 8 <= pile.size(); ++i)
        EXPECT_EQ(m.bytes.find(fixints({pile.begin() + static_cast<long>(i), pile.begin() + static_cast<long>(i) + 8})),
                  std::string::npos);
    }
  }
  srv.stop();
}

TEST(RefereedServer, ARelayOnlyServerSaysSoAndMarksNoRoom) {
  roomd::ServerOptions o;
  o.port = 0;
  o.threads = 1;
  roomd::RoomServer srv(o);
  std::string err;
  ASSERT_TRUE(srv.start(err)) << err;
  RawClient c(srv.port());
  c.sendRequest(room::Connect{"v", "x"});
  room::RoomOptions r;
  r.maxPlayers = 2;
  r.properties = {{room::kAskReferee, room::kRefereeProtocol}};
  c.sendRequest(room::CreateRoom{"r", r});
  bool sawConnected = false;
  while (auto e = c.next()) {
    if (auto* x = std::get_if<room::Connected>(&*e)) {
      sawConnected = true;
      EXPECT_FALSE(x->referee);
      EXPECT_TRUE(x->joinOrCreate);
    }
    if (auto* j = std::get_if<room::JoinedRoom>(&*e)) {
      EXPECT_EQ(j->properties.count(room::kRefereed), 0u);
      break;
    }
  }
  EXPECT_TRUE(sawConnected);
  srv.stop();
}

TEST(GameRecords, TheFolderIsTheServersAloneAndEachGameAFileOnlyItsOwnerReads) {
  char tmpl[] = "/tmp/zepo-records-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string base = tmpl;
  roomd::GameRecords r;
  std::string err;
  ::chmod(base.c_str(), 0755);
  EXPECT_FALSE(r.open(base, err));  // others may look in: refused
  EXPECT_NE(err.find("closed to others"), std::string::npos) << err;
  const std::string dir = base + "/records";
  ASSERT_TRUE(r.open(dir, err)) << err;  // made, 0700
  struct stat st{};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(r.write("{\"ev\":\"table\"}\n"));
  ASSERT_TRUE(r.write("{\"ev\":\"order\"}\n"));
  std::vector<std::string> files;
  DIR* d = ::opendir(dir.c_str());
  while (auto* e = ::readdir(d))
    if (e->d_name[0] != '.') files.push_back(e->d_name);
  ::closedir(d);
  ASSERT_EQ(files.size(), 2u);
  for (auto& f : files) {
    ASSERT_EQ(::stat((dir + "/" + f).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
    EXPECT_EQ(f.rfind("game-", 0), 0u);
    ::unlink((dir + "/" + f).c_str());
  }
  ::rmdir(dir.c_str());
  ::rmdir(base.c_str());
}

}  // namespace
}  // namespace zepo
