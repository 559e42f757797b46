/*
 * Carries bytes both ways between local clients and one server, on a single thread that owns all
 * the links. The constructor opens the listener and starts the thread; its loop polls the
 * listener, a wake pipe and both ends of every link. cut and the destructor never touch a link
 * themselves: they set shared state and write a byte to the pipe, so the loop acts at once. A
 * failure in either direction ends both ends of that link.
 */
#include "match/sim/LinkRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace zepo::sim {

namespace {
// Tries each resolved address in turn until one connects, closing the sockets that failed; -1 when
// none does.
int connectTo(const std::string& host, uint16_t port) {
  addrinfo hints{}, *res = nullptr;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(res);
  if (fd >= 0) {
    int one = 1;
    // Sends small messages at once instead of letting the system hold them back to be merged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  return fd;
}

// A cut link ends with a reset, as a dead route looks to both ends once
// they next send.
void resetAndClose(int fd) {
  // Lingering switched on with a time of zero makes close discard unsent data and send a reset
  // instead of an orderly end.
  linger l{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
  close(fd);
}

struct Link {
  int client = -1, server = -1;
};
}  // namespace

LinkRelay::LinkRelay(const std::string& host, uint16_t port) : mHost(host), mTargetPort(port) {
  mListen = socket(AF_INET, SOCK_STREAM, 0);
  if (mListen < 0 || pipe(mWake) != 0) return;
  int one = 1;
  setsockopt(mListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  // Port 0 lets the system choose a free one, and getsockname reads back which. On failure mPort
  // stays 0 and no thread is started.
  if (bind(mListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(mListen, 16) != 0 ||
      getsockname(mListen, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return;
  mPort = ntohs(a.sin_port);
  mThread = std::thread([this] { run(); });
}

// The flag is set before the wake byte, so the woken loop sees it. The descriptors are closed only
// after the join, since the thread polls them until then.
LinkRelay::~LinkRelay() {
  mStop = true;
  if (mWake[1] >= 0) (void)!write(mWake[1], "x", 1);
  if (mThread.joinable()) mThread.join();
  for (int fd : {mListen, mWake[0], mWake[1]})
    if (fd >= 0) close(fd);
}

void LinkRelay::cut(double seconds) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mCutUntil = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    mCutNow = true;
  }
  (void)!write(mWake[1], "x", 1);
}

void LinkRelay::run() {
  std::vector<Link> links;
  std::vector<char> buf(64 * 1024);
  while (!mStop) {
    bool cutting = false, cutNow = false;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      // cutting lasts until the cut's end and refuses new clients; cutNow is taken once, so the
      // existing links are reset a single time per request.
      cutting = std::chrono::steady_clock::now() < mCutUntil;
      cutNow = mCutNow;
      mCutNow = false;
    }
    if (cutNow) {
      for (Link& l : links) {
        resetAndClose(l.client);
        resetAndClose(l.server);
      }
      links.clear();
    }
    // Slot 0 is the listener and slot 1 the wake pipe; link i has its client at 2 + 2i and its
    // server at 3 + 2i, so link 1 uses slots 4 and 5.
    std::vector<pollfd> fds{{mListen, POLLIN, 0}, {mWake[0], POLLIN, 0}};
    for (Link& l : links) {
      fds.push_back({l.client, POLLIN, 0});
      fds.push_back({l.server, POLLIN, 0});
    }
    // Wakes now and then to see a cut end.
    if (poll(fds.data(), fds.size(), 50) < 0) continue;
    if (fds[1].revents & POLLIN) {
      char b[64];
      (void)!read(mWake[0], b, sizeof b);
    }
    // A link accepted below was not polled this turn: it waits for the next.
    const size_t polled = links.size();
    if (fds[0].revents & POLLIN) {
      const int c = accept(mListen, nullptr, nullptr);
      if (c >= 0) {
        // During a cut the client is still accepted, then reset at once, rather than being left
        // waiting in the listen queue.
        const int s = cutting ? -1 : connectTo(mHost, mTargetPort);
        if (s < 0) {
          resetAndClose(c);
        } else {
          int one = 1;
          setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          links.push_back({c, s});
          ++mConnections;
        }
      }
    }
    std::vector<size_t> dead;
    for (size_t i = 0; i < polled; ++i) {
      const pollfd& pc = fds[2 + 2 * i];
      const pollfd& ps = fds[3 + 2 * i];
      bool ok = true;
      auto pass = [&](const pollfd& from, int to) {
        if (!ok || !(from.revents & (POLLIN | POLLHUP | POLLERR))) return;
        const ssize_t n = read(from.fd, buf.data(), buf.size());
        // Zero is the peer's orderly end and a negative value an error; hang-ups are read too, so
        // that they show up here.
        if (n <= 0) {
          ok = false;
          return;
        }
        // write may take only part of the data, so the rest is sent from the new offset.
        for (ssize_t off = 0; off < n;) {
          const ssize_t w = write(to, buf.data() + off, static_cast<size_t>(n - off));
          if (w <= 0) {
            ok = false;
            return;
          }
          off += w;
        }
      };
      pass(pc, links[i].server);
      pass(ps, links[i].client);
      if (!ok) dead.push_back(i);
    }
    // Goes from the highest index down, so that erasing one link doesn't shift those still to be
    // erased.
    for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
      close(links[*it].client);
      close(links[*it].server);
      links.erase(links.begin() + static_cast<std::ptrdiff_t>(*it));
    }
  }
  for (Link& l : links) {
    close(l.client);
    close(l.server);
  }
}

}  // namespace zepo::sim
