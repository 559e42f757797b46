// The house interstitial as a person sees it: the real table screen, a game
// over, the ad over it, drawn by the off-screen stage through the script
// driver, then closed with its control.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LocalServer.h"
#include "ads/AdsManager.h"
#include "ads/AdsSettings.h"
#include "ads/house/HouseLibrary.h"
#include "ads/house/HouseOverlay.h"
#include "app/Screens.h"
#include "backend/window/HeadlessStage.h"
#include "backend/window/ScriptDriver.h"
#include "backend/window/SdlSession.h"
#include "cards/Constants.h"
#include "match/GameScene.h"
#include "net/Workers.h"

namespace zepo::testing {
namespace {

namespace fs = std::filesystem;

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(HouseAdShot, InterstitialOverTheTableAtGameOver) {
  LocalServer http;
  http.server().Get(R"(/ads/([a-z\-]+\.(png|json)))", [](const httplib::Request& req, httplib::Response& res) {
    const std::string body = readFile(std::string(ZEPO_SOURCE_DIR) + "/docs/house-ads/" + req.matches[1].str());
    if (body.empty()) res.status = 404;
    res.set_content(body, req.matches[2] == "png" ? "image/png" : "application/json");
  });

  window::SdlSession sdl(false);
  ASSERT_TRUE(sdl.ok()) << sdl.error();
  engine::Device d({.seed = 11, .name = "shot"});
  d.settings().set("assets-dir", std::string(ZEPO_SOURCE_DIR) + "/assets");
  d.settings().set(adsconfig::kPrimaryCatalogue, http.url("/ads/catalogue.json"));
  window::HeadlessStage stage(d, 960, 540);
  ASSERT_TRUE(stage.ok());
  app::registerScreens(d);
  auto& c = Constants::of(d);
  c.PLAY_LOCAL = true;
  c.NUM_OF_PLAYERS = 4;
  AdsManager* ads = makeAdsManager(d);
  d.screens().load("GameScene");

  // Downloads need real time: frames with short sleeps until they are in.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!(ads->interstitial && ads->interstitial->isLoaded()) || houseLibrary(d).inFlight() > 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the house interstitial did not load";
    stage.frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stage.run(3);  // the deal
  auto* table = d.find("Table")->getComponent<GameScene>();
  table->onGameOver();

  const fs::path dir = fs::path(::testing::TempDir()) / ("zepo_ad_shot_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string shown = (dir / "interstitial.png").string(), closed = (dir / "closed.png").string();
  std::istringstream script("wait 1.5\nshot " + shown + "\ntap AdOverlay/Fullscreen/dlg/Close\nwait 0.5\nshot " +
                            closed + "\n");
  std::vector<window::ScriptCommand> cmds;
  std::string err;
  ASSERT_TRUE(window::parseScript(script, cmds, err)) << err;
  std::ostringstream notes;
  window::ScriptDriver driver(stage, notes);
  ASSERT_TRUE(driver.run(cmds)) << driver.error();
  EXPECT_EQ(notes.str(), "") << "the close control took the tap";
  EXPECT_FALSE(HouseOverlay::of(d).showingFullscreen());

  // The ad covers the table: under the creative's text is its night blue
  // (24, 28, 58); after the close the table shows there again.
  auto pixel = [](const std::string& file, int x, int y) {
    SDL_Surface* s = IMG_Load(file.c_str());
    EXPECT_NE(s, nullptr) << file;
    if (!s) return SDL_Color{};
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    const uint8_t* p = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
    SDL_Color col{p[0], p[1], p[2], p[3]};
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
    return col;
  };
  const SDL_Color mid = pixel(shown, 300, 400);
  EXPECT_NEAR(mid.r, 24, 6);
  EXPECT_NEAR(mid.g, 28, 6);
  EXPECT_NEAR(mid.b, 58, 6);
  const SDL_Color after = pixel(closed, 300, 400);
  EXPECT_FALSE(after.r == mid.r && after.g == mid.g && after.b == mid.b) << "gone after the close";

  // A rewarded video: its countdown and progress bar, then closed early.
  ASSERT_TRUE(ads->rewardVideoReady());
  std::vector<std::pair<bool, int>> told;
  ads->ShowRewardVideo([&](bool done, int amount) { told.emplace_back(done, amount); });
  const std::string video = (dir / "rewarded.png").string();
  std::istringstream script2("wait 5\nshot " + video + "\ntap AdOverlay/Fullscreen/dlg/Close\nwait 1\n");
  cmds.clear();
  ASSERT_TRUE(window::parseScript(script2, cmds, err)) << err;
  ASSERT_TRUE(driver.run(cmds)) << driver.error();
  EXPECT_EQ(told, (std::vector<std::pair<bool, int>>{{false, 0}}));
  // The progress bar's fill (gold) has passed a third of the track.
  const SDL_Color bar = pixel(video, 480 - 500 / 2 + 120, 270 + 445 / 2);
  EXPECT_GT(bar.r, 200);
  EXPECT_GT(bar.g, 150);
  EXPECT_LT(bar.b, 120);

  // ZEPO_KEEP_SHOTS=DIR keeps the pictures (the docs show them).
  if (const char* keep = std::getenv("ZEPO_KEEP_SHOTS")) {
    fs::copy_file(shown, fs::path(keep) / "ads-interstitial.png", fs::copy_options::overwrite_existing);
    fs::copy_file(video, fs::path(keep) / "ads-rewarded.png", fs::copy_options::overwrite_existing);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zepo::testing
