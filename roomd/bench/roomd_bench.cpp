// zepo-roomd-bench: N clients in rooms of four against a zepo-roomd over
// loopback, each sending a 32-byte message to the others of its room F times
// a second from the moment it is seated, on a fixed schedule. Messages
// stamped within the measured window are followed until a drain time after
// sending stops: what the schedule asked, what was sent and what arrived
// ("saturated" when short, with the side that fell behind), relay latency,
// newcomers admitted or refused while the load runs, the server's CPU per
// thread and anonymous memory per connection, and the load side's own CPU.
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <map>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "online/net/HostPort.h"
#include "online/net/MaybeTlsStream.h"
#include "online/net/Wire.h"
#include "roomd/bench/Verdict.h"

extern char** environ;

using namespace zepo;
namespace wire = zepo::net::wire;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Send stamps and arrival times both come from this clock in this process, so their difference is
// a true elapsed time.
int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

using Ws = websocket::stream<net::MaybeTlsStream>;

// One instance for all workers. The counters are atomic because clients on different threads add
// to them; `tls` is set before the workers start and only read afterwards.
struct Shared {
  // Set: wss://, the server's certificate checked against --tls-ca for its address.
  asio::ssl::context* tls = nullptr;
  // `joined` plus `failed` reaching the number of clients ends the set-up in main(), so each
  // client that gives up has to be counted in `failed`. `connected` goes down again on a redirect
  // or a refused connect.
  std::atomic<int> connected{0}, joined{0}, failed{0}, redirected{0}, refusedBusy{0};
  std::atomic<bool> sending{true};
  // The measured window, as send stamps: [windowStart, windowEnd).
  std::atomic<int64_t> windowStart{INT64_MAX}, windowEnd{INT64_MAX};
  // Of messages stamped in the window: sent, receipts owed (the sender's
  // peers at the time), receipts seen. And every receipt seen in the window.
  std::atomic<uint64_t> sent{0}, owed{0}, received{0}, arrivedInWindow{0};
  // Of sends due in the window by the clients' schedule: how many, and the
  // receipts they ask for. Short of it: the load side fell behind.
  std::atomic<uint64_t> due{0}, asked{0};
  // Relaxed loads are enough, as the bounds guard no other data. While both are INT64_MAX nothing
  // is in the window; setting the start opens it, setting the end closes it.
  bool inWindow(int64_t t) const { return t >= windowStart.load(std::memory_order_relaxed) && t < windowEnd.load(std::memory_order_relaxed); }
};

struct Worker;

// The state the four clients of a room share. They all run on one worker's thread, so it has no
// lock. `dead` means the first client got no room, so there is none to join.
struct Group {
  bool created = false, dead = false;
  std::vector<std::function<void()>> waiting;  // joins held until the room exists
};

// One load client. Its handlers run on its worker's thread and hold a shared_ptr to it, so its
// plain fields need no lock. A redirect replaces `ws` while handlers of the old stream may still
// be pending, which is why they compare the stream they started on with the current one.
struct Client : std::enable_shared_from_this<Client> {
  Client(Worker& w, Shared& sh, Group& g, int group, int index, double rate);
  Worker& worker;
  Shared& shared;
  Group& grp;
  int group, index;
  double period;
  std::unique_ptr<Ws> ws;
  std::vector<std::unique_ptr<Ws>> retired;
  beast::flat_buffer buffer;
  // Shared strings, because a redirect clears the queue while a write may still be reading its
  // frame; the write's handler holds a reference of its own.
  std::deque<std::shared_ptr<std::string>> out;
  bool writing = false;
  bool ticking = false;
  int peers = 0;  // the others in its room, as it was told
  asio::steady_timer timer;
  Clock::time_point next;  // the next send due: a schedule, so a late send does not push back the others

  // The same stream type carries TLS or plain TCP, chosen here at run time, so the rest of the
  // client has a single path.
  std::unique_ptr<Ws> makeStream(asio::io_context& ioc) const {
    return std::make_unique<Ws>(shared.tls ? net::MaybeTlsStream(ioc, *shared.tls) : net::MaybeTlsStream(ioc));
  }
  // Runs for the first connection and again after a redirect, each time on a fresh `ws`. The
  // endpoint is passed along because its address is also the name checked in the certificate and
  // sent in the handshake.
  void start(const tcp::endpoint& ep) {
    ws->next_layer().async_connect(ep, [self = shared_from_this(), ep](beast::error_code ec) {
      if (ec) return self->fail();
      beast::error_code ignored;
      // Without this, TCP may hold a small frame back until earlier data is acknowledged, and that
      // wait would show up as relay latency.
      self->ws->next_layer().socket().set_option(tcp::no_delay(true), ignored);
      auto* tls = self->ws->next_layer().tls();
      if (!tls) return self->upgrade(ep);
      tls->set_verify_mode(asio::ssl::verify_peer);
      // The certificate has to name the address itself, since clients connect by address and not
      // by host name.
      tls->set_verify_callback(asio::ssl::host_name_verification(ep.address().to_string()));
      tls->async_handshake(asio::ssl::stream_base::client, [self, ep](beast::error_code ec) {
        if (ec) return self->fail();
        self->upgrade(ep);
      });
    });
  }
  // The last step of connecting, shared by the plain and the TLS path. The client counts as
  // connected from here; the server's answer to the connect request arrives in onFrame().
  void upgrade(const tcp::endpoint& ep) {
    {
      auto self = shared_from_this();
      self->ws->async_handshake(ep.address().to_string(), "/", [self](beast::error_code ec) {
        if (ec) return self->fail();
        self->ws->binary(true);
        ++self->shared.connected;
        self->send(wire::encodeRequest(room::Connect{"bench", "c"}));
        self->read();
      });
    }
  }
  void fail() { ++shared.failed; }
  // Only one write may be in flight on a stream, so a frame that arrives during one waits in `out`
  // and is sent by that write's handler.
  void send(std::string f) {
    out.push_back(std::make_shared<std::string>(std::move(f)));
    if (!writing) write();
  }
  void write() {
    if (out.empty()) return;
    writing = true;
    auto f = out.front();
    ws->async_write(asio::buffer(*f), [self = shared_from_this(), f, on = ws.get()](beast::error_code ec, size_t) {
      // After a redirect `out` and `writing` belong to the new stream. Without this test the old
      // write's handler would pop a frame the new node has yet to get.
      if (self->ws.get() != on) return;  // a stream left for another node
      self->writing = false;
      if (ec) return;
      self->out.pop_front();
      self->write();
    });
  }
  void read() {
    ws->async_read(buffer, [self = shared_from_this(), on = ws.get()](beast::error_code ec, size_t) {
      if (ec || self->ws.get() != on) return;
      // The view points into `buffer`, so the frame must be fully handled before the buffer is
      // consumed.
      self->onFrame(std::string_view(static_cast<const char*>(self->buffer.data().data()), self->buffer.size()));
      if (self->ws.get() != on) return;  // redirected: the new stream reads for itself
      self->buffer.consume(self->buffer.size());
      self->read();
    });
  }
  std::string roomName() const { return "bench" + std::to_string(group); }
  void onFrame(std::string_view frame);
  void failSeat();
  // Waits for the absolute time `next`, which fire() moves on by one period. If that is already
  // past, the wait ends at once, so a late client catches up instead of slowing down.
  void tick() {
    timer.expires_at(next);
    timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      // The timer is not set again once main() clears `sending`, which ends this client's
      // schedule.
      if (ec || !self->shared.sending) return;
      self->fire();
      self->tick();
    });
  }
  // Counts a send due at `at` if that is in the window; true then.
  bool noteDue(Clock::time_point at);
  void fire();
};

// An io_context with the one thread that runs it. Groups, clients and sample vectors are used
// without locks there; main() reads the samples only after joining the thread.
struct Worker {
  asio::io_context ioc{1};
  std::mt19937 rng{1};
  std::vector<uint32_t> latenciesUs;  // only touched on this worker's thread
  std::vector<uint32_t> lateUs;  // how late each send was against its schedule
  // A deque, because each client keeps a reference to its group and appending to a deque moves no
  // element.
  std::deque<Group> groups;
  std::vector<std::shared_ptr<Client>> clients;
  std::thread thread;
};

Client::Client(Worker& w, Shared& sh, Group& g, int grpNo, int idx, double rate)
    : worker(w), shared(sh), grp(g), group(grpNo), index(idx), period(1.0 / rate),
      ws(makeStream(w.ioc)), timer(w.ioc) {}

bool Client::noteDue(Clock::time_point at) {
  // Judged by the scheduled time, while fire() counts sends by their real stamp. A send due just
  // before the end but made after it is therefore asked for and not sent.
  if (!shared.inWindow(std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count())) return false;
  ++shared.due;
  // One receipt for each other member now in the room: a full room of four asks for three per
  // send.
  shared.asked += static_cast<uint64_t>(peers);
  return true;
}

// Makes the send that is due and moves the schedule on. Every due time passes through noteDue()
// once, whether the message goes out or is given up, so the load side's own lag stays visible in
// the result.
void Client::fire() {
  const auto now = Clock::now();
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(period));
  // More than a second behind: those sends are given up (and count as asked, not sent).
  while (now - next > std::chrono::seconds(1)) {
    // At 10 a second, a client 1.35 s late gives up four sends, at 1.35, 1.25, 1.15 and 1.05 s,
    // then makes the one that is 0.95 s late.
    noteDue(next);
    next += step;
  }
  if (noteDue(next))
    worker.lateUs.push_back(
        static_cast<uint32_t>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(now - next).count())));
  // Counted from the due time and not from now, so lateness does not lower the rate asked for.
  next += step;
  // 32 bytes: the send time, then filler.
  std::string payload(32, 'x');
  // Stamped before queueing, so the latency includes time spent in the client's own queue. The
  // bytes are in host order, as the reader is this same process.
  const int64_t t = nowNs();
  std::memcpy(payload.data(), &t, sizeof t);
  send(wire::encodeRequest(room::SendMessage{"b", {payload}, room::Target::Others, 0}));
  // `sent` and `owed` go by the very stamp the receivers read, so both ends agree on which
  // messages belong to the window.
  if (shared.inWindow(t)) {
    ++shared.sent;
    shared.owed += static_cast<uint64_t>(peers);
  }
}

// Counts the receipts and drives the seating: the lobby leads to create or join, a seat starts the
// schedule, a redirect starts over on another node, and a refusal gives the seat up. Frames that
// do not decode are ignored.
void Client::onFrame(std::string_view frame) {
  wire::DecodeError err;
  auto e = wire::decodeEvent(frame, err);
  if (!e) return;
  if (auto* m = std::get_if<room::MessageReceived>(&*e)) {
    if (!m->payload || m->payload->args.empty()) return;
    auto* s = std::get_if<std::string>(&m->payload->args[0]);
    // The stamp takes 8 bytes; a shorter string cannot be one of the load's messages.
    if (!s || s->size() < 8) return;
    int64_t t = 0;
    std::memcpy(&t, s->data(), sizeof t);
    const int64_t now = nowNs();
    // Counts by arrival time, whatever the stamp, and so gives throughput. `received` below counts
    // by stamp, whatever the arrival, and so finds losses. A message sent in the window that
    // arrives during the drain is only in the second.
    if (shared.inWindow(now)) ++shared.arrivedInWindow;
    if (!shared.inWindow(t)) return;
    // Whole microseconds: 1,234,567 ns is stored as 1234. The value is held within 0 and the
    // largest 32-bit number.
    worker.latenciesUs.push_back(static_cast<uint32_t>(std::min<int64_t>(UINT32_MAX, std::max<int64_t>(0, now - t) / 1000)));
    ++shared.received;
  } else if (auto* j = std::get_if<room::MemberJoined>(&*e)) {
    (void)j;
    // Keeps `peers` right as the room fills and empties; it decides how many receipts each send
    // asks for and is owed.
    ++peers;
  } else if (std::holds_alternative<room::MemberLeft>(*e)) {
    --peers;
  } else if (std::holds_alternative<room::JoinedLobby>(*e)) {
    // The first client creates the room and the others join it. A redirected client comes through
    // here again on its new node and repeats its request there.
    if (index == 0) {
      room::RoomOptions o;
      o.maxPlayers = 4;
      send(wire::encodeRequest(room::CreateRoom{roomName(), o}));
    } else {
      auto join = [self = shared_from_this()] { self->send(wire::encodeRequest(room::JoinRoom{self->roomName()})); };
      // Without a room to join the client counts as failed at once; with one it joins; until that
      // is known the join is held in the group.
      if (grp.dead) ++shared.failed;
      else if (grp.created) join();
      else grp.waiting.push_back(join);
    }
  } else if (auto* jr = std::get_if<room::JoinedRoom>(&*e)) {
    ++shared.joined;
    // The member list includes the client itself: a list of four means three peers.
    peers = static_cast<int>(jr->members.size()) - 1;
    // Seated: it plays from now on, at a random phase of its period.
    if (!ticking) {
      // Guards against a second schedule on the same timer if the client is seated again.
      ticking = true;
      std::uniform_real_distribution<double> phase(0, period);
      // The random start spreads the sends over the period; clients seated together would
      // otherwise send in bursts.
      next = Clock::now() + std::chrono::nanoseconds(static_cast<int64_t>(phase(worker.rng) * 1e9));
      tick();
    }
    if (index == 0) {
      // The room now exists, so the held joins go out. Later arrivals see `created` and join
      // directly.
      grp.created = true;
      for (auto& j : grp.waiting) j();
      grp.waiting.clear();
    }
  } else if (auto* r = std::get_if<room::Redirect>(&*e)) {
    // The room is on another node: connect there; its lobby makes the join.
    std::string host, err;
    uint16_t port = 0;
    if (!net::parseHostPort(r->address, host, port, err)) return fail();
    ++shared.redirected;
    beast::error_code ignored;
    // Pending operations on the old stream end with an error, and their handlers return when they
    // see that `ws` has changed.
    ws->next_layer().socket().close(ignored);
    // These frames were meant for the old node. `writing` is reset by hand because the old write's
    // handler no longer does it; left true, nothing would be sent on the new stream.
    out.clear();
    writing = false;
    retired.push_back(std::move(ws));  // its handlers still run, and find it alive
    ws = makeStream(worker.ioc);
    buffer.consume(buffer.size());
    // upgrade() counts the client again once the new connection is up.
    --shared.connected;
    start(tcp::endpoint(asio::ip::make_address(host), port));
  } else if (auto* f = std::get_if<room::JoinFailed>(&*e)) {
    if (f->reason == "server busy") ++shared.refusedBusy;
    failSeat();
  } else if (auto* c = std::get_if<room::ConnectRefused>(&*e)) {
    if (c->reason == "server busy") ++shared.refusedBusy;
    // The server closes it: it no longer counts, nor shares the memory per connection.
    --shared.connected;
    failSeat();
  }
}

// Counts a client that got no seat. When the first one fails before its room exists, the whole
// group fails with it.
void Client::failSeat() {
  ++shared.failed;
  // No room for the others of the group to join.
  if (index == 0 && !grp.created) {
    // The held joins will never be sent, so they are counted now; otherwise main() would wait for
    // them until its deadline. Clients that reach the lobby later find `dead` and count
    // themselves.
    shared.failed += static_cast<int>(grp.waiting.size());
    grp.waiting.clear();
    grp.dead = true;
  }
}

// CPU seconds of a process, or of one of its threads.
double cpuSeconds(const std::string& statPath) {
  std::ifstream st(statPath);
  std::string line;
  std::getline(st, line);
  // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
  const auto close = line.rfind(')');
  // An unreadable file, such as that of a thread that has just ended, leaves the line empty and
  // gives 0.
  if (close == std::string::npos) return 0;
  // Skips the parenthesis and the space, so the first word read is field 3, where the loop starts
  // counting.
  std::istringstream in(line.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> f; ++i) {
    if (i == 14) utime = std::stoull(f);
    if (i == 15) stime = std::stoull(f);
  }
  // Clock ticks to seconds: 250 + 50 ticks at 100 a second make 3 s.
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Per thread id: CPU seconds so far.
std::map<int, double> threadCpu(const std::string& pid) {
  // `pid` may also be "self", which /proc resolves to this process; the load side is measured that
  // way.
  std::map<int, double> out;
  const std::string dir = "/proc/" + pid + "/task";
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      out[std::atoi(e->d_name)] = cpuSeconds(dir + "/" + e->d_name + "/stat");
    }
    closedir(d);
  }
  return out;
}

// Percent of one core per thread over a window, busiest first.
std::vector<double> perThread(const std::map<int, double>& before, const std::map<int, double>& after, double window) {
  std::vector<double> out;
  for (auto& [tid, cpu] : after) {
    // A thread that started during the window counts from zero; one that ended is absent from
    // `after` and drops out. 1.5 s of CPU over a window of 10 s is 15 percent.
    auto it = before.find(tid);
    const double d = cpu - (it == before.end() ? 0 : it->second);
    out.push_back(100 * d / window);
  }
  // Sorting through reverse iterators puts the largest first; main() reads front() as the busiest
  // thread.
  std::sort(out.rbegin(), out.rend());
  return out;
}

// The total includes the threads under half a percent that the list leaves out, so the listed
// numbers can add up to less.
std::string percents(const std::vector<double>& v) {
  std::string s;
  double total = 0;
  for (double x : v) total += x;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f %% of one core in all; per thread:", total);
  s = buf;
  for (double x : v) {
    if (x < 0.5) continue;  // idle threads
    std::snprintf(buf, sizeof buf, " %.0f", x);
    s += buf;
  }
  return s;
}

// Anonymous memory is kept apart from the resident total because the latter also counts mapped
// files such as the program itself, which do not grow with connections.
struct Mem {
  long rssKb = 0, anonKb = 0;
};
Mem memOf(pid_t pid) {
  Mem m;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::stol(line.substr(6));
    if (line.rfind("RssAnon:", 0) == 0) m.anonKb = std::stol(line.substr(8));
  }
  return m;
}

// Each client holds a socket, and the default soft limit is often far below their number. A
// failure is ignored here; connections that then cannot open are counted as failed.
void raiseFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

// A newcomer while the load runs: connects, creates a room of its own and
// leaves again. How it was answered, and how fast.
struct Probe {
  enum Result { Admitted, Busy, Other } result = Other;
  double ms = 0;
  std::string reason;
};
// Connect, create a room, leave; over a connected, upgraded WebSocket.
template <class Stream>
void probeTalk(websocket::stream<Stream>& ws, Probe& p, int n) {
  // Blocking calls in a plain loop: it ends with a seat, a refusal, or the exception a failed read
  // or write throws. Other events, such as the connect answer, are read past.
  ws.binary(true);
  ws.write(asio::buffer(wire::encodeRequest(room::Connect{"bench", "probe"})));
  for (;;) {
    beast::flat_buffer b;
    ws.read(b);
    wire::DecodeError err;
    auto e = wire::decodeEvent(std::string_view(static_cast<const char*>(b.data().data()), b.size()), err);
    if (!e) continue;
    if (std::holds_alternative<room::JoinedLobby>(*e)) {
      room::RoomOptions o;
      // The number gives each newcomer a room name of its own, such as "probe7", apart from the
      // load's "bench" rooms.
      ws.write(asio::buffer(wire::encodeRequest(room::CreateRoom{"probe" + std::to_string(n), o})));
    } else if (std::holds_alternative<room::JoinedRoom>(*e)) {
      p.result = Probe::Admitted;
      break;
    } else if (auto* r = std::get_if<room::ConnectRefused>(&*e)) {
      p.reason = r->reason;
      break;
    } else if (auto* f = std::get_if<room::JoinFailed>(&*e)) {
      p.reason = f->reason;
      break;
    }
  }
  // Only a seated newcomer has a room to leave; a refused one just closes its socket.
  if (p.result == Probe::Admitted) ws.write(asio::buffer(wire::encodeRequest(room::Disconnect{})));
}

// Runs one newcomer from connect to close and returns how it went. Errors do not leave this
// function: an exception's text becomes the reason.
Probe probe(const tcp::endpoint& ep, int n, asio::ssl::context* tls) {
  Probe p;
  const auto t0 = Clock::now();
  // A server that does not answer within 5 s: the socket is shut, which ends the blocking calls.
  std::atomic<int> fd{-1};
  // Ends the watchdog early; it looks every 10 ms, so an answered probe does not wait out the 500
  // rounds that make 5 s.
  std::atomic<bool> finished{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!finished && fd >= 0) ::shutdown(fd, SHUT_RDWR);
  });
  try {
    asio::io_context ioc;
    const std::string host = ep.address().to_string();
    if (tls) {
      websocket::stream<beast::ssl_stream<tcp::socket>> ws(ioc, *tls);
      beast::get_lowest_layer(ws).connect(ep);
      // Published only once connected; while it is -1 the watchdog has no socket to shut.
      fd = beast::get_lowest_layer(ws).native_handle();
      ws.next_layer().set_verify_mode(asio::ssl::verify_peer);
      ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(host));
      ws.next_layer().handshake(asio::ssl::stream_base::client);
      ws.handshake(host, "/");
      probeTalk(ws, p, n);
      // Withdrawn before the close, since the system may give the same number to another
      // descriptor and the watchdog would then shut that one.
      fd = -1;
      beast::error_code ignored;
      beast::get_lowest_layer(ws).close(ignored);
    } else {
      websocket::stream<tcp::socket> ws(ioc);
      ws.next_layer().connect(ep);
      fd = ws.next_layer().native_handle();
      ws.handshake(host, "/");
      probeTalk(ws, p, n);
      fd = -1;
      beast::error_code ignored;
      ws.next_layer().close(ignored);
    }
  } catch (const std::exception& e) {
    p.reason = e.what();
  }
  finished = true;
  watchdog.join();
  // The exact refusal text tells a busy server from any other failure; other reasons stay as they
  // are and main() prints the first.
  if (p.result != Probe::Admitted && p.reason == "server busy") p.result = Probe::Busy;
  p.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zepo-roomd-bench: clients in rooms of four relaying 32-byte messages through a zepo-roomd"};
  std::vector<std::string> servers{"127.0.0.1:7420"};
  std::string spawn;
  std::vector<std::string> serverArgs;
  int serverThreads = 0;
  std::vector<int> pidArgs;
  // As many client threads as cores: a client thread that is busy most of the
  // time delays what it reads, which would count as relay latency.
  int clients = 1000, threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  double rate = 10, seconds = 10, connectRate = 2000, drain = 2, warmup = 2, probeEvery = 0.25;
  app.add_option("--server", servers,
                 "a running zepo-roomd (loopback); repeat for the nodes of a cluster: each room's four are spread over "
                 "them and follow the redirects")
      ->capture_default_str();
  app.add_option("--pid", pidArgs, "the servers' process ids, for CPU and memory (default: the one started by --spawn)");
  app.add_option("--spawn", spawn, "start this zepo-roomd binary on a free port first, with its defaults");
  app.add_option("--server-threads", serverThreads, "the spawned server's --threads (default: its own default)");
  app.add_option("--server-arg", serverArgs, "one more argument for the spawned server (repeatable)")->allow_extra_args(false);
  app.add_option("--clients,-n", clients, "clients (rooms of four)")->capture_default_str()->check(CLI::Range(4, 60000));
  app.add_option("--rate,-f", rate, "messages a second per client")->capture_default_str()->check(CLI::Range(0.1, 1000.0));
  app.add_option("--seconds", seconds, "measured time")->capture_default_str()->check(CLI::Range(1.0, 3600.0));
  app.add_option("--warmup", warmup, "seconds of load after the joins before the window")->capture_default_str();
  app.add_option("--drain", drain, "seconds after sending stops that the window's messages may still arrive")
      ->capture_default_str();
  app.add_option("--threads", threads, "client threads of this load process")->capture_default_str()->check(CLI::Range(1, 64));
  app.add_option("--connect-rate", connectRate, "new connections a second")->capture_default_str();
  app.add_option("--probe-every", probeEvery, "seconds between newcomers tried while the window runs (0: none)")
      ->capture_default_str();
  std::string tlsCa;
  app.add_option("--tls-ca", tlsCa,
                 "speak wss:// and check the server's certificate (for its address) against this PEM CA file")
      ->type_name("FILE");
  bool spin = false;
  app.add_flag("--spin", spin,
               "client threads poll instead of sleeping, so the server's sends need not wake them (on loopback the "
               "server's thread pays for the receivers' wake-ups)");
  CLI11_PARSE(app, argc, argv);
  // Rooms are always full, so the number is rounded down: 1002 clients become 1000.
  clients -= clients % 4;
  raiseFileLimit();

  std::string host;
  uint16_t port = 0;
  std::string err;
  std::vector<pid_t> pids(pidArgs.begin(), pidArgs.end());
  std::vector<tcp::endpoint> eps;
  pid_t spawned = -1;
  if (!spawn.empty()) {
    // The spawned server's standard output goes to this temporary file, which is read below to
    // learn the port.
    char tmpl[] = "/tmp/zepo-roomd-bench-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    // Port 0 lets the system pick a free one, so a run does not collide with a server already
    // listening.
    std::vector<std::string> argvS{spawn, "--listen", "127.0.0.1:0"};
    if (serverThreads > 0) {
      argvS.push_back("--threads");
      argvS.push_back(std::to_string(serverThreads));
    }
    argvS.insert(argvS.end(), serverArgs.begin(), serverArgs.end());
    std::vector<char*> args;
    std::string shown;
    for (auto& a : argvS) {
      args.push_back(a.data());
      shown += (shown.empty() ? "" : " ") + a;
    }
    // posix_spawn() expects a null at the end. The pointers lead into the strings of `argvS`,
    // which must not change before the call.
    args.push_back(nullptr);
    std::printf("server:                  %s\n", shown.c_str());
    if (posix_spawn(&spawned, spawn.c_str(), &fa, nullptr, args.data(), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", spawn.c_str());
      return 1;
    }
    posix_spawn_file_actions_destroy(&fa);
    // Looks every 10 ms for up to 5 s until the first line holds the address; the 13 is the length
    // of "listening on ".
    for (int i = 0; i < 500 && port == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream f(tmpl);
      std::string line;
      if (std::getline(f, line) && line.find("listening on ") != std::string::npos)
        net::parseHostPort(line.substr(line.find("listening on ") + 13), host, port, err);
    }
    close(fd);
    unlink(tmpl);
    // Replaces whatever --pid named: the figures are then those of the spawned server alone.
    pids = {spawned};
    if (port == 0) {
      std::fprintf(stderr, "the spawned server did not say its port\n");
      return 1;
    }
    eps.emplace_back(asio::ip::make_address(host), port);
  } else {
    for (auto& server : servers) {
      if (!net::parseHostPort(server, host, port, err) || port == 0) {
        std::fprintf(stderr, "--server %s: %s\n", server.c_str(), err.c_str());
        return 2;
      }
      eps.emplace_back(asio::ip::make_address(host), port);
    }
  }
  // CPU and memory summed over every server named; threads of all of them.
  const auto serverCpu = [&pids] {
    // Thread ids are unique across the processes of a machine, so the servers' threads fit in one
    // map without colliding.
    std::map<int, double> all;
    for (pid_t p : pids)
      for (auto& [tid, c] : threadCpu(std::to_string(p))) all[tid] = c;
    return all;
  };
  const auto serverMem = [&pids] {
    Mem sum;
    for (pid_t p : pids) {
      const Mem one = memOf(p);
      sum.rssKb += one.rssKb;
      sum.anonKb += one.anonKb;
    }
    return sum;
  };
  const bool pid = !pids.empty();
  // Taken before the first client connects and subtracted later, so the memory per connection
  // leaves out what the server uses when idle.
  const Mem base = serverMem();

  // Before the clients, which hold it.
  std::unique_ptr<asio::ssl::context> tlsCtx;
  if (!tlsCa.empty()) {
    tlsCtx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
    beast::error_code ec;
    tlsCtx->load_verify_file(tlsCa, ec);
    if (ec) {
      std::fprintf(stderr, "--tls-ca %s: %s\n", tlsCa.c_str(), ec.message().c_str());
      // The server was started above and would otherwise keep running after this exit.
      if (spawned > 0) kill(spawned, SIGTERM);
      return 2;
    }
    tlsCtx->set_verify_mode(asio::ssl::verify_peer);
  }
  // Declared before the workers, so it is destroyed after the clients that hold a reference to it.
  Shared shared;
  shared.tls = tlsCtx.get();
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < threads; ++i) {
    workers.push_back(std::make_unique<Worker>());
    // A seed per worker, the same on every run: the workers' phases differ from each other but
    // repeat between runs.
    workers.back()->rng.seed(static_cast<unsigned>(i + 1));
  }
  const int groups = clients / 4;
  // Each room's four on one worker, so a group needs no lock.
  for (int g = 0; g < groups; ++g) {
    Worker& w = *workers[static_cast<size_t>(g % threads)];
    Group& grp = w.groups.emplace_back();
    for (int i = 0; i < 4; ++i) w.clients.push_back(std::make_shared<Client>(w, shared, grp, g, i, rate));
  }
  auto guards = std::vector<asio::executor_work_guard<asio::io_context::executor_type>>();
  for (auto& w : workers) {
    // Keeps the context from stopping when it runs out of work, in run() and in the polling loop
    // alike.
    guards.push_back(asio::make_work_guard(w->ioc));
    // The thread keeps a reference to an element of `workers`, which must not grow from here on.
    w->thread = std::thread([&w, spin] {
      if (!spin) {
        w->ioc.run();
        return;
      }
      while (!w->ioc.stopped()) w->ioc.poll();
    });
  }
  // Connect at a bounded pace: the listen backlog is finite. Each client
  // plays as soon as it is seated.
  const auto t0 = Clock::now();
  int started = 0;
  for (int g = 0; g < groups; ++g) {
    Worker& w = *workers[static_cast<size_t>(g % threads)];
    // Where the group's four sit in its worker's list: on four threads group 9 is the third group
    // of worker 1, so its clients start at index 8.
    const size_t base4 = static_cast<size_t>(g / threads) * 4;
    for (int i = 0; i < 4; ++i) {
      auto c = w.clients[base4 + static_cast<size_t>(i)];
      // Neighbours in a room start on different nodes: with three nodes, room 5 uses nodes 2, 0, 1
      // and 2. Those that land away from their room follow the redirect.
      const tcp::endpoint ep = eps[static_cast<size_t>(g + i) % eps.size()];
      asio::post(w.ioc, [c, ep] { c->start(ep); });
      ++started;
    }
    // Reckoned from the start and not from the last step, so delays do not add up: at 2000 a
    // second, 400 clients are due after 0.2 s.
    const auto due = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(started / connectRate));
    std::this_thread::sleep_until(due);
  }
  const auto joinDeadline = Clock::now() + std::chrono::seconds(60);
  // Ends once every client is seated or has failed; the deadline covers those that never get an
  // answer.
  while (shared.joined + shared.failed < clients && Clock::now() < joinDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double setup = std::chrono::duration<double>(Clock::now() - t0).count();
  const Mem joinedMem = serverMem();
  const int refusedAtSetup = shared.refusedBusy.load();

  std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
  // The CPU readings are taken right before and right after the window, so their difference leaves
  // out the joins, the warm-up and the drain.
  const auto cpu0 = serverCpu();
  const auto self0 = threadCpu("self");
  const int64_t w0 = nowNs();
  shared.windowStart = w0;
  const auto m0 = Clock::now();
  // Newcomers while the window runs, from a thread of their own.
  std::vector<Probe> probes;
  std::atomic<bool> probing{probeEvery > 0};
  std::thread prober([&] {
    int n = 0;
    while (probing) {
      const auto next = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(probeEvery));
      // Only this thread touches `probes` until it is joined. With several nodes the newcomers
      // take them in turn.
      probes.push_back(probe(eps[static_cast<size_t>(n) % eps.size()], n, shared.tls));
      ++n;
      // A probe that took longer than the interval is followed by the next at once; newcomers
      // never overlap.
      std::this_thread::sleep_until(next);
    }
  });
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  // Closes the window before anything else is read. `window` is the time that really passed and
  // may be a little more than `seconds`.
  shared.windowEnd = nowNs();
  const double window = std::chrono::duration<double>(Clock::now() - m0).count();
  const auto cpu1 = serverCpu();
  const auto self1 = threadCpu("self");
  const Mem loadedMem = serverMem();
  probing = false;
  // May take as long as one last probe. The load goes on meanwhile, but its messages are stamped
  // after the window and do not count.
  prober.join();
  shared.sending = false;
  // Messages stamped in the window may still arrive now; they add to `received` but no longer to
  // `arrivedInWindow`.
  std::this_thread::sleep_for(std::chrono::duration<double>(drain));

  guards.clear();
  for (auto& w : workers) w->ioc.stop();
  // From here on no handler runs, so the workers' plain vectors can be read without a lock.
  for (auto& w : workers) w->thread.join();
  std::vector<uint32_t> all;
  for (auto& w : workers) all.insert(all.end(), w->latenciesUs.begin(), w->latenciesUs.end());
  std::sort(all.begin(), all.end());
  // Receipts owed and never seen count as slower than any seen.
  const uint64_t owed = shared.owed, seen = shared.received;
  // Guards the unsigned subtraction: receipts can exceed what was owed when a room's membership
  // changes while a message is on its way.
  const uint64_t missing = owed > seen ? owed - seen : 0;
  auto pct = [&](double p) -> double {
    // With 980 receipts seen and 20 missing, n is 1000: p50 is a real sample, while p99 falls on
    // index 990, past those seen, and is infinite.
    const size_t n = all.size() + missing;
    if (n == 0) return 0;
    const size_t i = static_cast<size_t>(p * static_cast<double>(n));
    if (i >= all.size()) return INFINITY;
    return all[i] / 1000.0;
  };

  const double asked = static_cast<double>(shared.asked) / window, sentRelays = static_cast<double>(owed) / window,
               done = static_cast<double>(shared.arrivedInWindow) / window;
  std::printf("clients connected:       %d of %d (in rooms: %d, failed: %d, of them \"server busy\": %d; set-up %.1f s)\n",
              shared.connected.load(), clients, shared.joined.load(), shared.failed.load(), refusedAtSetup, setup);
  if (eps.size() > 1)
    std::printf("nodes:                   %zu (clients redirected to their room's node: %d)\n", eps.size(),
                shared.redirected.load());
  std::printf("messages sent / s:       %.0f of %.0f due (%d seated x %.1f asked; window %.1f s)\n", shared.sent / window,
              shared.due / window, shared.joined.load(), rate, window);
  std::printf("relays asked / s:        %.0f (each due message to the others of its room); sent for: %.0f\n", asked,
              sentRelays);
  std::printf("relayed / s:             %.0f (arrived within the window)\n", done);
  std::printf("window's messages:       %llu of %llu receipts arrived within %.1f s after sending stopped; %llu missing\n",
              static_cast<unsigned long long>(seen), static_cast<unsigned long long>(owed), drain,
              static_cast<unsigned long long>(missing));
  {
    std::vector<uint32_t> late;
    for (auto& w : workers) late.insert(late.end(), w->lateUs.begin(), w->lateUs.end());
    std::sort(late.begin(), late.end());
    if (!late.empty())
      std::printf("sends behind schedule:   p50 %.3f  p99 %.3f  max %.3f ms (the load side's own delay)\n",
                  late[late.size() / 2] / 1000.0, late[std::min(late.size() - 1, late.size() * 99 / 100)] / 1000.0,
                  late.back() / 1000.0);
  }
  // Counts and not rates, because judge() holds the missing receipts against a thousandth of those
  // owed.
  roomd::bench::Tally tally;
  tally.asked = static_cast<double>(shared.asked);
  tally.sent = static_cast<double>(owed);
  tally.arrived = static_cast<double>(shared.arrivedInWindow);
  tally.missing = missing;
  const auto verdict = roomd::bench::judge(tally);
  if (verdict.saturated)
    std::printf("saturated:               relayed %.0f of %.0f a second asked (shortfall %.1f %%); behind: %s\n", done, asked,
                100 * verdict.shortfall, verdict.why.c_str());
  std::printf("relay latency ms:        p50 %.3f  p99 %.3f  max %.3f  (%zu samples%s)\n", pct(0.5), pct(0.99),
              missing ? INFINITY : (all.empty() ? 0.0 : all.back() / 1000.0), all.size(),
              missing ? ", missing ones count as infinite" : "");
  // Empty when probing is switched off; the median and maximum below need at least one entry.
  if (!probes.empty()) {
    int admitted = 0, busy = 0;
    std::vector<double> ms;
    std::string other;
    for (auto& p : probes) {
      if (p.result == Probe::Admitted) ++admitted;
      else if (p.result == Probe::Busy) ++busy;
      else if (other.empty()) other = p.reason;
      ms.push_back(p.ms);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("newcomers in the window: %zu tried: %d admitted, %d refused \"server busy\", %zu other%s%s; answer in "
                "%.1f ms median, %.1f ms max\n",
                probes.size(), admitted, busy, probes.size() - static_cast<size_t>(admitted + busy),
                other.empty() ? "" : ": ", other.c_str(), ms[ms.size() / 2], ms.back());
  }
  // Covers every thread of this process, so the prober and the main thread are in it beside the
  // workers.
  const auto self = perThread(self0, self1, window);
  std::printf("load side CPU:           %s\n", percents(self).c_str());
  if (!self.empty() && self.front() > 90)
    std::printf("load side:               a client thread is near a full core; add --threads or another process\n");
  if (pid) {
    std::printf("server CPU:              %s\n", percents(perThread(cpu0, cpu1, window)).c_str());
    // At least 1, so the division holds when no client is left connected.
    const int conn = std::max(1, shared.connected.load());
    std::printf("server memory:           %ld KB resident, %ld KB anonymous; anonymous per connection: %.1f KB after "
                "the joins, %.1f KB under load\n",
                loadedMem.rssKb, loadedMem.anonKb, static_cast<double>(joinedMem.anonKb - base.anonKb) / conn,
                static_cast<double>(loadedMem.anonKb - base.anonKb) / conn);
    // The CPU time of all the server's threads over the window, divided by the receipts that
    // arrived in it: 2 s for 400,000 relays is 5 us each.
    if (shared.arrivedInWindow)
      std::printf("server CPU per relay:    %.2f us\n",
                  1e6 * [&] {
                    double d = 0;
                    for (auto& [tid, c] : cpu1) d += c - (cpu0.count(tid) ? cpu0.at(tid) : 0);
                    return d;
                  }() / static_cast<double>(shared.arrivedInWindow));
  }
  // Only a server started here is stopped; those named by --pid keep running. Waiting for it
  // collects its exit status, so no zombie is left.
  if (spawned > 0) {
    kill(spawned, SIGTERM);
    int st = 0;
    waitpid(spawned, &st, 0);
  }
  return 0;
}
