// In the browser no other app can be found or started; an address opens in
// a new tab, http and https only (never javascript: or data:), with no
// hold on this page.
#include <emscripten.h>

#include "redirect/AppLauncher.h"

// clang-format off
EM_JS(int, zepo_open_url, (const char* url), {
  try {
    const u = new URL(UTF8ToString(url));
    if (u.protocol !== "http:" && u.protocol !== "https:") return 0;
    window.open(u.href, "_blank", "noopener,noreferrer");
    return 1;
  } catch (e) { return 0; }
});
// clang-format on

namespace zepo {

namespace {

class BrowserAppLauncher : public AppLauncher {
 public:
  bool isInstalled(const std::string&) override { return false; }
  bool launch(const std::string&) override { return false; }
  bool openUrl(const std::string& url) override { return !url.empty() && zepo_open_url(url.c_str()) != 0; }
};

}  // namespace

AppLauncher& appLauncher(engine::Device& d) {
  auto& slot = d.context<AppLauncherSlot>();
  if (!slot.launcher) slot.launcher = std::make_shared<BrowserAppLauncher>();
  return *slot.launcher;
}

}  // namespace zepo
