/*
 * Runs the redirect component end to end: a local HTTP server hands out documents, a headless
 * driver steps the frames, and a fake launcher records what would have been opened. The fixture
 * wires these together through the device's settings and context; a test then calls serve() to
 * choose the answer and startScreen() to run a component until its download is over. Because the
 * downloaded flag belongs to the device, a test that needs a second download uses a fresh Device,
 * resets the flag, or relies on a failure having left it false.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "LocalServer.h"
#include "assets/SpriteNames.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "redirect/AppLauncher.h"
#include "redirect/GameRedirectSystem.h"
#include "redirect/RedirectDialog.h"
#include "net/Reachability.h"
#include "net/Workers.h"
#include "ui/Loader.h"

using namespace zepo;
using zepo::testing::LocalServer;
using zepo::testing::pumpUntil;

namespace {

// Records each call before answering it, so a refused launch is still listed. The asked list lets
// a test prove that the code stopped before even the installed check.
struct FakeLauncher : AppLauncher {
  std::set<std::string> installed;
  std::vector<std::string> launched, opened, asked;
  bool isInstalled(const std::string& id) override {
    asked.push_back(id);
    return installed.count(id) != 0;
  }
  bool launch(const std::string& id) override {
    launched.push_back(id);
    return installed.count(id) != 0;
  }
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// Quits on the back key unless the redirect dialog shows, as the title screen does.
struct BackKeyQuitter : engine::Component {
  BackKeyQuitter() { wantUpdates(); }
  void update(float) override {
    if (device().input().backKeyDown() && !GameRedirectSystem::showingRedirectDilaog(device())) device().quit();
  }
};

class Redirect : public ::testing::Test {
 protected:
  void SetUp() override {
    srv.server().Get("/redirect.json", [this](const httplib::Request&, httplib::Response& res) {
      srv.hit();
      // The handler runs on a server thread while the test may be changing the answer, so both
      // sides take this lock.
      std::lock_guard lock(mu);
      res.status = status;
      res.set_content(document, "application/json");
    });
    launcher = std::make_shared<FakeLauncher>();
    // The slot is filled before a component can ask for a launcher, so appLauncher() finds this
    // one. The fixture keeps its own shared pointer to read the records afterwards.
    dev.context<AppLauncherSlot>().launcher = launcher;
    dev.settings().set("redirect-url", srv.url("/redirect.json"));
    dev.settings().set("store-url", "https://store.test");
  }
  // Body and status change under one lock, so an answer cannot pair a new document with an old
  // status.
  void serve(std::string doc, int code = 200) {
    std::lock_guard lock(mu);
    document = std::move(doc);
    status = code;
  }
  // Builds a screen with the component and runs until its download is over.
  GameRedirectSystem& startScreen() {
    auto& o = dev.create("GameRedirectSystem");
    auto& r = o.addComponent<GameRedirectSystem>();
    o.addComponent<BackKeyQuitter>();
    // Read before the first step, which may already send the request. Waiting for a hidden loader
    // alone would also be satisfied by a sequence that had not begun; a hit beyond this count ties
    // the wait to this screen's own download.
    const int before = srv.hits();
    drv.step();
    // The sequence ends on the frame the answer arrives; a few more frames let it show.
    pumpUntil(drv, [&] { return srv.hits() > before && !r.loader->activeInHierarchy(); }, 10);
    drv.step(2);
    return r;
  }
  bool showing() { return GameRedirectSystem::showingRedirectDilaog(dev); }

  LocalServer srv;
  std::mutex mu;
  std::string document = "{}";
  int status = 200;
  // The driver below is constructed from this device, so the device has to be declared first.
  engine::Device dev;
  engine::HeadlessDriver drv{dev};
  std::shared_ptr<FakeLauncher> launcher;
};

// Both documents name the same app and differ in forceupdate and message. This one always ends at
// the dialog; the forced one launches instead when the fake lists the app as installed.
constexpr const char* kMoveDoc =
    R"({"suspended":true,"targetplaystoreid":"com.example.other","forceupdate":false,"message":"We moved!"})";
constexpr const char* kForcedDoc =
    R"({"suspended":true,"targetplaystoreid":"com.example.other","forceupdate":true,"message":"Update now"})";

}  // namespace

TEST_F(Redirect, SuspendedNotForcedShowsBothButtonsAndBackKeyClosesWithoutQuitting) {
  serve(kMoveDoc);
  auto& r = startScreen();
  EXPECT_TRUE(showing());
  EXPECT_TRUE(r.dialog->activeInHierarchy());
  EXPECT_EQ(r.dialogMessageText->text, "We moved!");
  EXPECT_TRUE(r.downloadButton->activeInHierarchy());
  EXPECT_TRUE(r.downloadLaterButton->activeInHierarchy());
  EXPECT_TRUE(launcher->launched.empty());  // not forced: not even tried
  EXPECT_TRUE(launcher->asked.empty());

  // The five lines, in order.
  auto& lines = dev.log().lines();
  // processDocument() logs the raw text first, so finding it fixes the place of the four lines
  // that follow.
  auto it = std::find(lines.begin(), lines.end(), kMoveDoc);
  ASSERT_NE(it, lines.end());
  // Keeps the reads up to it + 4 inside the log.
  ASSERT_GE(std::distance(it, lines.end()), 5);
  EXPECT_EQ(*(it + 1), "androidBundleID com.example.other");
  EXPECT_EQ(*(it + 2), "suspended True");
  EXPECT_EQ(*(it + 3), "forceupdate False");
  EXPECT_EQ(*(it + 4), "dialogMessage We moved!");

  // The press schedules the closing 0.1 s ahead. The dialog must still show 0.05 s later and be
  // gone after a further 0.1 s. BackKeyQuitter sees the same press, and only the flag, still true
  // in that frame, keeps it from quitting.
  drv.pressBack();
  drv.step();
  EXPECT_FALSE(dev.quitRequested());
  EXPECT_TRUE(showing());
  drv.advance(0.05);
  EXPECT_TRUE(showing());
  drv.advance(0.1);
  EXPECT_FALSE(showing());
  EXPECT_FALSE(r.dialog->activeInHierarchy());
  EXPECT_FALSE(dev.quitRequested());
  // With the dialog gone the back key is the title screen's again.
  drv.pressBack();
  drv.step();
  EXPECT_TRUE(dev.quitRequested());
}

TEST_F(Redirect, DismissButtonClosesTheDialog) {
  serve(kMoveDoc);
  auto& r = startScreen();
  ASSERT_TRUE(showing());
  // Goes through the button's onClick to DownloadLater(), which never touches the launcher; hence
  // the empty opened list below.
  drv.tap(*r.downloadLaterButton);
  drv.step();
  EXPECT_FALSE(showing());
  EXPECT_FALSE(r.dialog->activeInHierarchy());
  EXPECT_TRUE(launcher->opened.empty());
}

TEST_F(Redirect, ForcedAndInstalledOpensTheAppWithoutDialog) {
  // With the id in this set both isInstalled() and launch() answer true, so showDialog() is not
  // reached.
  launcher->installed = {"com.example.other"};
  serve(kForcedDoc);
  auto& r = startScreen();
  EXPECT_EQ(launcher->launched, (std::vector<std::string>{"com.example.other"}));
  EXPECT_FALSE(showing());
  EXPECT_FALSE(r.dialog->activeInHierarchy());
  EXPECT_TRUE(GameRedirectSystem::downloadedConfig(dev));
}

TEST_F(Redirect, ForcedNotInstalledShowsDialogWithoutDismissAndStoreButtonOpensPage) {
  serve(kForcedDoc);
  auto& r = startScreen();
  EXPECT_TRUE(launcher->launched.empty());
  // One question and no launch: TryLaunchApplication() gave up at the installed check and the
  // dialog took over.
  EXPECT_EQ(launcher->asked, (std::vector<std::string>{"com.example.other"}));
  ASSERT_TRUE(showing());
  EXPECT_TRUE(r.dialog->activeInHierarchy());
  EXPECT_TRUE(r.downloadButton->activeInHierarchy());
  EXPECT_FALSE(r.downloadLaterButton->activeInHierarchy());
  EXPECT_EQ(r.dialogMessageText->text, "Update now");

  // With forceupdate set, update() schedules nothing for the back key. The 0.5 s wait is well past
  // the usual 0.1 s delay, so a closing scheduled by mistake would show up here.
  drv.pressBack();
  drv.advance(0.5);
  EXPECT_TRUE(showing());
  EXPECT_FALSE(dev.quitRequested());

  drv.advance(0.3);  // the panel has grown to full size
  drv.tap(*r.downloadButton);
  drv.step();
  EXPECT_FALSE(showing());
  EXPECT_FALSE(r.dialog->activeInHierarchy());
  // The address is the store-url setting from SetUp(), the fixed path and the id, whose dots come
  // through the encoding unchanged.
  EXPECT_EQ(launcher->opened, (std::vector<std::string>{"https://store.test/store/apps/details?id=com.example.other"}));
}

TEST_F(Redirect, DocumentsThatShowNothing) {
  // These reach the same silence by different ways: no usable id, suspended false or absent, an id
  // that isPackageId() refuses, or text that does not parse.
  const char* docs[] = {
      R"({"suspended":true,"forceupdate":true,"message":"no id"})",
      R"({"suspended":true,"targetplaystoreid":"","message":"empty id"})",
      R"({"suspended":false,"targetplaystoreid":"com.example.other","forceupdate":true,"message":"x"})",
      R"({"targetplaystoreid":"com.example.other"})",
      R"({"suspended":true,"targetplaystoreid":"com.example.other;xdg-open evil","forceupdate":true})",
      R"({"suspended":true,"targetplaystoreid":"../../../usr/share/applications/x","forceupdate":false})",
      R"({"suspended":true,"targetplaystoreid":"com.example.other" )",
      R"(not json at all)",
  };
  for (const char* doc : docs) {
    SCOPED_TRACE(doc);
    // A fresh device for each document, since the downloaded flag of the previous one would stop
    // the next request.
    engine::Device d2;
    engine::HeadlessDriver drv2(d2);
    auto fake = std::make_shared<FakeLauncher>();
    // The app counts as installed here, so an empty launched list cannot be put down to a missing
    // app.
    fake->installed = {"com.example.other"};
    d2.context<AppLauncherSlot>().launcher = fake;
    d2.settings().set("redirect-url", srv.url("/redirect.json"));
    serve(doc);
    auto& o = d2.create("R");
    auto& r = o.addComponent<GameRedirectSystem>();
    const int before = srv.hits();
    drv2.step();
    // All these documents arrive with status 200, so the downloaded flag turns true even for the
    // ones that fail to parse, and can mark the end of the wait.
    ASSERT_TRUE(pumpUntil(drv2, [&] { return srv.hits() > before && GameRedirectSystem::downloadedConfig(d2); }));
    drv2.step(3);
    EXPECT_FALSE(GameRedirectSystem::showingRedirectDilaog(d2));
    EXPECT_FALSE(r.dialog->activeInHierarchy());
    EXPECT_FALSE(r.loader->activeInHierarchy());
    EXPECT_TRUE(fake->launched.empty());
    // Not even asked: processDocument() tests suspended and the id before it calls
    // TryLaunchApplication().
    EXPECT_TRUE(fake->asked.empty());
    EXPECT_TRUE(fake->opened.empty());
  }
}

TEST_F(Redirect, MalformedDocumentIsNotFetchedAgain) {
  // Cut off in the middle of a value: the HTTP answer succeeds and only the parsing fails.
  serve("{\"suspended\": tr");
  startScreen();
  EXPECT_TRUE(GameRedirectSystem::downloadedConfig(dev));
  EXPECT_TRUE(dev.log().contains("redirect document error"));
  EXPECT_FALSE(showing());
  dev.create("again").addComponent<GameRedirectSystem>();
  drv.step(5);
  // Gives a wrongly sent second request time to reach the server before the hits are counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  drv.step(5);
  EXPECT_EQ(srv.hits(), 1);
}

TEST_F(Redirect, RejectedIdIsLoggedAsAbsent) {
  // The "&" and "=" are not allowed in a package id, so the whole id is dropped rather than
  // trimmed to "com.x". The log then shows an empty id, and without one no dialog appears although
  // suspended is true.
  serve(R"({"suspended":true,"targetplaystoreid":"com.x&id=evil","forceupdate":false,"message":"m"})");
  startScreen();
  EXPECT_TRUE(dev.log().contains("androidBundleID "));
  EXPECT_FALSE(dev.log().contains("androidBundleID com.x"));
  EXPECT_TRUE(dev.log().contains("targetplaystoreid is not a package id; ignored"));
  EXPECT_FALSE(showing());
}

TEST_F(Redirect, DownloadErrorLogsAndIsRetriedAtTheNextStart) {
  serve("oops", 500);
  auto& r = startScreen();
  EXPECT_TRUE(dev.log().contains("www error HTTP 500"));
  EXPECT_FALSE(GameRedirectSystem::downloadedConfig(dev));
  EXPECT_FALSE(r.loader->activeInHierarchy());
  EXPECT_FALSE(r.dialog->activeInHierarchy());
  EXPECT_FALSE(showing());

  serve(kMoveDoc);
  // The same device is used again. The failed answer left the downloaded flag false, so this
  // second component sends its own request, and the failed one counts towards the two hits.
  auto& r2 = startScreen();
  EXPECT_EQ(srv.hits(), 2);
  EXPECT_TRUE(GameRedirectSystem::downloadedConfig(dev));
  EXPECT_TRUE(r2.dialog->activeInHierarchy());
}

TEST_F(Redirect, UnreachableServerIsADownloadError) {
  engine::Device d2;
  engine::HeadlessDriver drv2(d2);
  int port;
  {
    // Lives only inside this block, to obtain a port number that no server should be answering on
    // once the block ends.
    LocalServer gone;
    port = gone.port();
  }
  d2.settings().set("redirect-url", "http://127.0.0.1:" + std::to_string(port) + "/r.json");
  d2.create("R").addComponent<GameRedirectSystem>();
  // The failure has to come from the fetch: a negative reachability check would end the sequence
  // without logging this line.
  ASSERT_TRUE(pumpUntil(drv2, [&] { return d2.log().contains("www error "); }));
  EXPECT_FALSE(GameRedirectSystem::downloadedConfig(d2));
}

TEST_F(Redirect, NoSecondDownloadInTheSameRun) {
  serve(kMoveDoc);
  startScreen();
  EXPECT_EQ(srv.hits(), 1);
  // The flag belongs to the device and is still true from the first screen, whose dialog was never
  // closed.
  GameRedirectSystem::showingRedirectDilaog(dev) = false;
  // Back to the title screen: a new component, same device.
  auto& o = dev.create("GameRedirectSystem2");
  auto& r = o.addComponent<GameRedirectSystem>();
  // Twenty frames with 5 ms between them, about 100 ms in all, leave time for an unwanted request
  // to arrive.
  for (int i = 0; i < 20; ++i) {
    drv.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(srv.hits(), 1);
  EXPECT_FALSE(r.loader->activeInHierarchy());
  EXPECT_FALSE(r.dialog->activeInHierarchy());
}

TEST_F(Redirect, LoaderSpinsWhileDownloading) {
  std::atomic<bool> release{false};
  srv.server().Get("/slow.json", [&](const httplib::Request&, httplib::Response& res) {
    // Holds the answer back until the test sets release. The wait ends by itself after 500 rounds
    // of 10 ms, about 5 s, if that never happens.
    for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content(kMoveDoc, "application/json");
  });
  dev.settings().set("redirect-url", srv.url("/slow.json"));
  auto& r = dev.create("R").addComponent<GameRedirectSystem>();
  drv.step();
  EXPECT_TRUE(r.loader->activeInHierarchy());
  // The title's spinner, turning in the plane.
  ASSERT_NE(r.loader->getComponent<Loader>(), nullptr);
  EXPECT_EQ(r.loader->getComponent<engine::Image>()->sprite, sprites::kSpinner);
  const float before = r.loader->localRotation().z;
  drv.advance(1.0);  // frames go on while the sequence waits
  EXPECT_TRUE(r.loader->activeInHierarchy());
  // The absolute difference accepts a turn in either direction; what matters is that the spinner
  // moved while the answer was being held back.
  EXPECT_GT(std::fabs(r.loader->localRotation().z - before), 90.0f);
  EXPECT_FALSE(r.dialog->activeInHierarchy());
  release = true;
  ASSERT_TRUE(pumpUntil(drv, [&] { return !r.loader->activeInHierarchy(); }));
  drv.step();
  EXPECT_TRUE(r.dialog->activeInHierarchy());
}

TEST_F(Redirect, NoReachabilityOrNoAddressMeansNoRequest) {
  // Replaces the probe so that a running server counts as unreachable. The sequence then ends
  // before the loader is shown or a request is made.
  dev.context<net::Reachability>().probe = [](const std::string&) { return false; };
  serve(kMoveDoc);
  auto& r = dev.create("R").addComponent<GameRedirectSystem>();
  drv.step(3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  drv.step(3);
  EXPECT_EQ(srv.hits(), 0);
  EXPECT_FALSE(r.loader->activeInHierarchy());
  EXPECT_FALSE(showing());

  // This device has no redirect-url setting, so the address stays empty after awake(). No running
  // worker at the end shows that no fetch was left going.
  engine::Device d2;
  engine::HeadlessDriver drv2(d2);
  auto& r2 = d2.create("R").addComponent<GameRedirectSystem>();
  drv2.step(3);
  EXPECT_TRUE(r2.jsonDownloadURL.empty());
  EXPECT_FALSE(r2.loader->activeInHierarchy());
  EXPECT_EQ(srv.hits(), 0);
  EXPECT_EQ(net::workers(d2).running(), 0u);
}

TEST_F(Redirect, ScreenCanWireItsOwnDialog) {
  serve(kMoveDoc);
  auto& screen = dev.create("TitleScene");
  auto ui = buildRedirectDialog(screen);
  auto& holder = dev.create("redirect", &screen);
  // Switched off before the component is added, so that awake() waits until the references below
  // are set. Otherwise it would find no dialog and build a second one under the holder.
  holder.setActive(false);
  auto& r = holder.addComponent<GameRedirectSystem>();
  r.loader = ui.loader;
  r.dialog = ui.dialog;
  r.downloadButton = ui.downloadButton;
  r.downloadLaterButton = ui.downloadLaterButton;
  r.dialogMessageText = ui.messageText;
  holder.setActive(true);
  ASSERT_TRUE(pumpUntil(drv, [&] { return showing(); }));
  EXPECT_EQ(holder.childCount(), 0u);  // nothing built twice
  EXPECT_TRUE(ui.dialog->activeInHierarchy());
  EXPECT_EQ(ui.messageText->text, "We moved!");
  // Clicks the button directly instead of tapping the screen, so the panel need not have grown to
  // full size. DownloadNow() runs within the call, which is why no frame is stepped before the
  // checks.
  ui.downloadButton->getComponent<engine::Button>()->click();
  EXPECT_FALSE(showing());
  EXPECT_EQ(launcher->opened.size(), 1u);
}

TEST_F(Redirect, OversizedOrEndlessDocumentsFailTheDownload) {
  // The filler alone is 70 * 1024 = 71680 bytes, above the 65536 limit named in the expected
  // error. The document is otherwise valid, so only its size can fail it.
  const std::string big =
      R"({"suspended":true,"targetplaystoreid":"com.example.other","message":")" + std::string(70 * 1024, 'x') + "\"}";
  srv.server().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
    srv.hit();
    // Sent in chunks with no length announced, so the excess shows only while reading: four chunks
    // of 16384 bytes make exactly 65536, and the fifth goes past the limit.
    res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
      static const std::string chunk(16 * 1024, ' ');
      return sink.write(chunk.data(), chunk.size());
    });
  });
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {{"70 KiB", srv.url("/redirect.json")}, {"endless", srv.url("/endless")}};
  for (auto& c : cases) {
    serve(big);
    // Both cases share one device, so the run flag and the log are reset by hand; a leftover error
    // line would otherwise satisfy the next case.
    GameRedirectSystem::downloadedConfig(dev) = false;
    dev.log().clear();
    dev.settings().set("redirect-url", c.url);
    const auto t0 = std::chrono::steady_clock::now();
    auto& r = startScreen();
    // The time bound shows that reading stops at the limit instead of waiting for an end that the
    // second address never sends.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.name;
    EXPECT_TRUE(dev.log().contains("www error the answer is larger than 65536 bytes")) << c.name;
    EXPECT_FALSE(showing()) << c.name;
    EXPECT_FALSE(GameRedirectSystem::downloadedConfig(dev)) << c.name;
    r.gameObject().destroy();
    drv.step();
  }
}

// Markup shows as written; control bytes (drawn as boxes) are dropped, and
// line breaks kept.
TEST_F(Redirect, TheMessageIsShownAsPlainText) {
  // The escape byte is dropped but the printable "[2J" after it stays. The bell, carriage return
  // and 0x7f go too, as does 0xC2 0x9B, the UTF-8 form of the control character U+009B; the line
  // feed is kept.
  const std::string message = "<color=#ff0000><b>Gone</b> \x1b[2J<align=right>\nLine two\a\r\x7f\xc2\x9b";
  serve(nlohmann::json{{"suspended", true}, {"targetplaystoreid", "com.example.other"}, {"message", message}}.dump());
  auto& r = startScreen();
  ASSERT_TRUE(showing());
  EXPECT_EQ(r.dialogMessageText->text, "<color=#ff0000><b>Gone</b> [2J<align=right>\nLine two");
  EXPECT_EQ(r.dialogMessageText->mode, engine::TextMode::Plain);
}

TEST_F(Redirect, TheLogEchoEscapesAndShortensTheDocument) {
  // The process id in the name keeps test processes running side by side from sharing a log file.
  const auto path = std::filesystem::temp_directory_path() / ("zepo-redirect-log-" + std::to_string(::getpid()));
  ASSERT_TRUE(dev.log().echoToFile(path.string()));
  // The 61440 letters keep the document under the 65536-byte download limit, so it is accepted and
  // the shortening is left to the log echo.
  const std::string message = "\x1b[2J\x1b[H" + std::string(60 * 1024, 'm');
  serve(nlohmann::json{{"suspended", true}, {"targetplaystoreid", "com.example.other"}, {"message", message}}.dump());
  startScreen();
  ASSERT_TRUE(showing());
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  // Removed before the checks below, so a failed one leaves no file behind.
  std::filesystem::remove(path);
  const std::string echoed = ss.str();
  EXPECT_EQ(echoed.find('\x1b'), std::string::npos) << "no escape reaches a terminal";
  // The escape byte must appear spelled out as the four characters \x1B, with the printable rest
  // of the sequence unchanged.
  EXPECT_NE(echoed.find("dialogMessage \\x1B[2J\\x1B[H"), std::string::npos);
  // Two lines carry the message (the document and the message itself).
  EXPECT_LT(echoed.size(), 3 * engine::DebugLog::kEchoBytes + 1024);
}
