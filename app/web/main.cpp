// zepo in a browser page: the same screens as the desktop app, drawn on the
// page's canvas, its preferences in the page's storage.
#include <emscripten.h>

#include <chrono>
#include <memory>
#include <random>

#include "app/Screens.h"
#include "backend/web/PageStage.h"
#include "backend/web/WebAudioOutput.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"

using namespace zepo;

namespace {
std::unique_ptr<engine::Device> gDevice;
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
  web::installWebAudio(dev);
  app::registerScreens(dev);
  dev.screens().load(app::firstScreen(dev));
  gStage = std::make_unique<web::PageStage>(dev);
  gStage->start();
  // The page keeps running after main returns.
  emscripten_exit_with_live_runtime();
  return 0;
}
