// The house networks against catalogues served on 127.0.0.1: what a person
// sees at game over, closing it, the next one loading, and what happens
// with catalogues and pictures that do not fit.
#include <fstream>
#include <sstream>

#include "LocalServer.h"
#include "ads/AdsManager.h"
#include "ads/AdsSettings.h"
#include "ads/FallbackAdService.h"
#include "ads/house/HouseCatalogue.h"
#include "ads/house/HouseLibrary.h"
#include "ads/house/HouseOverlay.h"
#include "ads/tests/FakeNetworks.h"
#include "engine/Display.h"
#include "engine/PictureCache.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match/tests/TableFixture.h"
#include "redirect/AppLauncher.h"
#include "net/Workers.h"

namespace zepo::testing {
namespace {
using testing::RecordingLauncher;

// A file that cannot be opened comes back as an empty string instead of an error, and the /ads/
// route turns that into a 404. Binary mode keeps the PNG bytes as they are on disk.
std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// One entry for each answer to a reward video, as completed flag and amount, so a test sees both
// what was answered and how often.
struct RewardCalls {
  std::vector<std::pair<bool, int>> calls;
};

// Serves docs/house-ads under /ads/, and some documents that do not fit.
struct HouseServer {
  LocalServer server;
  HouseServer() {
    auto& s = server.server();
    s.Get(R"(/ads/([a-z\-]+\.(png|json)))", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before the file is read, so a request that ends in a 404 counts too. The test
      // without catalogues expects this count to stay at 0.
      server.hit();
      const std::string body = readFile(std::string(ZEPO_SOURCE_DIR) + "/docs/house-ads/" + req.matches[1].str());
      if (body.empty()) res.status = 404;
      res.set_content(body, req.matches[2] == "png" ? "image/png" : "application/json");
    });
    s.Get("/bad/big.json", [](const httplib::Request&, httplib::Response& res) {
      // The padding alone is 200 * 1024 = 204800 bytes. The JSON around it is well formed, so size
      // is what sets this document apart from one that parses.
      res.set_content(R"({"units": {}, "pad": ")" + std::string(200 * 1024, 'x') + "\"}", "application/json");
    });
    s.Get("/bad/broken.json", [](const httplib::Request&, httplib::Response& res) {
      // Ends right after a key, so the parser runs out of input in the middle of an object.
      res.set_content(R"({"units": {"interstitial": {"picture": )", "application/json");
    });
    s.Get("/bad/hostile.json", [](const httplib::Request&, httplib::Response& res) {
      // The delimiter J is needed because the text itself contains a bracket followed by a quote,
      // in alert(1)", which would end a plain raw string. The bare picture names have to resolve
      // beside this catalogue, under /bad/, while the last one starts at the server's root.
      res.set_content(R"J({"units": {
          "text": {"picture": "text.png"},
          "huge": {"picture": "huge.png"},
          "heavy": {"picture": "heavy.png"},
          "truncated": {"picture": "truncated.png"},
          "missing": {"picture": "nothere.png"},
          "interstitial": {"picture": "/ads/interstitial.png", "click": "javascript:alert(1)"}}})J",
                      "application/json");
    });
    // The content type says PNG and the body is HTML, so only a look at the bytes themselves can
    // tell that this is no picture.
    s.Get("/bad/text.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>not a picture</html>", "image/png");
    });
    // The length 29 is passed because the literal holds zero bytes, at which a plain C string
    // would stop: 8 bytes of signature, 4 of length, 4 of type and 13 of header data. Width and
    // height are each 0x1388, which is 5000.
    s.Get("/bad/huge.png", [](const httplib::Request&, httplib::Response& res) {
      // A valid header claiming 5000x5000, then junk.
      std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x13\x88\0\0\x13\x88\x08\x06\0\0\0", 29);
      res.set_content(png + std::string(1000, '\0'), "image/png");
    });
    s.Get("/bad/heavy.png", [](const httplib::Request&, httplib::Response& res) {
      // The picture at the front is a real one; the 5 MiB of zeros behind it make the download too
      // large, so the refusal has to come from the byte count.
      res.set_content(
          readFile(std::string(ZEPO_SOURCE_DIR) + "/docs/house-ads/banner.png") + std::string(5 * 1024 * 1024, '\0'),
          "image/png");
    });
    s.Get("/bad/truncated.png", [](const httplib::Request&, httplib::Response& res) {
      // The first 400 bytes keep the signature and the header, so the checks made on those pass
      // and the fault shows only when the picture data is decoded.
      res.set_content(readFile(std::string(ZEPO_SOURCE_DIR) + "/docs/house-ads/banner.png").substr(0, 400),
                      "image/png");
    });
  }
  std::string url(const std::string& p) const { return server.url(p); }
};

struct HouseTable : TableFixture {
  HouseServer http;
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  AdsManager* ads = nullptr;

  // An empty address leaves that network's setting untouched, which is how a test runs without it.
  // The settings, the launcher and the screen size are all in place before the manager is made,
  // and the tests call this before they open the table.
  void startAds(const std::string& primary, const std::string& video = "", const std::string& fallback = "") {
    auto& s = d.settings();
    if (!primary.empty()) s.set(adsconfig::kPrimaryCatalogue, http.url(primary));
    if (!video.empty()) s.set(adsconfig::kVideoCatalogue, http.url(video));
    if (!fallback.empty()) s.set(adsconfig::kFallbackCatalogue, http.url(fallback));
    d.context<AppLauncherSlot>().launcher = launcher;
    d.context<engine::DisplayInfo>() = {1920, 1080, 96, 1};
    ads = makeAdsManager(d);
  }
  // Waits for both counts, the library's loads and the workers' jobs, to reach zero in the same
  // frame. The result is false when that does not happen in time, so callers assert on it before
  // they look at what was loaded.
  bool loadsSettle() {
    return pumpUntil(drv, [&] { return houseLibrary(d).inFlight() == 0 && net::workers(d).running() == 0; });
  }
  HouseOverlay& overlay() { return HouseOverlay::of(d); }
  // Looked up afresh on each call, because the ad layer does not exist until something needs it.
  // The result is null until then, so tests first make sure an ad is up before they use a part of
  // it.
  engine::GameObject* part(const std::string& path) {
    auto* root = d.find(HouseOverlay::kName);
    return root ? root->find(path) : nullptr;
  }
  // False both when the layer was never made and when it is there but hidden. A test that cares
  // about the difference looks for the layer itself.
  bool fullscreenUp() {
    auto* l = part("Fullscreen");
    return l && l->activeInHierarchy();
  }
  // Seat 0 holds a single red 3 and the pile shows a red 5, so the colours match and this one tap
  // empties the hand and ends the game.
  void winWithLastCard() {
    arrange({{"r3"}, {"b1", "b2", "b3"}, {"y3"}, {"b5", "b6"}}, {"r5"});
    beginTurn(0);
    tapCard("r3");
    ASSERT_TRUE(drv.runUntil([&] { return gs->mIsGameOver; }, 2.0));
  }
};

TEST_F(HouseTable, InterstitialAtGameOverClosedWithItsControlAndTheNextPreloaded) {
  startAds("/ads/catalogue.json");
  open(4);
  ASSERT_TRUE(loadsSettle());
  ASSERT_TRUE(ads->interstitial && ads->interstitial->isLoaded());
  // Kept only to compare addresses after the close; it is not used to reach the object again.
  auto* first = ads->interstitial.get();
  // The cache name is derived from the picture's full address, so the test builds the same address
  // the catalogue leads to.
  const std::string sprite = housePictureName(http.url("/ads/interstitial.png"));
  const Picture* pic = d.context<PictureCache>().find(sprite);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->width, 960);

  winWithLastCard();
  EXPECT_FALSE(fullscreenUp());
  // The ad is due one second after game over, so 1.05 s is just past it, while the check before
  // this one shows that it does not come at once.
  drv.advance(1.05);
  ASSERT_TRUE(fullscreenUp()) << "shown 1 s after game over";
  EXPECT_EQ(part("Fullscreen/dlg/Picture")->getComponent<engine::Image>()->sprite, sprite);
  EXPECT_FALSE(part("Fullscreen/dlg/Countdown")->activeInHierarchy()) << "a still ad has no countdown";
  // Gives the opening animation time to end; the dialog must then stand at its full scale of 1.
  drv.advance(0.35);
  EXPECT_FLOAT_EQ(part("Fullscreen/dlg")->localScale().x, 1);
  EXPECT_EQ(d.roots().back()->name(), HouseOverlay::kName) << "over the table";

  // The table under it takes no taps; the picture opens its address.
  for (engine::Vec2 p : {engine::Vec2{-940, 520}, engine::Vec2{0, 0}, engine::Vec2{900, -500}})
    EXPECT_TRUE(d.input().hitTest(p)->isChildOf(d.find(HouseOverlay::kName))) << p.x << "," << p.y;
  drv.tap(*part("Fullscreen/dlg/Picture"));
  drv.step();
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"https://example.org/zepo/friends"});

  drv.tap(*part("Fullscreen/dlg/Close"));
  drv.step();
  drv.advance(0.35);
  EXPECT_FALSE(fullscreenUp());
  // One request from the start and one from the close. A third would mean that closing asks twice.
  EXPECT_EQ(d.log().count("RequestInterstitial interstitial"), 2u);
  ASSERT_TRUE(ads->interstitial);
  EXPECT_NE(ads->interstitial.get(), first) << "a new interstitial object";
  ASSERT_TRUE(loadsSettle());
  EXPECT_TRUE(ads->interstitial->isLoaded()) << "the next one is preloaded";
  // The game's own result screen is still there underneath.
  EXPECT_TRUE(gs->mResultScreen->activeInHierarchy());
}

TEST_F(HouseTable, RewardedVideoCountsDownAndRewardsAtTheEnd) {
  startAds("/ads/catalogue.json");
  open(4);
  ASSERT_TRUE(loadsSettle());
  ASSERT_TRUE(ads->rewardVideoReady());
  RewardCalls calls;
  ads->ShowRewardVideo([&](bool c, int a) { calls.calls.emplace_back(c, a); });
  drv.step();
  ASSERT_TRUE(fullscreenUp());
  auto* countdown = part("Fullscreen/dlg/Countdown")->getComponent<engine::Text>();
  // The text follows the 15 s video: 15 left on the first frame, 10 after 5 s, and the end is
  // passed at 5 + 10.1 = 15.1 s.
  EXPECT_EQ(countdown->text, "Reward in 15 s");
  drv.advance(5);
  EXPECT_EQ(countdown->text, "Reward in 10 s");
  drv.advance(10.1);
  EXPECT_EQ(countdown->text, "Reward earned");
  drv.advance(0.6);
  // The answer is already in before Close is tapped, so it is the end of the countdown that earns
  // the reward and not the closing.
  EXPECT_EQ(calls.calls, (std::vector<std::pair<bool, int>>{{true, 1000}}));
  drv.tap(*part("Fullscreen/dlg/Close"));
  drv.step();
  // A full second after the close leaves room for a second answer to turn up; the count below must
  // still be 1.
  drv.advance(1);
  EXPECT_FALSE(fullscreenUp());
  EXPECT_EQ(calls.calls.size(), 1u);
  ASSERT_TRUE(loadsSettle());
  ASSERT_TRUE(ads->rewardVideoReady()) << "reloaded after the close";

  // Closed early: no reward, answered once.
  RewardCalls early;
  // This video answers into a list of its own, so a late answer to the first one could not pass
  // for this one's.
  ads->ShowRewardVideo([&](bool c, int a) { early.calls.emplace_back(c, a); });
  // Only 3 of the 15 seconds have run when Close is tapped, so the answer is false with an amount
  // of 0.
  drv.advance(3);
  drv.tap(*part("Fullscreen/dlg/Close"));
  drv.step();
  drv.advance(1);
  EXPECT_EQ(early.calls, (std::vector<std::pair<bool, int>>{{false, 0}}));
}

TEST_F(HouseTable, BannerAtTheBottomAndTheThirdNetworksOnlyWhileThePrimaryFails) {
  // The primary catalogue does not parse and no video catalogue is set, which leaves the third
  // network as the only one with a banner.
  startAds("/bad/broken.json", "", "/ads/fallback.json");
  open(4);
  ASSERT_TRUE(loadsSettle());
  auto* banners = part("Banners");
  ASSERT_EQ(banners->childCount(), 1u) << "the primary banner failed: the third network's shows";
  auto* b = banners->child(0);
  EXPECT_TRUE(b->activeInHierarchy());
  EXPECT_EQ(b->getComponent<engine::Image>()->sprite, housePictureName(http.url("/ads/banner.png")));
  // 1920x1080 at 96 dpi is 22.9 in, yet the third network's banner is 320x50 points.
  EXPECT_NEAR(b->size().x, 320 * 96 / 160.0, 0.01);
  // The origin is the middle of the screen, so its lower edge is at -540. The banner is 50 * 96 /
  // 160 = 30 pixels high, which puts its centre at -525.
  EXPECT_NEAR(b->localPosition().y, -540 + b->size().y / 2, 0.01);
  // The banner stays over the next screen, from its first drawn frame on.
  d.screens().load("TitleScene");
  // A single frame, so that a banner which vanished with the old screen and came back later would
  // be noticed. The pointer b stays good because the ad layer is not part of the scene that is
  // replaced.
  drv.step();
  ASSERT_EQ(d.screens().current(), "TitleScene");
  drv.tap(*b);
  drv.step();
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"https://example.org/zepo/friends"}) << "a tap on the banner";
  EXPECT_EQ(d.roots().back()->name(), HouseOverlay::kName);
  EXPECT_TRUE(b->activeInHierarchy());
}

TEST_F(HouseTable, WithoutPrimaryAdsTheVideoNetworksVideoShows) {
  startAds("", "/ads/video.json");
  open(4);
  ASSERT_TRUE(loadsSettle());
  ads->ShowInterstitial(false);
  drv.step();
  ASSERT_TRUE(fullscreenUp()) << "the video network's video";
  auto* countdown = part("Fullscreen/dlg/Countdown")->getComponent<engine::Text>();
  EXPECT_EQ(countdown->text, "Ad ends in 8 s");
  // Just past the video's 8 s. This text speaks of the ad's end and not of a reward, since the
  // video stands in for an interstitial here.
  drv.advance(8.1);
  EXPECT_EQ(countdown->text, "Thanks for watching");
  drv.tap(*part("Fullscreen/dlg/Close"));
  drv.step();
  drv.advance(0.35);
  EXPECT_FALSE(fullscreenUp());
  ASSERT_TRUE(loadsSettle());
  EXPECT_TRUE(adNetworks(d).video->isReady("video")) << "the video network reloads by itself";
}

TEST_F(HouseTable, TheThirdNetworkShowsWhatItHasThenLoadsOnlyWhenAsked) {
  startAds("", "", "/ads/fallback.json");
  open(4);
  ASSERT_TRUE(loadsSettle());
  auto& third = *ads->fallbackAdService;
  ASSERT_TRUE(third.IsInterstitialAdReady());
  ads->ShowInterstitial(false);  // the first game over
  drv.step();
  ASSERT_TRUE(fullscreenUp());
  drv.tap(*part("Fullscreen/dlg/Close"));
  drv.step();
  drv.advance(0.35);
  ASSERT_TRUE(loadsSettle());
  // The loads were allowed to settle first, so a reload begun by the close would have finished by
  // now. Not ready therefore means that none was begun.
  EXPECT_FALSE(third.IsInterstitialAdReady()) << "nothing reloads after a show";
  ads->ShowInterstitial(false);  // the second: shows nothing, starts loading
  drv.step();
  EXPECT_FALSE(fullscreenUp());
  ASSERT_TRUE(loadsSettle());
  EXPECT_TRUE(third.IsInterstitialAdReady());
  ads->ShowInterstitial(false);  // the third shows it
  drv.step();
  EXPECT_TRUE(fullscreenUp());
}

TEST_F(HouseTable, BadCataloguesAndPicturesLeaveUnitsNotReady) {
  for (const char* doc : {"/bad/big.json", "/bad/broken.json", "/bad/nothere.json"}) {
    // A device of its own for each document, so that no catalogue, picture or log line from the
    // one before can affect the result.
    engine::Device dev;
    engine::HeadlessDriver drv2(dev);
    dev.settings().set(adsconfig::kPrimaryCatalogue, http.url(doc));
    auto* m = makeAdsManager(dev);
    drv2.step();
    ASSERT_TRUE(pumpUntil(drv2, [&] { return houseLibrary(dev).inFlight() == 0; })) << doc;
    EXPECT_FALSE(m->interstitial->isLoaded()) << doc;
    EXPECT_TRUE(dev.log().contains("ads: catalogue ")) << doc;
    m->ShowInterstitial(false);
    drv2.step(2);
    // Either outcome is accepted, a layer that was never made or one whose fullscreen part is
    // hidden.
    EXPECT_FALSE(dev.find(HouseOverlay::kName) &&
                 dev.find(HouseOverlay::kName)->find("Fullscreen")->activeInHierarchy())
        << doc;
  }

  // Units of a readable catalogue whose pictures do not fit.
  startAds("");
  drv.step();
  std::map<std::string, HouseLoad> got;
  for (const char* unit : {"text", "huge", "heavy", "truncated", "missing", "interstitial"})
    houseLibrary(d).load(d, http.url("/bad/hostile.json"), unit, [&got, unit](HouseLoad r) { got[unit] = r; });
  // Results are keyed by unit, so six entries mean that each of the six loads has answered,
  // whether it succeeded or failed.
  ASSERT_TRUE(pumpUntil(drv, [&] { return got.size() == 6; }));
  EXPECT_NE(got["text"].error.find("not a PNG"), std::string::npos) << got["text"].error;
  EXPECT_NE(got["huge"].error.find("5000x5000"), std::string::npos) << got["huge"].error;
  EXPECT_NE(got["heavy"].error.find("larger than"), std::string::npos) << got["heavy"].error;
  EXPECT_FALSE(got["truncated"].ok) << "a damaged picture is not half shown";
  EXPECT_NE(got["missing"].error.find("404"), std::string::npos) << got["missing"].error;
  // A failed load must not hand out a sprite name, or a caller could go on to show a picture that
  // is not there.
  for (const char* unit : {"text", "huge", "heavy", "truncated", "missing"}) {
    EXPECT_FALSE(got[unit].ok) << unit;
    EXPECT_TRUE(got[unit].sprite.empty()) << unit;
  }
  ASSERT_TRUE(got["interstitial"].ok);
  // Its click-through is no web address: shown, but a tap opens nothing.
  FullscreenAd ad{got["interstitial"].sprite, got["interstitial"].unit.click, 0, false};
  // The first ad stays up, so the second call with the same ad must be refused, not queued or
  // swapped in.
  ASSERT_TRUE(overlay().showFullscreen(ad, {}));
  EXPECT_FALSE(overlay().showFullscreen(ad, {})) << "one at a time";
  drv.step();
  drv.tap(*part("Fullscreen/dlg/Picture"));
  drv.step();
  EXPECT_TRUE(launcher->opened.empty());
  EXPECT_TRUE(d.log().contains("ads: click-through ignored"));
}

TEST_F(HouseTable, NoCatalogueMeansNoAdAndNoDownload) {
  startAds("");
  open(4);
  // A few frames, so that a load wrongly started by the manager or the table would show in the
  // counts below.
  drv.step(3);
  EXPECT_EQ(net::workers(d).running(), 0u);
  EXPECT_EQ(houseLibrary(d).inFlight(), 0);
  EXPECT_EQ(http.server.hits(), 0);
  EXPECT_FALSE(ads->interstitial->isLoaded());
  EXPECT_FALSE(ads->rewardVideoReady());
  EXPECT_FALSE(ads->fallbackAdService->IsInterstitialAdReady());
  winWithLastCard();
  drv.advance(1.1);
  // The game over did ask for an interstitial, so the empty screen comes from having nothing
  // loaded and not from a request that was skipped.
  EXPECT_TRUE(d.log().contains("Show Interstitial False"));
  EXPECT_FALSE(fullscreenUp());
  EXPECT_EQ(d.find(HouseOverlay::kName), nullptr) << "no ad layer was ever made";
}

}  // namespace
}  // namespace zepo::testing
