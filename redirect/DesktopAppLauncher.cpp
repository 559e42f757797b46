/*
 * Looks an app up by its package id among the desktop entries and starts helper programs without
 * waiting for them. The environment supplies both search lists, the data directories for entries
 * and PATH for programs, and is read again at each lookup. Entries are found through
 * findDesktopEntry and programs started through spawnDetached, whose success means that a helper
 * began, not that the app or page has opened.
 */
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "redirect/AppLauncher.h"
#include "redirect/PackageId.h"

extern char** environ;

namespace zepo {
namespace fs = std::filesystem;

namespace {
// Drops empty parts, so "/x:/y::" gives just "/x" and "/y".
std::vector<std::string> splitPath(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, ':'))
    if (!part.empty()) out.push_back(part);
  return out;
}
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

std::vector<std::string> xdgDataDirs() {
  std::vector<std::string> dirs;
  std::string home = env("XDG_DATA_HOME");
  // An empty variable counts as unset: with HOME=/home/p and no XDG_DATA_HOME the first directory
  // is /home/p/.local/share.
  if (home.empty() && !env("HOME").empty()) home = env("HOME") + "/.local/share";
  if (!home.empty()) dirs.push_back(home);
  std::string sys = env("XDG_DATA_DIRS");
  if (sys.empty()) sys = "/usr/local/share:/usr/share";
  for (auto& d : splitPath(sys)) dirs.push_back(d);
  return dirs;
}

std::string findDesktopEntry(const std::string& packageId, const std::vector<std::string>& dirs) {
  // The id becomes part of a path: only the package-id form may pass.
  if (!isPackageId(packageId)) return {};
  for (auto& d : dirs) {
    const fs::path p = fs::path(d) / "applications" / (packageId + ".desktop");
    // The error code overload keeps an unreadable directory from throwing; the search moves on to
    // the next one.
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  return {};
}

std::string findProgram(const std::string& name) {
  for (auto& d : splitPath(env("PATH"))) {
    const fs::path p = fs::path(d) / name;
    // access alone would accept a directory, which can carry the execute bit too.
    if (::access(p.c_str(), X_OK) == 0 && fs::is_regular_file(p)) return p.string();
  }
  return {};
}

bool spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the spawn call; the null pointer
  // after them ends the list.
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // Launchers hand over and exit quickly; reap them so no zombie stays.
  std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  return true;
}

bool DesktopAppLauncher::isInstalled(const std::string& packageId) {
  return !findDesktopEntry(packageId, xdgDataDirs()).empty();
}

bool DesktopAppLauncher::launch(const std::string& packageId) {
  const std::string entry = findDesktopEntry(packageId, xdgDataDirs());
  if (entry.empty()) return false;
  // gtk-launch takes the bare id, gio launch the path of the entry file.
  if (!findProgram("gtk-launch").empty()) return spawnDetached({"gtk-launch", packageId});
  if (!findProgram("gio").empty()) return spawnDetached({"gio", "launch", entry});
  return false;
}

bool DesktopAppLauncher::openUrl(const std::string& url) {
  // An address that looks like an option would be read as one.
  if (url.empty() || url[0] == '-') return false;
  return spawnDetached({"xdg-open", url});
}

AppLauncher& appLauncher(engine::Device& d) {
  auto& slot = d.context<AppLauncherSlot>();
  if (!slot.launcher) slot.launcher = std::make_shared<DesktopAppLauncher>();
  return *slot.launcher;
}

}  // namespace zepo
