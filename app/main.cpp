// zepo: the app. A window by default; --headless draws off-screen.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/Options.h"
#include "app/RoomServerSetup.h"
#include "app/Screens.h"
#include "backend/audio/SdlMixerAudio.h"
#include "backend/window/HeadlessStage.h"
#include "backend/window/ScriptDriver.h"
#include "backend/window/SdlSession.h"
#include "backend/window/TreeDump.h"
#include "backend/window/WindowStage.h"
#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "data/PreferenceManager.h"
#include "net/AppConfig.h"

using namespace zepo;

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Pictures are blocks made and let go as screens change and cards move
  // (a backdrop is 8 MB, a turned card or a label tens of KB). glibc would
  // raise its threshold for mapping blocks of their own after the first is
  // freed, and later ones would come from the heap, which keeps what is
  // freed: pictures of other sizes leave holes there that stay resident. A
  // fixed low threshold gives each back at once.
  mallopt(M_MMAP_THRESHOLD, 64 << 10);
#endif
  app::Options opt;
  if (int rc = app::parseOptions(argc, argv, opt); rc >= 0) return rc;

  std::vector<window::ScriptCommand> script;
  if (!opt.script.empty()) {
    std::ifstream in(opt.script);
    if (!in) {
      std::fprintf(stderr, "zepo: cannot read the script %s\n", opt.script.c_str());
      return 2;
    }
    std::string err;
    if (!window::parseScript(in, script, err)) {
      std::fprintf(stderr, "zepo: %s: %s\n", opt.script.c_str(), err.c_str());
      return 2;
    }
  }

  const uint64_t seed = opt.seedGiven ? opt.seed : std::random_device{}() ^ static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  engine::Device dev({.seed = seed, .name = "zepo"});
  dev.log().echoToStderr(opt.log);
  dev.settings().set("data-dir", opt.dataDir.empty() ? app::defaultDataDir() : opt.dataDir);
  // Settings from <data-dir>/zepo.conf and the command line, then the
  // player's store (its first-launch set-up runs before any screen reads it).
  applyConfig(dev, opt.config);
  openPreferences(dev);
  app::installRoomService(dev, config::kDefaultServer);
  // A window plays sound; headless runs record what would have played.
  if (!opt.headless && !opt.dumpTree) audio::installSdlMixer(dev);
  app::registerScreens(dev);
  dev.screens().load(app::firstScreen(dev));

  if (opt.dumpTree) {
    // Builds the screen and runs its first frame; nothing is drawn.
    engine::HeadlessDriver(dev).step();
    std::cout << window::dumpScreen(dev).dump(1) << "\n";
    if (!std::cout.flush()) {
      std::fprintf(stderr, "zepo: cannot write the tree to the standard output\n");
      return 1;
    }
    return 0;
  }

  window::SdlSession sdl(!opt.headless);
  if (!sdl.ok()) {
    if (opt.headless) {
      std::fprintf(stderr, "zepo: SDL did not start: %s\n", sdl.error().c_str());
    } else {
      std::fprintf(stderr,
                   "zepo: no display to open a window on (%s).\n"
                   "Run `zepo --headless --script FILE` to play a script without a window.\n",
                   sdl.error().c_str());
    }
    return 3;
  }
  std::unique_ptr<window::Stage> stage;
  if (opt.headless) {
    auto h = std::make_unique<window::HeadlessStage>(dev, opt.width ? opt.width : 1920,
                                                     opt.height ? opt.height : 1080);
    if (!h->ok()) {
      std::fprintf(stderr, "zepo: cannot make the off-screen renderer\n");
      return 3;
    }
    stage = std::move(h);
  } else {
    window::WindowOptions wo;
    wo.width = opt.width ? opt.width : 1280;
    wo.height = opt.height ? opt.height : 720;
    wo.renderer = opt.renderer;
    auto w = std::make_unique<window::WindowStage>(dev, wo);
    if (!w->error().empty()) {
      std::fprintf(stderr,
                   "zepo: cannot open a window (%s).\n"
                   "Run `zepo --headless --script FILE` to play a script without a window.\n",
                   w->error().c_str());
      return 3;
    }
    stage = std::move(w);
  }

  if (!opt.script.empty()) {
    window::ScriptDriver driver(*stage, std::cerr);
    if (!driver.run(script)) {
      std::fprintf(stderr, "zepo: %s: %s\n", opt.script.c_str(), driver.error().c_str());
      return 1;
    }
    return 0;
  }
  stage->runUntilQuit(opt.headless ? opt.seconds : 0);
  return 0;
}
