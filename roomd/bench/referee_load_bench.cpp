// zepo-referee-bench: refereed tables of four against a running zepo-roomd,
// each member an honest player from its own view at a player's pace (a
// think of 1 to 3 s once its turn has begun), chatting now and then; games
// follow games. Reports the time from an intent leaving a member to its
// outcome reaching that member (p50, p99, max) over a measured window, the
// moves judged, and with --pid the server's CPU per move and its resident
// memory.
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "online/net/HostPort.h"
#include "online/net/Wire.h"
#include "online/room/MemberView.h"
#include "online/room/Referee.h"
#include "online/room/Rooms.h"

using namespace zepo;
namespace wire = zepo::net::wire;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock in seconds. The window bounds, the send times and the times given to the view
// come from here, so they can be compared with each other.
double secondsNow() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// One instance serves the bots of all threads: the counters are atomic, and `latencies` is touched
// only under `mu`.
struct Stats {
  std::mutex mu;
  std::vector<double> latencies;  // ms, in the window
  std::atomic<uint64_t> moves{0}, refused{0}, chats{0}, games{0}, joined{0}, failed{0};
  // At 1e300 no time lies in the window, so nothing is timed until main() sets the start. The end
  // is still far off at that moment, so the window opens cleanly.
  std::atomic<double> windowStart{1e300}, windowEnd{1e300};
  bool inWindow(double t) const { return t >= windowStart.load() && t < windowEnd.load(); }
};

// Bots keep a reference to this, not a copy, so it has to outlive them and stay unchanged once
// they run.
struct Options {
  tcp::endpoint ep;
  int tables = 2500, seats = 4;
  double chatEvery = 20, thinkMin = 1, thinkMax = 3;
  std::string version = "v-bench";
};

// One member of one table. Its handlers all run on one io_context with one thread, so its fields
// need no lock. Each pending handler holds a shared_ptr, so a bot must be owned by one before
// start() is called.
struct Bot : std::enable_shared_from_this<Bot> {
  websocket::stream<beast::tcp_stream> ws;
  asio::steady_timer moveTimer, chatTimer, joinTimer;
  beast::flat_buffer buf;
  // The front string is the buffer of the write in progress. A deque leaves its elements in place
  // on push_back, so frames can be queued meanwhile.
  std::deque<std::string> outq;
  bool writing = false;
  room::MemberView view;
  const Options& opt;
  Stats& st;
  int table, index;
  std::mt19937 rng;
  // The view.seq a move was last planned for, so that further messages under the same seq do not
  // plan a second one.
  int32_t answered = -1;
  double sentAt = 0;
  // `waiting`: an intent has left and its outcome has not come. `again`: the next game has already
  // been asked for, once per finished game.
  bool waiting = false, again = false;

  // The fixed seed repeats the same draws on every run. Table 2, seat 3 gets 17; with up to seven
  // seats no two bots share a seed.
  Bot(asio::io_context& io, const Options& o, Stats& s, int t, int i)
      : ws(io), moveTimer(io), chatTimer(io), joinTimer(io), opt(o), st(s), table(t), index(i),
        rng(static_cast<unsigned>(t * 7 + i)) {}

  std::string roomName() const { return "bench" + std::to_string(table); }

  // Connect, WebSocket handshake, then the connect request and the read loop. Joining waits for
  // the lobby event, which onEvent() handles.
  void start() {
    auto self = shared_from_this();
    beast::get_lowest_layer(ws).async_connect(opt.ep, [self](beast::error_code ec) {
      if (ec) return self->fail();
      self->ws.async_handshake("127.0.0.1", "/", [self](beast::error_code ec2) {
        if (ec2) return self->fail();
        self->ws.binary(true);
        self->send(wire::encodeRequest(room::Connect{self->opt.version, "b" + std::to_string(self->index)}));
        self->read();
      });
    });
  }
  void fail() { ++st.failed; }
  // A Beast stream allows one write at a time, so a frame is written at once only when none is in
  // flight. Otherwise the completion of the current write takes it from the queue.
  void send(std::string frame) {
    outq.push_back(std::move(frame));
    if (!writing) write();
  }
  void write() {
    writing = true;
    auto self = shared_from_this();
    ws.async_write(asio::buffer(outq.front()), [self](beast::error_code ec, size_t) {
      // Popped only now, because the write was reading from this string. After an error `writing`
      // stays true, so later frames are queued but not written.
      self->outq.pop_front();
      if (ec) return self->fail();
      if (!self->outq.empty()) self->write();
      else self->writing = false;
    });
  }
  void read() {
    auto self = shared_from_this();
    ws.async_read(buf, [self](beast::error_code ec, size_t) {
      // A read error ends the loop without counting in `failed`.
      if (ec) return;
      const std::string bytes = beast::buffers_to_string(self->buf.data());
      // The event is copied out first; the buffer must then be emptied, or the next message would
      // be appended behind this one.
      self->buf.consume(self->buf.size());
      wire::DecodeError err;
      if (auto e = wire::decodeEvent(bytes, err)) self->onEvent(*e);
      self->read();
    });
  }
  // Seat 0 creates the table's room and the others join it by name. Setting the timer anew cancels
  // an earlier wait, whose handler then returns on its error code.
  void joinLater(double seconds) {
    auto self = shared_from_this();
    joinTimer.expires_after(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    joinTimer.async_wait([self](beast::error_code ec) {
      if (ec) return;
      if (self->index == 0) {
        room::RoomOptions o;
        o.maxPlayers = self->opt.seats;
        o.properties = {{room::kAskReferee, room::kRefereeProtocol}};
        self->send(wire::encodeRequest(room::CreateRoom{self->roomName(), o}));
      } else {
        self->send(wire::encodeRequest(room::JoinRoom{self->roomName()}));
      }
    });
  }
  void onEvent(const room::Event& e) {
    // A busy server refuses seats for a while: ask again shortly.
    if (std::holds_alternative<room::JoinedLobby>(e) || std::holds_alternative<room::JoinFailed>(e)) {
      // The creator goes at once from the lobby and retries after 0.2 s; the others wait 0.3 s
      // each time. A join that comes before the room exists is therefore simply repeated.
      return joinLater(index == 0 ? (std::holds_alternative<room::JoinedLobby>(e) ? 0 : 0.2) : 0.3);
    }
    if (std::holds_alternative<room::JoinedRoom>(e)) {
      ++st.joined;
      chatLater();
      return;
    }
    auto* m = std::get_if<room::MessageReceived>(&e);
    // Only messages from sender 0 with a payload feed the view and the timing; chat between
    // members stops here.
    if (!m || m->sender != 0 || !m->payload) return;
    const double now = secondsNow();
    view.take(*m->payload, now);
    if (m->payload->name == room::kRefused) ++st.refused;
    // The first message other than a view after an intent counts as its outcome, a refusal
    // included. The window is tested on the time of sending, so an outcome that arrives just after
    // its end is still timed.
    if (waiting && m->payload->name != room::kView) {
      waiting = false;
      if (st.inWindow(sentAt)) {
        std::lock_guard l(st.mu);
        st.latencies.push_back((now - sentAt) * 1000);
      }
    }
    // Seat 0 alone counts the game, so a table of four adds one. Every seat asks for the next
    // game, two seconds later.
    if ((view.over || view.ended) && !again) {
      again = true;
      if (index == 0) ++st.games;
      auto self = shared_from_this();
      // This timer also carries planned moves, so setting it drops a move still pending from the
      // finished game.
      moveTimer.expires_after(std::chrono::seconds(2));
      moveTimer.async_wait([self](beast::error_code ec) {
        if (ec) return;
        self->send(wire::encodeRequest(
            room::SendMessage{room::kIntent, {static_cast<int32_t>(room::Intent::Again)}, room::Target::Master, 0}));
      });
      return;
    }
    if (!view.over && !view.ended) again = false;
    if (view.turn == view.me && answered != view.seq) {
      answered = view.seq;
      const double think = std::uniform_real_distribution<double>(opt.thinkMin, opt.thinkMax)(rng);
      // Thinking starts when the turn does, if that is still ahead: a turn that begins in 1.5 s
      // and a think of 2 s give a move 3.5 s from now.
      const double at = std::max(view.turnStart, now) + think;
      auto self = shared_from_this();
      moveTimer.expires_after(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(at - now)));
      const int32_t seq = view.seq;
      moveTimer.async_wait([self, seq](beast::error_code ec) {
        // The table moved on while the bot was thinking, so the plan is stale; the newer seq has
        // had its own chance to plan a move.
        if (ec || self->view.seq != seq) return;
        const double t = secondsNow();
        // Without an intent nothing is sent, and `answered` keeps this seq from being planned
        // again.
        if (auto a = self->view.nextIntent(t)) {
          // Taken before the frame is queued, so the latency includes any wait in the bot's own
          // queue.
          self->sentAt = t;
          self->waiting = true;
          if (self->st.inWindow(t)) ++self->st.moves;
          self->send(wire::encodeRequest(room::SendMessage{room::kIntent, *a, room::Target::Master, 0}));
        }
      });
    }
  }
  void chatLater() {
    auto self = shared_from_this();
    // Between half and one and a half times the interval: 10 to 30 s for the default 20, with 20
    // as the mean. The spread keeps members from chatting in step.
    const double in = std::uniform_real_distribution<double>(0.5, 1.5)(rng) * opt.chatEvery;
    chatTimer.expires_after(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(in)));
    chatTimer.async_wait([self](beast::error_code ec) {
      if (ec) return;
      ++self->st.chats;
      self->send(wire::encodeRequest(room::SendMessage{
          "onReceivedChatMessge", {std::string("b"), std::string("good game, well played!"), self->view.me}, room::Target::Others, 0}));
      self->chatLater();
    });
  }
};

double cpuSeconds(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string s((std::istreambuf_iterator<char>(f)), {});
  // The command name in parentheses may itself hold spaces or parentheses, so fields are counted
  // from the last one. What follows ") " is field 3, which is why the loop starts at 3.
  const auto close = s.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream in(s.substr(close + 2));
  std::string x;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15; ++i) {
    in >> x;
    if (i == 14) utime = std::stod(x);
    if (i == 15) stime = std::stod(x);
  }
  // Both fields are in clock ticks: 250 + 50 ticks at 100 a second make 3 s.
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident memory in kB as the kernel reports it, or 0 when the process cannot be read.
long rssKb(int pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"refereed tables against a running zepo-roomd"};
  Options opt;
  std::string server = "127.0.0.1:7420";
  double warmup = 20, seconds = 60;
  unsigned threads = 4;
  int pid = 0;
  app.add_option("--server", server, "HOST:PORT of the zepo-roomd")->capture_default_str();
  app.add_option("--tables", opt.tables, "refereed tables")->capture_default_str();
  app.add_option("--seats", opt.seats, "members a table")->capture_default_str();
  app.add_option("--warmup", warmup, "seconds before the measured window")->capture_default_str();
  app.add_option("--seconds", seconds, "seconds measured")->capture_default_str();
  app.add_option("--threads", threads, "the load side's threads")->capture_default_str();
  app.add_option("--chat-every", opt.chatEvery, "seconds between one member's chat lines, on average")->capture_default_str();
  app.add_option("--pid", pid, "the server's process: its CPU per move and its memory");
  CLI11_PARSE(app, argc, argv);
  std::string host, err;
  uint16_t port = 0;
  if (!net::parseHostPort(server, host, port, err)) {
    std::fprintf(stderr, "--server: %s\n", err.c_str());
    return 2;
  }
  opt.ep = tcp::endpoint(asio::ip::make_address(host), port);
  rlimit rl{};
  getrlimit(RLIMIT_NOFILE, &rl);
  // Each member takes a descriptor, 10000 for the default 2500 tables of four, so the soft limit
  // is raised to the hard one.
  rl.rlim_cur = rl.rlim_max;
  setrlimit(RLIMIT_NOFILE, &rl);

  Stats st;
  // Read before any bot connects; the growth until the tables are seated is later divided by their
  // number.
  const long rssBefore = pid ? rssKb(pid) : 0;
  std::vector<std::unique_ptr<asio::io_context>> ios;
  for (unsigned i = 0; i < threads; ++i) ios.push_back(std::make_unique<asio::io_context>(1));
  std::vector<std::shared_ptr<Bot>> bots;
  for (int t = 0; t < opt.tables; ++t)
    for (int i = 0; i < opt.seats; ++i) {
      // A whole table shares one context: with four threads, table 5 runs on context 1.
      auto& io = *ios[static_cast<size_t>(t) % threads];
      bots.push_back(std::make_shared<Bot>(io, opt, st, t, i));
      asio::post(io, [b = bots.back()] { b->start(); });
    }
  std::vector<std::thread> ts;
  for (auto& io : ios) ts.emplace_back([&io] {
    // Keeps run() from returning while a context has nothing pending; stop() ends it below.
    auto guard = asio::make_work_guard(*io);
    io->run();
  });
  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  const double cpu0 = pid ? cpuSeconds(pid) : 0;
  const long rssSeated = pid ? rssKb(pid) : 0;
  st.windowStart = secondsNow();
  st.windowEnd = secondsNow() + seconds;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // Read before the grace period, so the CPU time covers only the measured seconds.
  const double cpu1 = pid ? cpuSeconds(pid) : 0;
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the last outcomes come in
  // The threads are stopped and joined before the results are read, so no bot is still adding to
  // them.
  for (auto& io : ios) io->stop();
  for (auto& t : ts) t.join();

  std::vector<double> l;
  {
    std::lock_guard g(st.mu);
    l = st.latencies;
  }
  std::sort(l.begin(), l.end());
  // The sample at rank p * n: of 200 samples, p99 is index 198. The index is held to the last
  // sample, and an empty run gives 0.
  auto pct = [&](double p) { return l.empty() ? 0.0 : l[std::min(l.size() - 1, static_cast<size_t>(p * static_cast<double>(l.size())))]; };
  std::printf("tables %d x %d seats, joined %llu, failed %llu\n", opt.tables, opt.seats,
              static_cast<unsigned long long>(st.joined.load()), static_cast<unsigned long long>(st.failed.load()));
  std::printf("window %.0f s: moves %llu (%.0f/s), outcomes timed %zu, refused %llu, chat lines %llu, games ended %llu\n",
              seconds, static_cast<unsigned long long>(st.moves.load()), static_cast<double>(st.moves.load()) / seconds,
              l.size(), static_cast<unsigned long long>(st.refused.load()), static_cast<unsigned long long>(st.chats.load()),
              static_cast<unsigned long long>(st.games.load()));
  std::printf("intent to outcome at its sender: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", pct(0.5), pct(0.99),
              l.empty() ? 0.0 : l.back());
  if (pid) {
    const double moves = static_cast<double>(st.moves.load());
    // The process's whole CPU time is divided by the moves, so chat and idle work raise the figure
    // when moves are few.
    std::printf("server CPU %.2f s in the window (%.1f%% of a core), %.1f us per move (chat, heartbeats and all)\n",
                cpu1 - cpu0, 100 * (cpu1 - cpu0) / seconds, moves > 0 ? 1e6 * (cpu1 - cpu0) / moves : 0.0);
    std::printf("server RSS %ld kB before, %ld kB seated: %.1f kB per table with its members' connections\n", rssBefore,
                rssSeated, static_cast<double>(rssSeated - rssBefore) / opt.tables);
  }
  return 0;
}
