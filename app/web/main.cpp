// zepo in a browser page: the same screens as the desktop app, drawn on the
// page's canvas, its preferences in the page's storage.
#include <emscripten.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>

#include "app/Screens.h"
#include "backend/web/PageClipboard.h"
#include "backend/web/PageStage.h"
#include "backend/web/WebAudioOutput.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "net/Reachability.h"
#include "online/RoomServiceFactory.h"
#include "online/net/BrowserRoomService.h"

using namespace zepo;

// The room server: the page's own address (zepo-roomd serves both), or
// ?server=ws[s]://HOST[:PORT][/PATH] from the page's address.
// clang-format off
EM_JS(char*, zepo_page_server, (), {
  const q = new URLSearchParams(location.search).get("server");
  const own = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/";
  return allocateUTF8(q || own);
});
// The browser knows whether it is online; the page's own server (which
// served this page) counts as reachable either way.
EM_JS(int, zepo_page_online, (), { return navigator.onLine ? 1 : 0; });
// clang-format on

namespace {
std::unique_ptr<engine::Device> gDevice;

void installRoomService(engine::Device& dev) {
  char* text = zepo_page_server();
  const std::string setting = text ? text : "";
  free(text);
  net::ServerAddress addr;
  std::string err;
  if (!net::parseServerAddress(setting, addr, err)) {
    dev.log().debug("server " + setting.substr(0, 100) + ": " + err + "; online play stays offline");
    return;
  }
  dev.log().debug("room server: " + net::toUrl(addr));
  RoomServiceFactory::of(dev).make = [addr](engine::Device& d) -> std::unique_ptr<RoomService> {
    return std::make_unique<net::BrowserRoomService>(d, addr);
  };
}
std::unique_ptr<web::PageStage> gStage;
}  // namespace

int main() {
  const uint64_t seed = std::random_device{}() ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  gDevice = std::make_unique<engine::Device>(engine::DeviceConfig{.seed = seed, .name = "zepo"});
  engine::Device& dev = *gDevice;
  // Debug lines go to the browser console.
  dev.log().echoToStderr(true);
  // The store's name in the page's storage.
  dev.settings().set("data-dir", "/zepo");
  openPreferences(dev);
  installRoomService(dev);
  dev.context<net::Reachability>().probe = [](const std::string&) { return zepo_page_online() != 0; };
  web::installWebAudio(dev);
  web::installPageClipboard(dev);
  app::registerScreens(dev);
  dev.screens().load(app::firstScreen(dev));
  gStage = std::make_unique<web::PageStage>(dev);
  gStage->start();
  // The page keeps running after main returns.
  emscripten_exit_with_live_runtime();
  return 0;
}
