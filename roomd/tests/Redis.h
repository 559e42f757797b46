#pragma once
// Test helpers for a cluster: a redis-server of the test's own on a free
// port (no saving, in a temp dir, killed at the end) and zepo-roomd
// processes that a test may kill.
#include <hiredis/hiredis.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Loopback.h"

extern char** environ;

namespace zepo::testing {

// A child process with its stdout on a pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
  Child() = default;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool start(const std::vector<std::string>& argv, const std::string& dir = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    if (!dir.empty()) posix_spawn_file_actions_addopen(&fa, 2, (dir + "/stderr").c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    out = fds[0];
    if (rc != 0) pid = -1;
    return rc == 0;
  }
  // One line of its stdout, or none within `seconds`.
  std::optional<std::string> line(double seconds) {
    std::string s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{out, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char c;
      if (read(out, &c, 1) != 1) return std::nullopt;
      if (c == '\n') return s;
      s += c;
    }
    return std::nullopt;
  }
  void kill(int sig = SIGKILL) {
    if (pid <= 0) return;
    ::kill(pid, sig);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ~Child() {
    kill();
    if (out >= 0) close(out);
  }
};

inline bool haveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
inline bool haveRedisServer() { return haveProgram("redis-server"); }

// One command to a Redis (or a sentinel) on 127.0.0.1: its reply as text
// (an array's elements joined by spaces), or nothing when none came.
inline std::optional<std::string> ask(uint16_t port, const std::vector<std::string>& argv, double seconds = 1) {
  timeval tv{static_cast<time_t>(seconds), static_cast<suseconds_t>((seconds - static_cast<long>(seconds)) * 1e6)};
  redisContext* c = redisConnectWithTimeout("127.0.0.1", port, tv);
  if (!c || c->err) {
    if (c) redisFree(c);
    return std::nullopt;
  }
  redisSetTimeout(c, tv);
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (auto& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  auto* r = static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), ptrs.data(), lens.data()));
  std::optional<std::string> out;
  if (r) {
    if (r->type == REDIS_REPLY_ARRAY) {
      std::string joined;
      for (size_t i = 0; i < r->elements; ++i) {
        if (i) joined += ' ';
        const redisReply* e = r->element[i];
        if (e->type == REDIS_REPLY_STRING || e->type == REDIS_REPLY_STATUS) joined.append(e->str, e->len);
        else if (e->type == REDIS_REPLY_INTEGER) joined += std::to_string(e->integer);
        else if (e->type == REDIS_REPLY_ARRAY) joined += "[" + std::to_string(e->elements) + "]";
      }
      out = joined;
    } else if (r->type == REDIS_REPLY_INTEGER) {
      out = std::to_string(r->integer);
    } else if (r->str) {
      out = std::string(r->str, r->len);
    } else {
      out = std::string();
    }
    freeReplyObject(r);
  }
  redisFree(c);
  return out;
}

// redis-server on 127.0.0.1 and a free port, in a temp dir of its own.
struct RedisServer {
  Child proc;
  std::filesystem::path dir;
  uint16_t port = 0;
  redisContext* ctx = nullptr;

  std::vector<std::string> extra;  // more redis-server arguments (e.g. --replicaof)

  bool start(std::string& err) {
    char tmpl[] = "/tmp/zepo-redis-XXXXXX";
    if (!mkdtemp(tmpl)) return err = "no temp dir", false;
    dir = tmpl;
    // The free port is released before redis-server binds it, so a test
    // running beside this one may take it first: then try another.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port = deadPort();
      if (launch(err)) return true;
      if (!err.empty()) return false;
    }
    return err = "redis-server did not answer on a port of its own", false;
  }
  // Killed and started again, empty, on the same port (as a Redis without
  // persistence comes back from a restart).
  bool restart(std::string& err) {
    if (ctx) redisFree(ctx);
    ctx = nullptr;
    proc.kill(SIGKILL);
    for (int attempt = 0; attempt < 20; ++attempt) {
      if (launch(err)) return true;
      if (!err.empty()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return err = "redis-server did not come back on port " + std::to_string(port), false;
  }
  // A hung Redis: the process stopped, its port still accepting connections.
  void pause() {
    if (proc.pid > 0) ::kill(proc.pid, SIGSTOP);
  }
  void resume() {
    if (proc.pid > 0) ::kill(proc.pid, SIGCONT);
  }
  bool launch(std::string& err) {
    err.clear();
    std::vector<std::string> argv{"redis-server", "--port", std::to_string(port), "--bind", "127.0.0.1", "--save", "",
                                  "--appendonly", "no", "--dir", dir.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!proc.start(argv, dir.string())) return err = "cannot start redis-server", false;
    if (answers()) return true;
    proc.kill();
    return false;
  }
  // Our redis-server (not another that took the port) answers PING.
  bool answers() {
    const std::string ours = "process_id:" + std::to_string(proc.pid);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(proc.pid, nullptr, WNOHANG) == proc.pid) {  // it could not bind
        proc.pid = -1;
        return false;
      }
      ctx = redisConnect("127.0.0.1", port);
      if (ctx && !ctx->err) {
        auto* r = static_cast<redisReply*>(redisCommand(ctx, "INFO server"));
        const bool ok = r && r->type == REDIS_REPLY_STRING && std::string(r->str, r->len).find(ours) != std::string::npos;
        if (r) freeReplyObject(r);
        if (ok) return true;
      }
      if (ctx) redisFree(ctx);
      ctx = nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool exists(const std::string& key) {
    auto* r = static_cast<redisReply*>(redisCommand(ctx, "EXISTS %b", key.data(), key.size()));
    const bool yes = r && r->type == REDIS_REPLY_INTEGER && r->integer == 1;
    if (r) freeReplyObject(r);
    return yes;
  }
  std::string field(const std::string& key, const std::string& f) {
    auto* r = static_cast<redisReply*>(redisCommand(ctx, "HGET %b %b", key.data(), key.size(), f.data(), f.size()));
    std::string v = r && r->type == REDIS_REPLY_STRING ? std::string(r->str, r->len) : std::string();
    if (r) freeReplyObject(r);
    return v;
  }
  ~RedisServer() {
    if (ctx) redisFree(ctx);
    resume();  // a stopped one must still die
    proc.kill();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
};

// The game's rooms as a cluster sees them: listed by seat count, or private.
inline room::RoomOptions randomRoom(int max) {
  room::RoomOptions o;
  o.maxPlayers = max;
  o.properties = {{"ZEPO", max}};
  o.lobbyKeys = {"ZEPO"};
  return o;
}
inline room::RoomOptions privateRoom(int max) {
  room::RoomOptions o;
  o.maxPlayers = max;
  return o;
}

}  // namespace zepo::testing
