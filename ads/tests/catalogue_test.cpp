/*
 * Covers the parts of house ads that need no ads manager: reading the catalogue, judging and
 * resolving addresses, opening click-throughs and scaling banners. A catalogue that fails as a
 * whole gives an empty result and a text in err. A bad unit inside a good catalogue is left out
 * and named in problems, while the other units survive. The tests keep these two outcomes apart.
 */
#include <gtest/gtest.h>

#include "ads/house/HouseCatalogue.h"
#include "ads/house/HouseOverlay.h"
#include "engine/Display.h"
#include "ads/tests/FakeNetworks.h"
#include "redirect/AppLauncher.h"

namespace zepo {
namespace {
using testing::RecordingLauncher;

// The catalogue's own address, against which pictures are resolved. A bare file name lands in its
// /ads/ directory, a name starting with a slash replaces the whole path, and a full address is
// kept as it is.
const std::string kBase = "http://127.0.0.1:8000/ads/catalogue.json";

TEST(HouseCatalogue, ReadsUnitsAndResolvesPictures) {
  std::string err, problems;
  auto c = parseCatalogue(R"({"units": {
      "interstitial": {"picture": "play-local.png", "click": "https://example.org/zepo"},
      "rewarded": {"picture": "/img/r.png", "seconds": 12, "reward": 5},
      "banner": {"picture": "https://cdn.example.org/b.png"}}})",
                          kBase, &err, &problems);
  ASSERT_TRUE(c) << err;
  EXPECT_EQ(problems, "");
  ASSERT_EQ(c->units.size(), 3u);
  EXPECT_EQ(c->units["interstitial"].picture, "http://127.0.0.1:8000/ads/play-local.png");
  EXPECT_EQ(c->units["interstitial"].click, "https://example.org/zepo");
  // No seconds were given, so the value is 0, which marks a still picture.
  EXPECT_EQ(c->units["interstitial"].seconds, 0);
  EXPECT_EQ(c->units["rewarded"].picture, "http://127.0.0.1:8000/img/r.png");
  EXPECT_EQ(c->units["rewarded"].seconds, 12);
  EXPECT_EQ(c->units["rewarded"].reward, 5);
  EXPECT_EQ(c->units["banner"].picture, "https://cdn.example.org/b.png");
}

TEST(HouseCatalogue, RefusesWhatDoesNotFit) {
  // Some of these are valid JSON, such as {} and a units array, but without a units object they
  // are refused just like broken text.
  const char* notCatalogues[] = {"", "[1,2]", "{\"units\": []}", "{\"units\": 3}", "{not json", "\"units\"", "{}"};
  for (const char* t : notCatalogues) {
    std::string err;
    EXPECT_FALSE(parseCatalogue(t, kBase, &err)) << t;
    EXPECT_FALSE(err.empty()) << t;
  }
  // The padding alone is as long as the limit, so the braces and keys push the text over it. The
  // JSON is otherwise well formed, which leaves size as the reason for refusal.
  std::string big = R"({"units": {}, "pad": ")" + std::string(kMaxCatalogueBytes, 'x') + "\"}";
  std::string err;
  EXPECT_FALSE(parseCatalogue(big, kBase, &err));
  EXPECT_NE(err.find("larger"), std::string::npos);

  // Bad units are skipped, good ones kept.
  std::string problems;
  // Each bad unit breaks one rule: 1e9 seconds is a number but out of range, "10" is a string, and
  // a reward of 1.5 is not whole.
  auto c = parseCatalogue(R"({"units": {
      "ok": {"picture": "a.png"},
      "nopic": {"click": "https://x.org"},
      "numpic": {"picture": 5},
      "filepic": {"picture": "file:///etc/passwd"},
      "clicknum": {"picture": "a.png", "click": 3},
      "negsecs": {"picture": "a.png", "seconds": -1},
      "longsecs": {"picture": "a.png", "seconds": 1e9},
      "strsecs": {"picture": "a.png", "seconds": "10"},
      "badreward": {"picture": "a.png", "reward": 1.5},
      "notobj": [1]}})",
                          kBase, &err, &problems);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->units.size(), 1u);
  EXPECT_TRUE(c->units.count("ok"));
  // Each skipped unit is reported as its id followed by a colon, so the search finds the unit and
  // not merely the word.
  for (const char* id :
       {"nopic", "numpic", "filepic", "clicknum", "negsecs", "longsecs", "strsecs", "badreward", "notobj"})
    EXPECT_NE(problems.find(std::string(id) + ":"), std::string::npos) << id;
}

TEST(HouseCatalogue, WebAddresses) {
  // The scheme is matched in any letter case and a host is required. Spaces, line breaks and a
  // user name before the host are refused, as is an address that gives no scheme.
  struct Case {
    const char* url;
    bool web;
  } cases[] = {
      {"http://127.0.0.1:8000/x", true},
      {"https://example.org", true},
      {"HTTPS://Example.org/a?b=c", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.org", false},
      {"http://", false},
      {"http:///path", false},
      {"https://a b.org", false},
      {"https://example.org/\n", false},
      {"-https://example.org", false},
      {"", false},
      {"mailto:a@b.org", false},
      {"http://user@evil.org", false},
      {"//example.org", false},
  };
  for (auto& c : cases) EXPECT_EQ(isWebAddress(c.url), c.web) << c.url;
}

TEST(HouseCatalogue, ResolvesRelativeAddresses) {
  // The query is dropped and the path cut after its last slash, so /a/b.json?x=1 leaves /a/ for
  // the picture.
  EXPECT_EQ(resolveAddress("http://h:1/a/b.json?x=1", "c.png"), "http://h:1/a/c.png");
  EXPECT_EQ(resolveAddress("http://h:1/a/b.json", "/c.png"), "http://h:1/c.png");
  // A base without a path counts as the root, so a slash has to be added between host and name.
  EXPECT_EQ(resolveAddress("http://h:1", "c.png"), "http://h:1/c.png");
  // Two leading slashes name a new host; only the scheme is taken from the base.
  EXPECT_EQ(resolveAddress("https://h/a/", "//cdn/c.png"), "https://cdn/c.png");
  EXPECT_EQ(resolveAddress("http://h/a/", "https://o/c.png"), "https://o/c.png");
}

TEST(HouseCatalogue, ClickThroughOpensOnlyWebAddresses) {
  engine::Device d;
  auto launcher = std::make_shared<RecordingLauncher>();
  d.context<AppLauncherSlot>().launcher = launcher;
  EXPECT_TRUE(openClickThrough(d, "https://example.org/zepo"));
  EXPECT_FALSE(openClickThrough(d, "javascript:alert(1)"));
  EXPECT_FALSE(openClickThrough(d, "file:///etc/passwd"));
  EXPECT_FALSE(openClickThrough(d, "-https://example.org"));
  EXPECT_FALSE(openClickThrough(d, ""));
  EXPECT_EQ(launcher->opened, std::vector<std::string>{"https://example.org/zepo"});
  // Four calls were refused but three lines are expected, so a refusal does not always leave a
  // line.
  EXPECT_EQ(d.log().count("click-through ignored"), 3u);
}

TEST(HouseCatalogue, BannerCanvasSizeFollowsTheScreen) {
  engine::Device d;
  // 160 dpi drawn at one pixel per canvas unit: a point is a unit.
  d.context<engine::DisplayInfo>() = {1920, 1080, 160, 1};
  EXPECT_EQ(HouseOverlay::bannerCanvasSize(d, {468, 60}).x, 468);
  // 320 dpi, the canvas drawn at half size: four units a point.
  d.context<engine::DisplayInfo>() = {3840, 2160, 320, 0.5f};
  // A point is 320/160 = 2 pixels, and at half a pixel per unit that is 4 units: 320 x 4 = 1280
  // wide and 50 x 4 = 200 high.
  EXPECT_EQ(HouseOverlay::bannerCanvasSize(d, {320, 50}).x, 1280);
  EXPECT_EQ(HouseOverlay::bannerCanvasSize(d, {320, 50}).y, 200);
  // Nothing known: a point is a unit.
  d.context<engine::DisplayInfo>() = {};
  // With default display values the points are used unscaled, so the banner keeps a usable size.
  EXPECT_EQ(HouseOverlay::bannerCanvasSize(d, {320, 50}).x, 320);
}

}  // namespace
}  // namespace zepo
