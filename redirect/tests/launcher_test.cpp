/*
 * Runs the desktop launcher against real files, environment variables and child processes. The
 * tests work in temporary directories, and an EnvGuard puts changed variables back at the end.
 * Started programs are not waited for, so the tests poll for the file a program leaves behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "redirect/AppLauncher.h"

using namespace zepo;
namespace fs = std::filesystem;

namespace {

struct TempDir {
  fs::path path;
  // The process id and the clock ticks go into the name to give parallel runs and neighbouring
  // objects separate directories.
  TempDir() {
    path = fs::temp_directory_path() /
           ("zepo-launch-" + std::to_string(::getpid()) + "-" +
            std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
};

void writeFile(const fs::path& p, const std::string& s, bool exec = false) {
  fs::create_directories(p.parent_path());
  // The temporary stream closes at the end of this statement, so the text is complete before the
  // mode changes and before a script is run.
  std::ofstream(p) << s;
  if (exec) ::chmod(p.c_str(), 0755);
}

// Polls for about four seconds, 400 times 10 ms. Only text ending in a line break counts as
// finished; on timeout the result is empty.
std::string waitForFile(const fs::path& p) {
  for (int i = 0; i < 400; ++i) {
    std::ifstream f(p);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    if (!s.empty() && s.back() == '\n') return s;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// Swaps environment variables for one test.
struct EnvGuard {
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  void set(const std::string& k, const std::string& v) {
    // Copied before setenv, which may invalidate the pointer; nullopt records that the variable
    // was unset.
    const char* old = std::getenv(k.c_str());
    saved.emplace_back(k, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(k.c_str(), v.c_str(), 1);
  }
  ~EnvGuard() {
    // Undone newest first, so a variable set twice ends with the value it had before the first
    // change.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
};

}  // namespace

TEST(DesktopLauncher, FindsDesktopEntriesInDataDirsInOrder) {
  TempDir a, b;
  writeFile(b.path / "applications" / "com.example.other.desktop", "[Desktop Entry]\n");
  writeFile(a.path / "applications" / "com.example.both.desktop", "[Desktop Entry]\n");
  writeFile(b.path / "applications" / "com.example.both.desktop", "[Desktop Entry]\n");
  // Lies where "../secret" would lead from the applications directory, so the last check fails if
  // the id's form is not enforced.
  writeFile(b.path / "secret.desktop", "x");
  const std::vector<std::string> dirs{a.path.string(), b.path.string()};
  EXPECT_EQ(findDesktopEntry("com.example.other", dirs), (b.path / "applications/com.example.other.desktop").string());
  EXPECT_EQ(findDesktopEntry("com.example.both", dirs), (a.path / "applications/com.example.both.desktop").string());
  EXPECT_EQ(findDesktopEntry("com.example.none", dirs), "");
  // Nothing but a package id becomes part of a path.
  EXPECT_EQ(findDesktopEntry("../secret", dirs), "");
}

TEST(DesktopLauncher, DataDirsFromTheEnvironment) {
  EnvGuard env;
  env.set("XDG_DATA_HOME", "/h/share");
  env.set("XDG_DATA_DIRS", "/x:/y::");
  EXPECT_EQ(xdgDataDirs(), (std::vector<std::string>{"/h/share", "/x", "/y"}));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_DATA_DIRS");
  env.set("HOME", "/home/p");
  EXPECT_EQ(xdgDataDirs(), (std::vector<std::string>{"/home/p/.local/share", "/usr/local/share", "/usr/share"}));
}

TEST(DesktopLauncher, SpawnPassesArgumentsWithoutAShell) {
  TempDir t;
  // As shell text this name would split at the space and run a second command; passed as one
  // argument it is a single file name.
  const fs::path target = t.path / "a b;touch pwned";
  ASSERT_TRUE(spawnDetached({"touch", target.string()}));
  for (int i = 0; i < 300 && !fs::exists(target); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(t.path / "pwned"));
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(spawnDetached({"zepo-no-such-program-xyz"}));
  EXPECT_FALSE(spawnDetached({}));
}

// The real launcher against stand-ins for the desktop's programs on $PATH.
TEST(DesktopLauncher, LaunchesThroughTheDesktopLauncherAndOpensAddresses) {
  TempDir bin, data, out;
  // printf repeats its format for each argument, so gio with two arguments records its path,
  // "launch" and the entry, each followed by a bar. The record is written to a .tmp file and then
  // renamed, so waitForFile does not meet a half-written one.
  const std::string rec = "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > " + (out.path / "NAME").string() +
                          ".tmp; echo >> " + (out.path / "NAME").string() + ".tmp; mv " +
                          (out.path / "NAME").string() + ".tmp " + (out.path / "NAME").string() + "\n";
  auto script = [&](const std::string& name) {
    std::string s = rec;
    for (size_t p; (p = s.find("NAME")) != std::string::npos;) s.replace(p, 4, name);
    writeFile(bin.path / name, s, true);
  };
  script("xdg-open");
  script("gio");
  writeFile(data.path / "applications" / "com.example.other.desktop", "[Desktop Entry]\n");

  EnvGuard env;
  // The scripts' directory comes first so that they are found ahead of installed programs of the
  // same name; the system directories supply mv.
  env.set("PATH", bin.path.string() + ":/usr/bin:/bin");
  env.set("XDG_DATA_HOME", data.path.string());
  // This directory is not created, which keeps the machine's own entries out of the search.
  env.set("XDG_DATA_DIRS", (data.path / "none").string());

  DesktopAppLauncher l;
  EXPECT_TRUE(l.isInstalled("com.example.other"));
  EXPECT_FALSE(l.isInstalled("com.example.absent"));
  EXPECT_FALSE(l.launch("com.example.absent"));

  // Without gtk-launch it falls back to gio launch with the entry's path.
  ASSERT_TRUE(l.launch("com.example.other"));
  EXPECT_EQ(waitForFile(out.path / "gio"), (bin.path / "gio").string() + "|launch|" +
                                               (data.path / "applications/com.example.other.desktop").string() +
                                               "|\n");
  // Takes effect without a new launcher object, because PATH is searched on each launch.
  script("gtk-launch");
  ASSERT_TRUE(l.launch("com.example.other"));
  EXPECT_EQ(waitForFile(out.path / "gtk-launch"), (bin.path / "gtk-launch").string() + "|com.example.other|\n");

  // The & and $(id) have to arrive unchanged, as they do when no shell reads them.
  ASSERT_TRUE(l.openUrl("http://store.test/store/apps/details?id=com.x&y=$(id)"));
  EXPECT_EQ(waitForFile(out.path / "xdg-open"),
            (bin.path / "xdg-open").string() + "|http://store.test/store/apps/details?id=com.x&y=$(id)|\n");
  EXPECT_FALSE(l.openUrl("--help"));
  EXPECT_FALSE(l.openUrl(""));
}
