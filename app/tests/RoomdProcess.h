#pragma once
// zepo-roomd as a child process of a test, on a free port of 127.0.0.1.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace zepo::test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The table's "digest: " lines in a zepo log, one a turn, in order.
inline std::vector<std::string> digests(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (auto at = line.find("digest: "); at != std::string::npos) out.push_back(line.substr(at + 8));
  return out;
}

inline size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A zepo script from a first start to seeking a two-seat online game, then
// `waitSeconds` there and the object tree written to `tree`. A `name`, when
// given, is typed into the profile first.
inline std::string twoSeatOnlineScript(const fs::path& tree, double waitSeconds, const std::string& name = "") {
  std::ostringstream s;
  s << "wait 0.1\n";
  if (!name.empty())
    s << "tap TitleScene/ProfileLayout/NameField\n"
         "key backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\n"
         "type "
      << name << "\n";
  s << "tap TitleScene/ProfileLayout/Continue\n"
       "tap TitleScene/TitleLayout/Play\n"
       "wait 0.5\n"
       "tap TitleScene/ProfileDlg/dlg/0m\n"
       "wait 0.5\n"
       "tap TitleScene/TitleLayout/PlayType/Online\n"
       "wait 0.5\n"
       "tap TitleScene/SelectPlayersDlg/dlg/Toggle2\n"
       "tap TitleScene/SelectPlayersDlg/dlg/Confirm\n"
       "wait "
    << waitSeconds << "\ntree " << tree.string() << "\n";
  return s.str();
}

// `zepo --headless --log` run in `d` on the script d/script.txt, with its
// profile in d/data, reaching the room server at 127.0.0.1:`port`; its output
// in d/out.txt and d/err.txt. Blocks until it exits: its exit status, or -1.
inline int runHeadlessZepo(const char* bin, const fs::path& d, int seed, int port) {
  const std::string cmd = "'" + std::string(bin) + "' --headless --log --seed " + std::to_string(seed) +
                          " --data-dir '" + (d / "data").string() + "' --server 127.0.0.1:" + std::to_string(port) +
                          " --script '" + (d / "script.txt").string() + "' > '" + (d / "out.txt").string() + "' 2> '" +
                          (d / "err.txt").string() + "'";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Whether `file` comes to hold `what` within 30 s, however slow the machine.
inline bool waitForText(const fs::path& file, const std::string& what) {
  for (int k = 0; k < 3000; ++k) {
    if (slurp(file).find(what) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// zepo-roomd on a free port, stopped with SIGTERM. `extra` adds options;
// `tag` names its output files in `dir` (roomd.out, roomd.err by default).
struct Roomd {
  pid_t pid = -1;
  int port = 0;
  Roomd(const fs::path& dir, const char* bin, const std::vector<std::string>& extra = {},
        const std::string& tag = "roomd") {
    const std::string out = (dir / (tag + ".out")).string(), err = (dir / (tag + ".err")).string();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args{bin, "--listen", "127.0.0.1:0", "--log"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn(&pid, bin, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    const std::regex re(R"(listening on 127\.0\.0\.1:(\d+))");
    for (int i = 0; i < 500 && port == 0; ++i) {
      std::smatch m;
      const std::string text = slurp(out);
      if (std::regex_search(text, m, re))
        port = std::stoi(m[1]);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // SIGTERM; the exit status (-1 when it had to be killed).
  int stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int st = 0;
    for (int i = 0; i < 500; ++i) {
      if (waitpid(pid, &st, WNOHANG) == pid) {
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &st, 0);
    pid = -1;
    return -1;
  }
  ~Roomd() { stop(); }
};

}  // namespace zepo::test
