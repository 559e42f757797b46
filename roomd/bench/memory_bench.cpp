// zepo-roomd-membench: what connections cost a zepo-roomd in memory, and
// whether it is given back once they are gone. It starts the server on a
// free loopback port (options after --server-arg), then either:
//   --silent N --rounds R: R rounds of N sockets that connect and say
//     nothing (at a TLS port: no handshake), held, then closed;
//   --silent N --lobby: the same with sockets that open a WebSocket (wss://
//     with --tls) and send connect, then wait in the lobby;
//   --slow N: a room of one sender and readers that stop reading, first one
//     reader, then N at once, each until the server cuts it.
// It prints the server's resident memory (VmRSS) before, at the peak and
// after each step.
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

namespace {

double rssMiB(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  return -1;
}

void pause(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// The peak of the server's memory while `work` runs.
double peakWhile(pid_t pid, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  double peak = rssMiB(pid);
  std::thread watch([&] {
    while (!done) {
      peak = std::max(peak, rssMiB(pid));
      pause(0.02);
    }
  });
  work();
  done = true;
  watch.join();
  return std::max(peak, rssMiB(pid));
}

struct Ws {
  asio::io_context& ioc;
  websocket::stream<tcp::socket> ws;
  Ws(asio::io_context& c, const tcp::endpoint& ep, int rcvbuf) : ioc(c), ws(c) {
    ws.next_layer().open(tcp::v4());
    // A reader that stops reading: keep what the kernel takes for it small.
    if (rcvbuf > 0) ws.next_layer().set_option(asio::socket_base::receive_buffer_size(rcvbuf));
    ws.next_layer().connect(ep);
    ws.handshake("127.0.0.1", "/");
    ws.binary(true);
    ws.read_message_max(1 << 24);
  }
  void send(const room::Request& r) { ws.write(asio::buffer(wire::encodeRequest(r))); }
  // Reads until an event of kind E.
  template <class E>
  bool until() {
    beast::flat_buffer b;
    for (;;) {
      beast::error_code ec;
      b.clear();
      ws.read(b, ec);
      if (ec) return false;
      wire::DecodeError err;
      auto e = wire::decodeEvent(std::string(static_cast<const char*>(b.data().data()), b.size()), err);
      if (e && std::holds_alternative<E>(*e)) return true;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zepo-roomd-membench: a zepo-roomd's memory under silent sockets or slow readers"};
  std::string spawn;
  std::vector<std::string> serverArgs;
  int silent = 0, rounds = 3, slow = 0;
  double hold = 2;
  bool tls = false;
  app.add_option("--spawn", spawn, "the zepo-roomd binary to start")->required();
  app.add_option("--server-arg", serverArgs, "one more argument for the server (repeatable)")->allow_extra_args(false);
  app.add_option("--silent", silent, "sockets that connect and say nothing, per round");
  app.add_option("--rounds", rounds, "rounds of --silent")->capture_default_str();
  app.add_option("--hold", hold, "seconds the silent sockets stay open")->capture_default_str();
  bool lobby = false;
  app.add_flag("--tls", tls, "the server serves TLS (its --tls-cert and --tls-key in --server-arg)");
  app.add_flag("--lobby", lobby, "the --silent sockets open a WebSocket and connect, then say nothing more");
  app.add_option("--slow", slow, "readers that stop reading, at once, after one alone");
  CLI11_PARSE(app, argc, argv);

  char tmpl[] = "/tmp/zepo-roomd-membench-XXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd < 0) return 1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  std::vector<std::string> argvS{spawn, "--listen", "127.0.0.1:0"};
  argvS.insert(argvS.end(), serverArgs.begin(), serverArgs.end());
  std::vector<char*> args;
  std::string shown;
  for (auto& a : argvS) {
    args.push_back(a.data());
    shown += (shown.empty() ? "" : " ") + a;
  }
  args.push_back(nullptr);
  std::printf("server: %s%s\n", shown.c_str(), tls ? " (TLS)" : "");
  pid_t pid = -1;
  if (posix_spawn(&pid, spawn.c_str(), &fa, nullptr, args.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", spawn.c_str());
    return 1;
  }
  posix_spawn_file_actions_destroy(&fa);
  std::string host, err;
  uint16_t port = 0;
  for (int i = 0; i < 500 && port == 0; ++i) {
    pause(0.01);
    std::ifstream f(tmpl);
    std::string line;
    if (std::getline(f, line) && line.find("listening on ") != std::string::npos)
      net::parseHostPort(line.substr(line.find("listening on ") + 13), host, port, err);
  }
  close(fd);
  unlink(tmpl);
  if (port == 0) {
    std::fprintf(stderr, "the server did not say its port\n");
    kill(pid, SIGTERM);
    return 1;
  }
  const tcp::endpoint ep(asio::ip::make_address(host), port);
  pause(0.5);
  const double start = rssMiB(pid);
  std::printf("at start: %.1f MiB\n", start);
  asio::io_context ioc;

  for (int r = 0; r < rounds && silent > 0; ++r) {
    const double before = rssMiB(pid);
    std::vector<tcp::socket> socks;
    std::vector<std::unique_ptr<websocket::stream<tcp::socket>>> plain;
    std::vector<std::unique_ptr<websocket::stream<beast::ssl_stream<tcp::socket>>>> secure;
    asio::ssl::context ctx(asio::ssl::context::tls_client);  // the bench trusts any certificate
    const std::string hello = wire::encodeRequest(room::Connect{"membench", "lobby"});
    const auto open = [&](auto& ws) {
      ws.binary(true);
      ws.handshake("127.0.0.1", "/");
      ws.write(asio::buffer(hello));
      beast::flat_buffer b;
      ws.read(b);  // connected
      b.clear();
      ws.read(b);  // joinedLobby
    };
    const double peak = peakWhile(pid, [&] {
      for (int i = 0; i < silent; ++i) {
        try {
          if (!lobby) {
            socks.emplace_back(ioc);
            socks.back().connect(ep);
          } else if (tls) {
            secure.push_back(std::make_unique<websocket::stream<beast::ssl_stream<tcp::socket>>>(ioc, ctx));
            beast::get_lowest_layer(*secure.back()).connect(ep);
            secure.back()->next_layer().handshake(asio::ssl::stream_base::client);
            open(*secure.back());
          } else {
            plain.push_back(std::make_unique<websocket::stream<tcp::socket>>(ioc));
            plain.back()->next_layer().connect(ep);
            open(*plain.back());
          }
        } catch (const std::exception& e) {
          std::fprintf(stderr, "socket %d: %s\n", i, e.what());
          break;
        }
      }
      pause(hold);
    });
    const size_t n = socks.size() + plain.size() + secure.size();
    socks.clear();
    plain.clear();
    secure.clear();
    pause(2);  // the server gives memory back within a second of the closes
    const double after = rssMiB(pid);
    std::printf("round %d: %zu %s: %.1f -> peak %.1f MiB (%.1f KiB a socket), %.1f MiB after the close\n", r + 1, n,
                lobby ? "sockets in the lobby" : "silent sockets", before, peak, (peak - before) * 1024 / static_cast<double>(std::max<size_t>(n, 1)), after);
  }

  if (slow > 0) {
    Ws sender(ioc, ep, 0);
    sender.send(room::Connect{"membench", "sender"});
    room::RoomOptions o;
    o.maxPlayers = 16;
    sender.send(room::CreateRoom{"slow", o});
    if (!sender.until<room::JoinedRoom>()) return 1;
    // Messages as large as the limits let one be (15 strings of 1000 bytes),
    // within the rate limit. What comes back to the sender (joins and
    // departures) is small and left unread.
    room::Args big;
    for (int i = 0; i < 15; ++i) big.push_back(std::string(1000, 'x'));
    const std::string frame = wire::encodeRequest(room::SendMessage{"big", big, room::Target::Others, 0});
    std::atomic<bool> sending{true};
    std::thread pump([&] {
      while (sending) {
        beast::error_code ec;
        sender.ws.write(asio::buffer(frame), ec);
        if (ec) return;
        pause(0.012);
      }
    });
    for (int n : {1, slow}) {
      const double before = rssMiB(pid);
      const double peak = peakWhile(pid, [&] {
        std::vector<std::unique_ptr<Ws>> readers;
        for (int i = 0; i < n; ++i) {
          readers.push_back(std::make_unique<Ws>(ioc, ep, 4096));
          readers.back()->send(room::Connect{"membench", "reader"});
          readers.back()->send(room::JoinRoom{"slow"});
          if (!readers.back()->until<room::JoinedRoom>()) return;
        }
        // From here they read nothing; the server closes each at its cap.
        pause(6);
      });
      pause(2);
      std::printf("%d slow reader%s: %.1f -> peak %.1f MiB, %.1f MiB after they were cut\n", n, n == 1 ? "" : "s",
                  before, peak, rssMiB(pid));
    }
    sending = false;
    pump.join();
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return 0;
}
