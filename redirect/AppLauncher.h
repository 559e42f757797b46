#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/Device.h"

namespace zepo {

// The platform's app launcher and the opening of an address outside the app.
class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  virtual bool isInstalled(const std::string& packageId) = 0;
  // Starts the installed app; false when it is not installed or cannot start.
  virtual bool launch(const std::string& packageId) = 0;
  virtual bool openUrl(const std::string& url) = 0;
};

// On the desktop an app is installed when an XDG desktop entry named after
// its package id exists; it opens through the desktop's launcher
// (gtk-launch, else gio launch), addresses through xdg-open. Programs are
// started directly, never through a shell.
class DesktopAppLauncher : public AppLauncher {
 public:
  bool isInstalled(const std::string& packageId) override;
  bool launch(const std::string& packageId) override;
  bool openUrl(const std::string& url) override;
};

// $XDG_DATA_HOME (or ~/.local/share), then $XDG_DATA_DIRS (or
// /usr/local/share:/usr/share).
std::vector<std::string> xdgDataDirs();
// The path of <dir>/applications/<id>.desktop in the first dir that has it.
std::string findDesktopEntry(const std::string& packageId, const std::vector<std::string>& dirs);
// The executable `name` on $PATH ("" when none).
std::string findProgram(const std::string& name);
// Starts argv[0] (looked up on $PATH) with these arguments and does not
// wait for it; false when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);

// The device's launcher: the desktop one unless a test put another here.
struct AppLauncherSlot {
  std::shared_ptr<AppLauncher> launcher;
};
AppLauncher& appLauncher(engine::Device& d);

}  // namespace zepo
