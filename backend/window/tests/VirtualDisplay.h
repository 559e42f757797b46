#pragma once
// A virtual X display (Xvfb) for tests that need a real window, and the
// child processes such tests start.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace zepo::test {

inline std::string fileText(const std::filesystem::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The program's full path when it is on PATH.
inline std::optional<std::string> onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream ss(path ? path : "");
  for (std::string d; std::getline(ss, d, ':');) {
    const std::filesystem::path p = std::filesystem::path(d) / name;
    if (!d.empty() && ::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return std::nullopt;
}

// Starts args[0] with stdout and stderr in files and `env` (NAME=value)
// over ours;
// -1 when it cannot start.
inline pid_t spawnChild(const std::vector<std::string>& args, const std::filesystem::path& out,
                        const std::filesystem::path& err, const std::vector<std::string>& env = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> envText(env);
  for (char** e = environ; *e; ++e) {
    const std::string_view v(*e);
    bool replaced = false;
    for (auto& mine : env) replaced = replaced || v.substr(0, v.find('=') + 1) == mine.substr(0, mine.find('=') + 1);
    if (!replaced) envText.emplace_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// The exit code once the child has ended (then pid becomes -1); nullopt
// while it runs.
inline std::optional<int> reapChild(pid_t& pid) {
  if (pid <= 0) return -1;
  int st = 0;
  if (waitpid(pid, &st, WNOHANG) != pid) return std::nullopt;
  pid = -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// SIGTERM, and SIGKILL after 3 s.
inline void stopChild(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (reapChild(pid)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Xvfb on a display number it picks itself; `display` stays empty when it
// did not come up (xvfb.log in `dir` says why).
struct VirtualDisplay {
  pid_t pid = -1;
  std::string display;
  VirtualDisplay(const std::string& xvfb, const std::filesystem::path& dir, const std::string& size = "1280x720x24") {
    const std::filesystem::path numFile = dir / "display";
    const int fd = ::open(numFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fd, 3);
    const std::string log = (dir / "xvfb.log").string();
    posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {xvfb.c_str(), "-displayfd", "3", "-screen", "0", size.c_str(), "-nolisten", "tcp", nullptr};
    if (posix_spawn(&pid, xvfb.c_str(), &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(fd);
    for (int i = 0; i < 1000 && pid > 0; ++i) {
      std::ifstream f(numFile);
      std::string n;
      if (std::getline(f, n) && !f.eof() && !n.empty()) {
        display = ":" + n;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~VirtualDisplay() { stopChild(pid); }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
};

}  // namespace zepo::test
