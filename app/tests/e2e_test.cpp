// The zepo binary, run headless with scripts, as a player or a CI job would.
#include <gtest/gtest.h>

#include "LocalServer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What one finished run left behind. The output is copied out of the files because the next run in
// the same test overwrites them.
struct ZepoRun {
  int rc = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a missing log shows up as a failed
// search and not as an error here.
std::string slurp(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Each test composes a script, runs the binary through zepo(), then reads the files the script
// wrote with tree(). The folder is cleared at the start of a test and not at its end, so the last
// run's files stay there.
class ZepoE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test and process: runs side by side must not share it.
    dir = fs::path(::testing::TempDir()) /
          ("zepo_e2e_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
           std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // Runs zepo with `args` (and a script when given); `env` goes before it.
  // Every run is a first start on a fresh data folder, so a seed gives the same game.
  ZepoRun zepo(const std::string& args, const std::string& script = "", const std::string& env = "") {
    // Without this a second run in the same test would find the saved profile, and the scripts,
    // which begin at the profile editor, would no longer fit the screen.
    fs::remove_all(dir / "data");
    // env stands unquoted before the binary, so it can be variable settings or a whole wrapping
    // command such as timeout.
    std::string cmd = env + " '" ZEPO_BIN "' --data-dir '" + (dir / "data").string() + "' " + args;
    // An empty script means no --script option at all, as the runs with --help or --dump-tree
    // need.
    if (!script.empty()) {
      std::ofstream(dir / "script.txt") << script;
      cmd += " --script '" + (dir / "script.txt").string() + "'";
    }
    cmd += " > '" + (dir / "out.txt").string() + "' 2> '" + (dir / "err.txt").string() + "'";
    ZepoRun r;
    const int st = std::system(cmd.c_str());
    // system() gives a wait status, not an exit code: an exit with 2 has to be unpacked to become
    // 2. Anything but a normal exit becomes -1, which no test expects.
    r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = slurp(dir / "out.txt");
    r.err = slurp(dir / "err.txt");
    return r;
  }
  std::string file(const std::string& name) const { return (dir / name).string(); }
  // Path -> object of a tree file.
  std::map<std::string, nlohmann::json> tree(const std::string& name) const {
    std::map<std::string, nlohmann::json> m;
    const auto j = nlohmann::json::parse(slurp(dir / name));
    // If two objects had the same path, the later would replace the earlier, so looking a thing up
    // here relies on paths being unique.
    for (auto& o : j.at("objects")) m[o.at("path").get<std::string>()] = o;
    return m;
  }
  // The cards held at a hand anchor ("Table/hand0/Card[i]").
  static std::vector<std::string> cardsAt(const std::map<std::string, nlohmann::json>& t, const std::string& anchor) {
    std::vector<std::string> out;
    // The whole path must match, so Card and Card[3] count but their children, such as
    // Card[3]/cardBack, do not. The paths come out in the map's text order, where Card[10] stands
    // before Card[2].
    const std::regex re(anchor + R"(/Card(\[\d+\])?)");
    for (auto& [p, o] : t)
      if (std::regex_match(p, re)) out.push_back(p);
    return out;
  }
  fs::path dir;
};

// From a first start: past the profile editor and the avatar dialog to a
// local game, then until seat 0's first turn has begun.
const char* kFirstTurn =
    "wait 0.1\n"
    "tap TitleScene/ProfileLayout/Continue\n"
    "tap TitleScene/TitleLayout/Play\n"
    "wait 0.5\n"
    "tap TitleScene/ProfileDlg/dlg/0m\n"
    "wait 0.5\n"
    "tap TitleScene/TitleLayout/PlayType/Local\n"
    "wait 4\n";

}  // namespace

TEST_F(ZepoE2e, TheFirstTurnShowsSevenFaceUpCardsAtSeatZero) {
  // The tree is written at the end of the opening script, so the checks below all look at one
  // moment of the game.
  const ZepoRun r = zepo("--headless --seed 1", std::string(kFirstTurn) + "tree " + file("t.json") + "\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto t = tree("t.json");
  const auto hand = cardsAt(t, "Table/hand0");
  ASSERT_EQ(hand.size(), 7u);
  for (auto& c : hand) {
    EXPECT_TRUE(t.at(c).at("active").get<bool>()) << c;
    EXPECT_FALSE(t.at(c + "/cardBack").at("active").get<bool>()) << c << " is face up";
  }
  EXPECT_TRUE(t.at("Table/profile0/glow").at("active").get<bool>()) << "seat 0 is on the move";
  // The other three seats hold as many cards, but each must show its back, or a player could read
  // the opponents' hands.
  for (int s = 1; s < 4; ++s) {
    const std::string anchor = "Table/hand" + std::to_string(s);
    const auto other = cardsAt(t, anchor);
    EXPECT_EQ(other.size(), 7u) << anchor;
    for (auto& c : other) EXPECT_TRUE(t.at(c + "/cardBack").at("active").get<bool>()) << c << " is face down";
  }
}

// Takes two runs with the same seed: the first finds a card that can be played, the second plays
// the same deal and taps it. The path from the first tree is good in the second only because a
// seed on a fresh data folder repeats the game.
TEST_F(ZepoE2e, APlayableCardTappedLandsOnThePile) {
  ZepoRun r = zepo("--headless --seed 3", std::string(kFirstTurn) + "tree " + file("before.json") + "\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  auto before = tree("before.json");
  std::string pick;
  // An active cardState marks a card that cannot be played now, so the first card without it is
  // the one to tap.
  for (auto& c : cardsAt(before, "Table/hand0"))
    if (!before.at(c + "/cardState").at("active").get<bool>()) {
      pick = c;
      break;
    }
  ASSERT_FALSE(pick.empty()) << "seed 3 deals seat 0 a playable card";
  const size_t pileBefore = cardsAt(before, "Table/DropTarget").size();
  // The card's path changes when it moves from the hand to the pile, so its centre sprite is kept
  // to recognise it there.
  const std::string centre = before.at(pick + "/imageC").at("sprite");

  r = zepo("--headless --seed 3",
           std::string(kFirstTurn) + "tap " + pick + "\nwait 1\ntree " + file("after.json") + "\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  auto after = tree("after.json");
  EXPECT_EQ(cardsAt(after, "Table/hand0").size(), 6u);
  const auto pile = cardsAt(after, "Table/DropTarget");
  // An assertion and not an expectation, because back() below needs a pile that is not empty. One
  // more card also means that no other seat has played within the second waited.
  ASSERT_EQ(pile.size(), pileBefore + 1);
  // The laid card is on top (the last child) and face up.
  const std::string top = pile.back();
  EXPECT_EQ(after.at(top + "/imageC").at("sprite"), centre);
  EXPECT_FALSE(after.at(top + "/cardBack").at("active").get<bool>());
  const auto& pos = after.at(top).at("canvas");
  const auto& target = after.at("Table/DropTarget").at("canvas");
  // The card travels to the pile, so being its child is not enough: it must also have arrived,
  // within 2 units on each axis.
  EXPECT_NEAR(pos[0].get<double>(), target[0].get<double>(), 2.0);
  EXPECT_NEAR(pos[1].get<double>(), target[1].get<double>(), 2.0);
}

TEST_F(ZepoE2e, AWildOpensTheColourPicker) {
  // Seeds whose deal gives seat 0 the wild; the first that does is used.
  std::string seed, wild;
  // Every seed tried costs a full run of the game, so the order matters for the time taken: the
  // loop ends at the first deal that has the wild. If a change to the dealing makes this slow or
  // fail, put a seed that fits at the front.
  for (int s : {20, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19}) {
    const ZepoRun r = zepo("--headless --seed " + std::to_string(s), std::string(kFirstTurn) + "tree " + file("t.json") + "\n");
    ASSERT_EQ(r.rc, 0) << r.err;
    auto t = tree("t.json");
    for (auto& c : cardsAt(t, "Table/hand0"))
      if (t.at(c + "/imageC").at("sprite") == "cards/wild") wild = c;
    if (!wild.empty()) {
      seed = std::to_string(s);
      break;
    }
  }
  ASSERT_FALSE(wild.empty()) << "none of the seeds deals seat 0 the wild";
  // Plays the chosen seed again, with a tree on either side of the tap, so the picker is shown to
  // be opened by the tap and not to have been open already.
  const ZepoRun r = zepo("--headless --seed " + seed,
                     std::string(kFirstTurn) + "tree " + file("before.json") + "\ntap " + wild + "\nwait 1\ntree " +
                         file("after.json") + "\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_FALSE(tree("before.json").at("Table/ColorPicker").at("active").get<bool>());
  auto after = tree("after.json");
  EXPECT_TRUE(after.at("Table/ColorPicker").at("active").get<bool>());
  const auto& scale = after.at("Table/ColorPicker/dlg").at("scale");
  EXPECT_NEAR(scale[0].get<double>(), 1.0, 0.01) << "the panel has grown to full size";
}

TEST_F(ZepoE2e, AScreenshotOfTheTableIsNotBlank) {
  const ZepoRun r = zepo("--headless --seed 5", std::string(kFirstTurn) + "shot " + file("table.png") + "\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  SDL_Surface* raw = IMG_Load(file("table.png").c_str());
  ASSERT_NE(raw, nullptr) << IMG_GetError();
  // The PNG may load in another pixel layout. After this conversion each pixel is one 32-bit
  // value, which the loop below depends on.
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(raw);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 1920);
  EXPECT_EQ(s->h, 1080);
  std::set<uint32_t> colours;
  // Every sixth pixel both ways is enough: 320 by 180, or 57,600 samples of the full picture.
  for (int y = 0; y < s->h; y += 6)
    for (int x = 0; x < s->w; x += 6) {
      // pitch is the length of a row in bytes and may include padding, so it is divided by 4 to
      // step in whole pixels; the width would not do.
      const uint32_t p = static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x];
      // Drops alpha and the low three bits of each channel, so nearly equal shades count once:
      // 0xff123456 becomes 0x103050. A blank picture would leave a single colour in the set.
      colours.insert(p & 0xf8f8f8);
    }
  SDL_FreeSurface(s);
  EXPECT_GT(colours.size(), 300u);
}

TEST_F(ZepoE2e, EscapeOpensTheQuitDialog) {
  const ZepoRun r = zepo("--headless --seed 2", std::string(kFirstTurn) + "key escape\nwait 0.5\ntree " + file("t.json") + "\n");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_TRUE(tree("t.json").at("Table/QuitDlg").at("active").get<bool>());
}

// The exit status tells the two kinds of failure apart: 2 when the script itself is malformed, 1
// when a well-formed command fails as it runs. The message must name the line in either case.
TEST_F(ZepoE2e, ScriptsThatCannotRunFailWithTheLine) {
  struct Case {
    std::string script;
    int rc;
    std::string message;
  } cases[] = {
      {"wait 1\ntap Table/NoSuchThing\nshot x.png\n", 1, "line 2: tap Table/NoSuchThing: no object at that path"},
      {"wait 0.1\ntap TitleScene/ProfileDlg/dlg\n", 1, "line 2: tap TitleScene/ProfileDlg/dlg: the object is not active"},
      {"wait 1\nwiat 2\n", 2, "line 2: unknown command 'wiat'"},
      {"wait -1\n", 2, "line 1: wait needs a number of seconds"},
      {"key space\n", 2, "line 1: key takes escape, enter or backspace"},
      {"shot /no/such/dir/x.png\n", 1, "line 1: shot /no/such/dir/x.png: cannot write"},
      // A full disk: the write fails late, at the flush or the close.
      {"shot /dev/full\n", 1, "line 1: shot /dev/full: cannot write /dev/full: No space left on device"},
      {"tree /dev/full\n", 1, "line 1: tree /dev/full: cannot write /dev/full: No space left on device"},
  };
  // Expectations, not assertions, so that one failing case does not hide the others.
  for (auto& c : cases) {
    const ZepoRun r = zepo("--headless --seed 1", c.script);
    EXPECT_EQ(r.rc, c.rc) << c.script << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.script << "\n" << r.err;
  }
  // The first case asks for x.png after the tap that fails, so its absence shows that a script
  // stops at the failing line. The name is relative and would land in the test's own working
  // folder.
  EXPECT_FALSE(fs::exists("x.png"));
}

TEST_F(ZepoE2e, TypedTextThatIsNotUtf8IsRefusedAndTheTreeStillWrites) {
  // The literal is split after \xFE because a hex escape takes every hex digit that follows, and
  // A, d and a are all hex digits.
  const std::string script = "wait 0.1\ntap TitleScene/ProfileLayout/NameField\ntype \xFF\xFE"
                             "Ada\ntype Bo\ntree " + file("t.json") + "\n";
  const ZepoRun r = zepo("--headless --seed 1 --log", script);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The refused line is dropped whole, its valid letters Ada included, and the next one is still
  // typed after the default name GUEST.
  EXPECT_EQ(tree("t.json").at("TitleScene/ProfileLayout/NameField").at("input"), "GUESTBo");
  EXPECT_NE(r.err.find("typed text is not valid UTF-8"), std::string::npos) << r.err;
}

TEST_F(ZepoE2e, DumpTreeToAFullDeviceFails) {
  // Builds its own command because zepo() sends stdout to a file, while here stdout must be the
  // full device.
  const std::string cmd = "'" ZEPO_BIN "' --data-dir '" + (dir / "data").string() + "' --dump-tree > /dev/full 2> '" +
                          file("err.txt") + "'";
  const int st = std::system(cmd.c_str());
  EXPECT_EQ(WIFEXITED(st) ? WEXITSTATUS(st) : -1, 1);
  EXPECT_NE(slurp(dir / "err.txt").find("cannot write the tree"), std::string::npos);
}

TEST_F(ZepoE2e, WithoutADisplayItSaysToUseHeadless) {
  // Names a video driver that SDL does not have and empties both display variables, so opening a
  // window must fail whatever desktop the test runs on.
  const ZepoRun r = zepo("--seed 1", "", "SDL_VIDEODRIVER=no_such_display DISPLAY= WAYLAND_DISPLAY=");
  EXPECT_EQ(r.rc, 3);
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST_F(ZepoE2e, WithoutADisplaySdlsOwnFallBackIsNoWindow) {
  // No driver named: SDL would settle for one that draws nowhere, and the
  // game would run unseen until killed (the timeout says so).
  const ZepoRun r = zepo("--seed 1", "", "timeout 30 env -u SDL_VIDEODRIVER DISPLAY= WAYLAND_DISPLAY=");
  EXPECT_EQ(r.rc, 3) << r.err;
  EXPECT_NE(r.err.find("no display to open a window on"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--headless"), std::string::npos) << r.err;
}

TEST_F(ZepoE2e, AWindowWithoutASoundCardKeepsStderrClean) {
  // A window on SDL's dummy display; sound through ALSA with a card no
  // machine has. The music starts with the title, so the device is tried.
  const ZepoRun r = zepo("--seed 1 --log", "wait 0.5\n", "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=alsa AUDIODEV=hw:97,0");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err.find("ALSA lib"), std::string::npos) << r.err;
  // --log puts the debug log on stderr: it says once that sound is off.
  size_t lines = 0;
  // Counts the occurrences by searching on from just past the start of the last one. Finding none
  // fails as well, since that would mean the sound device was never tried.
  for (size_t at = r.err.find("playing silently"); at != std::string::npos; at = r.err.find("playing silently", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << r.err;
}

TEST_F(ZepoE2e, DumpTreePrintsTheFirstScreen) {
  const ZepoRun r = zepo("--dump-tree --seed 1");
  ASSERT_EQ(r.rc, 0) << r.err;
  // parse() throws on anything besides JSON, so this also checks that nothing else is printed on
  // stdout.
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j.at("screen"), "TitleScene") << "the app opens on the title screen";
  bool play = false;
  for (auto& o : j.at("objects")) play |= o.at("path") == "TitleScene/TitleLayout/Play";
  EXPECT_TRUE(play);
}

TEST_F(ZepoE2e, TheTitleStartsTheAdManagerWithTheAdOptions) {
  // No catalogue: the networks start, nothing is ready, nothing is fetched.
  ZepoRun r = zepo("--headless --seconds 1 --log");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("Init house-app"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("RequestInterstitial interstitial"), std::string::npos);
  EXPECT_NE(r.err.find("ads: no primary catalogue set"), std::string::npos);
  EXPECT_EQ(r.err.find("ads: catalogue "), std::string::npos) << "no download without an address";
  // A catalogue address alone must silence the message about a missing one. Nothing here depends
  // on an answer from it, only that the run still ends normally.
  r = zepo("--headless --seconds 1 --log --ads-testing true --ads-primary-catalogue http://127.0.0.1:9/c.json");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("RequestInterstitial test-interstitial"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ads: no primary catalogue set"), std::string::npos);
  // Switched off, the manager is still started, but it must not ask for an ad.
  r = zepo("--headless --seconds 1 --log --ads-enabled false");
  ASSERT_EQ(r.rc, 0) << r.err;
  EXPECT_NE(r.err.find("Init house-app"), std::string::npos);
  EXPECT_EQ(r.err.find("RequestInterstitial"), std::string::npos) << "nothing requested when switched off";
}

// Bad options end with status 2, the same as a malformed script, and the message has to name what
// was wrong.
TEST_F(ZepoE2e, HelpAndBadOptions) {
  ZepoRun r = zepo("--help");
  EXPECT_EQ(r.rc, 0);
  for (const char* opt : {"--seed", "--window", "--data-dir", "--headless", "--script", "--dump-tree"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  // The server's three forms, and that the authorities come in a file.
  for (const char* form : {"--server ADDRESS", "wss://HOST[:PORT][/PATH]", "ws://HOST[:PORT][/PATH]", "HOST:PORT",
                           "--server-ca FILE", "PEM file"})
    EXPECT_NE(r.out.find(form), std::string::npos) << form << "\n" << r.out;
  r = zepo("--headless --window 12x12");
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("--window"), std::string::npos);
  r = zepo("--headless --script /no/such/script.txt");
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("cannot read the script"), std::string::npos);
}

// Headless frames are simulated, but a request in flight holds them to the
// wall clock: a slow redirect document still arrives within a 3 s wait.
TEST_F(ZepoE2e, ASlowRedirectDocumentArrivesWithinAHeadlessWait) {
  zepo::testing::LocalServer srv;
  srv.server().Get("/redirect.json", [](const httplib::Request&, httplib::Response& res) {
    // Holds the answer back for half of the script's 3 s wait. If the frames ran at full speed
    // meanwhile, the wait could be over before the document came.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content(R"({"targetplaystoreid":"com.example.elsewhere","suspended":true,"message":"Moved"})",
                    "application/json");
  });
  const auto start = std::chrono::steady_clock::now();
  const ZepoRun r = zepo("--headless --seed 1 --redirect-url " + srv.url("/redirect.json"),
                         "wait 3\ntree " + file("t.json") + "\n");
  // Includes the start of the process, so it serves only as a lower bound: the answer takes 1.5 s
  // of real time, and a shorter run cannot have waited for it.
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto t = tree("t.json");
  auto it = t.find("Redirect/RedirectDialog");
  // Asserted because the iterator is dereferenced next.
  ASSERT_NE(it, t.end());
  EXPECT_TRUE(it->second.at("active").get<bool>()) << "the redirect dialog shows";
  EXPECT_GE(took, 1.5) << "the wait covered real time while the request was out";
}
