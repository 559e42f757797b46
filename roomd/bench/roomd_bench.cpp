// zepo-roomd-bench: N clients in rooms of four against a zepo-roomd over
// loopback, each sending a 32-byte message to the other three F times a
// second. Prints clients connected, messages relayed a second, relay
// latency (p50, p99, max) and the server's CPU and memory per connection.
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "online/net/HostPort.h"
#include "online/net/Wire.h"

extern char** environ;

using namespace zepo;
namespace wire = zepo::net::wire;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

struct Shared {
  std::atomic<int> connected{0}, joined{0}, failed{0}, redirected{0};
  std::atomic<bool> measuring{false}, sending{false};
  std::atomic<uint64_t> received{0}, sent{0};
};

struct Worker;

struct Group {
  bool created = false;
  std::vector<std::function<void()>> waiting;  // joins held until the room exists
};

struct Client : std::enable_shared_from_this<Client> {
  Client(Worker& w, Shared& sh, Group& g, int group, int index, double rate);
  Worker& worker;
  Shared& shared;
  Group& grp;
  int group, index;
  double period;
  std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
  std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> retired;
  beast::flat_buffer buffer;
  std::deque<std::shared_ptr<std::string>> out;
  bool writing = false;
  asio::steady_timer timer;

  void start(const tcp::endpoint& ep) {
    ws->next_layer().async_connect(ep, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->fail();
      beast::error_code ignored;
      self->ws->next_layer().socket().set_option(tcp::no_delay(true), ignored);
      self->ws->async_handshake("127.0.0.1", "/", [self](beast::error_code ec) {
        if (ec) return self->fail();
        self->ws->binary(true);
        ++self->shared.connected;
        self->send(wire::encodeRequest(room::Connect{"bench", "c"}));
        self->read();
      });
    });
  }
  void fail() { ++shared.failed; }
  void send(std::string f) {
    out.push_back(std::make_shared<std::string>(std::move(f)));
    if (!writing) write();
  }
  void write() {
    if (out.empty()) return;
    writing = true;
    auto f = out.front();
    ws->async_write(asio::buffer(*f), [self = shared_from_this(), f, on = ws.get()](beast::error_code ec, size_t) {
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
      self->onFrame(std::string_view(static_cast<const char*>(self->buffer.data().data()), self->buffer.size()));
      if (self->ws.get() != on) return;  // redirected: the new stream reads for itself
      self->buffer.consume(self->buffer.size());
      self->read();
    });
  }
  std::string roomName() const { return "bench" + std::to_string(group); }
  void onFrame(std::string_view frame);
  void tick() {
    timer.expires_after(std::chrono::nanoseconds(static_cast<int64_t>(period * 1e9)));
    timer.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || !self->shared.sending) return;
      // 32 bytes: the send time, then filler.
      std::string payload(32, 'x');
      const int64_t t = nowNs();
      std::memcpy(payload.data(), &t, sizeof t);
      self->send(wire::encodeRequest(room::SendMessage{"b", {payload}, room::Target::Others, 0}));
      if (self->shared.measuring) ++self->shared.sent;
      self->tick();
    });
  }
};

struct Worker {
  asio::io_context ioc{1};
  std::vector<uint32_t> latenciesUs;  // only touched on this worker's thread
  std::deque<Group> groups;
  std::vector<std::shared_ptr<Client>> clients;
  std::thread thread;
};

Client::Client(Worker& w, Shared& sh, Group& g, int grpNo, int idx, double rate)
    : worker(w), shared(sh), grp(g), group(grpNo), index(idx), period(1.0 / rate),
      ws(std::make_unique<websocket::stream<beast::tcp_stream>>(w.ioc)), timer(w.ioc) {}

void Client::onFrame(std::string_view frame) {
  wire::DecodeError err;
  auto e = wire::decodeEvent(frame, err);
  if (!e) return;
  if (auto* m = std::get_if<room::MessageReceived>(&*e)) {
    if (!shared.measuring || !m->payload || m->payload->args.empty()) return;
    auto* s = std::get_if<std::string>(&m->payload->args[0]);
    if (!s || s->size() < 8) return;
    int64_t t = 0;
    std::memcpy(&t, s->data(), sizeof t);
    worker.latenciesUs.push_back(static_cast<uint32_t>(std::max<int64_t>(0, nowNs() - t) / 1000));
    ++shared.received;
  } else if (std::holds_alternative<room::JoinedLobby>(*e)) {
    if (index == 0) {
      room::RoomOptions o;
      o.maxPlayers = 4;
      send(wire::encodeRequest(room::CreateRoom{roomName(), o}));
    } else {
      auto join = [self = shared_from_this()] { self->send(wire::encodeRequest(room::JoinRoom{self->roomName()})); };
      if (grp.created) join();
      else grp.waiting.push_back(join);
    }
  } else if (std::holds_alternative<room::JoinedRoom>(*e)) {
    ++shared.joined;
    if (index == 0) {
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
    ws->next_layer().socket().close(ignored);
    out.clear();
    writing = false;
    retired.push_back(std::move(ws));  // its handlers still run, and find it alive
    ws = std::make_unique<websocket::stream<beast::tcp_stream>>(worker.ioc);
    buffer.consume(buffer.size());
    --shared.connected;
    start(tcp::endpoint(asio::ip::make_address(host), port));
  } else if (std::holds_alternative<room::JoinFailed>(*e) || std::holds_alternative<room::ConnectRefused>(*e)) {
    ++shared.failed;
  }
}

struct ProcStat {
  double cpuSeconds = 0;
  long rssKb = 0;
};
ProcStat procStat(pid_t pid) {
  ProcStat p;
  std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(st, line);
  // Fields after the command's closing parenthesis; utime and stime are the 14th and 15th.
  const auto close = line.rfind(')');
  if (close != std::string::npos) {
    std::istringstream in(line.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> f; ++i) {
      if (i == 14) utime = std::stoull(f);
      if (i == 15) stime = std::stoull(f);
    }
    p.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) p.rssKb = std::stol(line.substr(6));
  return p;
}

void raiseFileLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zepo-roomd-bench: clients in rooms of four relaying 32-byte messages through a zepo-roomd"};
  std::vector<std::string> servers{"127.0.0.1:7420"};
  std::string spawn;
  std::vector<int> pidArgs;
  int clients = 1000, threads = 4;
  double rate = 10, seconds = 10, connectRate = 2000;
  app.add_option("--server", servers,
                 "a running zepo-roomd (loopback); repeat for the nodes of a cluster: each room's four are spread over "
                 "them and follow the redirects")
      ->capture_default_str();
  app.add_option("--pid", pidArgs, "the servers' process ids, for CPU and memory (default: the one started by --spawn)");
  app.add_option("--spawn", spawn, "start this zepo-roomd binary on a free port first");
  app.add_option("--clients,-n", clients, "clients (rooms of four)")->capture_default_str()->check(CLI::Range(4, 60000));
  app.add_option("--rate,-f", rate, "messages a second per client")->capture_default_str()->check(CLI::Range(0.1, 1000.0));
  app.add_option("--seconds", seconds, "measured time")->capture_default_str()->check(CLI::Range(1.0, 3600.0));
  app.add_option("--threads", threads, "client threads")->capture_default_str()->check(CLI::Range(1, 64));
  app.add_option("--connect-rate", connectRate, "new connections a second")->capture_default_str();
  bool spin = false;
  app.add_flag("--spin", spin,
               "client threads poll instead of sleeping, so the server's sends need not wake them (on loopback the "
               "server's thread pays for the receivers' wake-ups)");
  CLI11_PARSE(app, argc, argv);
  clients -= clients % 4;
  raiseFileLimit();

  std::string host;
  uint16_t port = 0;
  std::string err;
  std::vector<pid_t> pids(pidArgs.begin(), pidArgs.end());
  std::vector<tcp::endpoint> eps;
  pid_t spawned = -1;
  if (!spawn.empty()) {
    char tmpl[] = "/tmp/zepo-roomd-bench-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return 1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd, 1);
    const char* args[] = {spawn.c_str(), "--listen", "127.0.0.1:0", "--rate", "1000", "--burst", "2000", nullptr};
    if (posix_spawn(&spawned, spawn.c_str(), &fa, nullptr, const_cast<char**>(args), environ) != 0) {
      std::fprintf(stderr, "cannot start %s\n", spawn.c_str());
      return 1;
    }
    posix_spawn_file_actions_destroy(&fa);
    for (int i = 0; i < 500 && port == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::ifstream f(tmpl);
      std::string line;
      if (std::getline(f, line) && line.find("listening on ") != std::string::npos)
        net::parseHostPort(line.substr(line.find("listening on ") + 13), host, port, err);
    }
    close(fd);
    unlink(tmpl);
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
  // CPU and memory summed over every server named.
  const auto procStat = [&pids] {
    ProcStat sum;
    for (pid_t p : pids) {
      const ProcStat one = ::procStat(p);
      sum.cpuSeconds += one.cpuSeconds;
      sum.rssKb += one.rssKb;
    }
    return sum;
  };
  const bool pid = !pids.empty();
  const ProcStat base = procStat();

  Shared shared;
  std::vector<std::unique_ptr<Worker>> workers;
  for (int i = 0; i < threads; ++i) workers.push_back(std::make_unique<Worker>());
  const int groups = clients / 4;
  // Each room's four on one worker, so a group needs no lock.
  for (int g = 0; g < groups; ++g) {
    Worker& w = *workers[static_cast<size_t>(g % threads)];
    Group& grp = w.groups.emplace_back();
    for (int i = 0; i < 4; ++i) w.clients.push_back(std::make_shared<Client>(w, shared, grp, g, i, rate));
  }
  auto guards = std::vector<asio::executor_work_guard<asio::io_context::executor_type>>();
  for (auto& w : workers) {
    guards.push_back(asio::make_work_guard(w->ioc));
    w->thread = std::thread([&w, spin] {
      if (!spin) {
        w->ioc.run();
        return;
      }
      while (!w->ioc.stopped()) w->ioc.poll();
    });
  }
  // Connect at a bounded pace: the listen backlog is finite.
  const auto t0 = Clock::now();
  int started = 0;
  for (int g = 0; g < groups; ++g) {
    Worker& w = *workers[static_cast<size_t>(g % threads)];
    const size_t base4 = static_cast<size_t>(g / threads) * 4;
    for (int i = 0; i < 4; ++i) {
      auto c = w.clients[base4 + static_cast<size_t>(i)];
      const tcp::endpoint ep = eps[static_cast<size_t>(g + i) % eps.size()];
      asio::post(w.ioc, [c, ep] { c->start(ep); });
      ++started;
    }
    const auto due = t0 + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(started / connectRate));
    std::this_thread::sleep_until(due);
  }
  const auto joinDeadline = Clock::now() + std::chrono::seconds(60);
  while (shared.joined + shared.failed < clients && Clock::now() < joinDeadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double setup = std::chrono::duration<double>(Clock::now() - t0).count();
  const ProcStat loaded = procStat();

  shared.sending = true;
  std::mt19937 rng(1);
  for (auto& w : workers)
    for (auto& c : w->clients) {
      std::uniform_real_distribution<double> phase(0, c->period);
      const double ph = phase(rng);
      asio::post(w->ioc, [c, ph] {
        c->timer.expires_after(std::chrono::nanoseconds(static_cast<int64_t>(ph * 1e9)));
        c->timer.async_wait([c](beast::error_code ec) {
          if (!ec) c->tick();
        });
      });
    }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // warm-up
  const ProcStat before = procStat();
  shared.measuring = true;
  const auto m0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  shared.measuring = false;
  const double window = std::chrono::duration<double>(Clock::now() - m0).count();
  const ProcStat after = procStat();
  shared.sending = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  guards.clear();
  for (auto& w : workers) w->ioc.stop();
  for (auto& w : workers) w->thread.join();
  std::vector<uint32_t> all;
  for (auto& w : workers) all.insert(all.end(), w->latenciesUs.begin(), w->latenciesUs.end());
  std::sort(all.begin(), all.end());
  auto pct = [&](double p) -> double {
    if (all.empty()) return 0;
    return all[std::min(all.size() - 1, static_cast<size_t>(p * static_cast<double>(all.size())))] / 1000.0;
  };

  std::printf("clients connected:       %d of %d (in rooms: %d, failed: %d; set-up %.1f s)\n", shared.connected.load(),
              clients, shared.joined.load(), shared.failed.load(), setup);
  if (eps.size() > 1)
    std::printf("nodes:                   %zu (clients redirected to their room's node: %d)\n", eps.size(),
                shared.redirected.load());
  std::printf("messages sent / s:       %.0f (%d clients x %.1f)\n", shared.sent / window, clients, rate);
  std::printf("messages relayed / s:    %.0f\n", shared.received / window);
  std::printf("relay latency ms:        p50 %.3f  p99 %.3f  max %.3f  (%zu samples)\n", pct(0.5), pct(0.99),
              all.empty() ? 0.0 : all.back() / 1000.0, all.size());
  if (pid) {
    std::printf("server CPU:              %.1f %% of one core\n", 100 * (after.cpuSeconds - before.cpuSeconds) / window);
    std::printf("server memory:           %ld KB resident; %.1f KB per connection\n", after.rssKb,
                shared.connected ? static_cast<double>(loaded.rssKb - base.rssKb) / shared.connected : 0.0);
  }
  if (spawned > 0) {
    kill(spawned, SIGTERM);
    int st = 0;
    waitpid(spawned, &st, 0);
  }
  return 0;
}
