// The title screen played through the script driver on the off-screen
// stage, as the zepo binary runs a script: taps by path, keys, typing, and
// the screen's objects read back from tree dumps.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "TitleFixture.h"
#include "backend/window/HeadlessStage.h"
#include "backend/window/ScriptDriver.h"
#include "backend/window/SdlSession.h"

namespace zepo::test {
namespace {

// Runs script text against the fixture's own device, so a test can mix script lines with direct
// checks on preferences, constants and the log. Several play() calls in one test continue on the
// same stage, each from where the last one stopped. Tree dumps go to files in the fixture's
// temporary directory and are read back with tree() once the script has ended.
class Scripted : public TitleFixture {
 public:
  // Declared before `stage`, so it is built first and destroyed last: the stage never outlives the
  // SDL session. Both go before the base class's device.
  window::SdlSession sdl{false};
  std::unique_ptr<window::HeadlessStage> stage;
  std::string notes, error;

  Scripted() {
    stage = std::make_unique<window::HeadlessStage>(dev);
    // Only asks for the screen; no frame runs here. A test's first script therefore passes
    // `fromStart` or begins with a wait of its own, or its first tap would find nothing built.
    dev.screens().load("TitleScene");
  }
  // Scripts start as the app's do: the first screen is built at the end of
  // the first frame and starts in the next.
  bool play(const std::string& script, bool fromStart) { return play((fromStart ? "wait 0.1\n" : "") + script); }
  std::string file(const std::string& name) const { return dir.file(name); }
  // Runs a script; false with `error` set when a line could not be done.
  bool play(const std::string& script) {
    std::istringstream in(script);
    std::vector<window::ScriptCommand> cmds;
    // The whole script is parsed before a command runs, so a malformed line fails with nothing
    // done and `notes` left as it was.
    if (!window::parseScript(in, cmds, error)) return false;
    std::ostringstream out;
    window::ScriptDriver driver(*stage, out);
    const bool ok = driver.run(cmds);
    // Taken before the result is looked at, so a failed run keeps its output too.
    notes = out.str();
    if (!ok) error = driver.error();
    return ok;
  }
  std::string treeTo(const std::string& name) { return "tree " + file(name) + "\n"; }
  struct Tree {
    std::string screen;
    std::map<std::string, nlohmann::json> at;
    bool on(const std::string& p) const { return at.count(p) && at.at(p).at("active").get<bool>(); }
    std::string text(const std::string& p) const { return at.at(p).value("text", "<none>"); }
    std::string sprite(const std::string& p) const { return at.at(p).value("sprite", "<none>"); }
  };
  Tree tree(const std::string& name) {
    Tree t;
    const auto j = nlohmann::json::parse(readFile(file(name)));
    t.screen = j.at("screen");
    // Keyed by full path; if two objects share one, the later in the dump replaces the earlier.
    for (auto& o : j.at("objects")) t.at[o.at("path").get<std::string>()] = o;
    return t;
  }
};

// From the first start to the mode buttons.
const std::string kFirstStartToModes =
    "tap TitleScene/ProfileLayout/Continue\n"
    "tap TitleScene/TitleLayout/Play\n"
    "wait 0.5\n"
    "tap TitleScene/ProfileDlg/dlg/0m\n"
    "wait 0.5\n";

// One script passes through every stage and leaves a dump at each, so the checks below look at
// past moments while `p()` and `c()` show the state at the end. Play is tapped twice: the first
// brings the avatar dialog, the second must not.
TEST_F(Scripted, FirstStartOpensTheEditorThenTheAvatarDialogOnceThenALocalGame) {
  ASSERT_TRUE(stage->ok());
  ASSERT_TRUE(play("wait 0.1\n" + treeTo("editor.json") + "tap TitleScene/ProfileLayout/Continue\ntap TitleScene/TitleLayout/Play\n"
                   "wait 0.5\n" + treeTo("avatars.json") + "tap TitleScene/ProfileDlg/dlg/2m\nwait 0.5\n" +
                   treeTo("modes.json") + "tap TitleScene/TitleLayout/Play\nwait 0.5\n" + treeTo("again.json") +
                   "tap TitleScene/TitleLayout/PlayType/Local\nwait 1\n" + treeTo("table.json")))
      << error;
  auto editor = tree("editor.json");
  EXPECT_EQ(editor.screen, "TitleScene");
  EXPECT_TRUE(editor.on("TitleScene/ProfileLayout"));
  EXPECT_FALSE(editor.on("TitleScene/TitleLayout"));
  auto avatars = tree("avatars.json");
  EXPECT_TRUE(avatars.on("TitleScene/ProfileDlg/dlg/2m"));
  // The dialog is at full size by the dump, half a second after Play.
  EXPECT_FLOAT_EQ(avatars.at.at("TitleScene/ProfileDlg/dlg").at("scale")[0].get<float>(), 1.0f);
  auto modes = tree("modes.json");
  EXPECT_FALSE(modes.on("TitleScene/ProfileDlg"));
  EXPECT_TRUE(modes.on("TitleScene/TitleLayout/PlayType/Local"));
  EXPECT_FALSE(tree("again.json").on("TitleScene/ProfileDlg")) << "the avatar dialog shows once";
  EXPECT_EQ(p().playerAvatar(), "2m");
  auto table = tree("table.json");
  EXPECT_EQ(table.screen, "GameScene");
  EXPECT_TRUE(c().PLAY_LOCAL);
  EXPECT_EQ(c().NUM_OF_PLAYERS, 4);
}

TEST_F(Scripted, ANameTypedInTheEditorIsSeatZerosAtTheTable) {
  std::string script = "tap TitleScene/ProfileLayout/NameField\n";
  // Five backspaces clear the five letters of the default name GUEST; fewer would leave some in
  // front of the typed name.
  for (int i = 0; i < 5; ++i) script += "key backspace\n";
  script += "type Łucja 🙂\n"
            "tap TitleScene/ProfileLayout/Strip/Content/Avatar4\n" +
            kFirstStartToModes +  // Continue, Play, the avatar dialog
            "tap TitleScene/TitleLayout/PlayType/Local\nwait 1\n" + treeTo("table.json");
  ASSERT_TRUE(play(script, true)) << error;
  auto t = tree("table.json");
  ASSERT_EQ(t.screen, "GameScene");
  EXPECT_EQ(t.text("Table/profile0/name"), "Łucja 🙂");
  EXPECT_EQ(t.sprite("Table/profile0/profilePic/Image/Image"), "avatars/4");
  // Indexed by seat. Entry 0 is a filler, since seat 0 is the player and is checked above.
  const char* names[] = {"", "Kate", "Shirley", "William"};
  // William's picture is the player's own avatar 4: he wears its look-alike.
  const int avatars[] = {0, 2, 3, 9};
  for (int s = 1; s < 4; ++s) {
    const std::string seat = "Table/profile" + std::to_string(s);
    EXPECT_EQ(t.text(seat + "/name"), names[s]);
    EXPECT_EQ(t.sprite(seat + "/profilePic/Image/Image"), "avatars/" + std::to_string(avatars[s]));
    EXPECT_TRUE(t.on(seat));
    EXPECT_TRUE(t.on(seat + "/computer"));
  }
}

// No game server answers here, so the random room fails and the table opens as a local game. The
// four-second wait covers the failed attempt; the log line shows that a connection was tried
// rather than skipped. The two seats chosen in the dialog must survive the fallback, hence the _2P
// screen.
TEST_F(Scripted, RandomOnlineFallsBackToALocalTwoSeatGame) {
  ASSERT_TRUE(play(kFirstStartToModes +
                   "tap TitleScene/TitleLayout/PlayType/Online\nwait 0.4\n"
                   "tap TitleScene/SelectPlayersDlg/dlg/Toggle2\ntap TitleScene/SelectPlayersDlg/dlg/Confirm\n"
                   "wait 4\n" + treeTo("table.json"), true))
      << error;
  auto t = tree("table.json");
  EXPECT_EQ(t.screen, "GameScene_2P");
  EXPECT_TRUE(dev.log().contains("failed to connect"));
  EXPECT_TRUE(c().PLAY_LOCAL);
  EXPECT_EQ(c().NUM_OF_PLAYERS, 2);
  EXPECT_EQ(t.text("Table/profile1/name"), "Kate");
  EXPECT_EQ(t.at.count("Table/profile2"), 0u) << "a two-seat table";
  int seat1Cards = 0;
  // Counts the cards themselves, not their parts. "Table/hand1/Card" is 16 characters long, so the
  // search for a slash starts right after it: "Table/hand1/Card3" has none and counts, while
  // "Table/hand1/Card3/bg" has one and does not.
  for (auto& [path, o] : t.at)
    if (path.rfind("Table/hand1/Card", 0) == 0 && path.find('/', 16) == std::string::npos) ++seat1Cards;
  EXPECT_EQ(seat1Cards, 7) << "the computer player was dealt its hand";
}

// Unlike the random room, a private one has no local fallback: the table opens and shows the
// dialog over it, and both private-room flags stay set. Confirm is tapped without a toggle, so the
// dialog's initial player count applies.
TEST_F(Scripted, APrivateRoomEndsInTheConnectionLostDialog) {
  ASSERT_TRUE(play(kFirstStartToModes +
                   "tap TitleScene/TitleLayout/PlayType/Friends\nwait 0.5\n"
                   "tap TitleScene/PrivateRoomDlg/dlg/Create\nwait 0.4\n"
                   "tap TitleScene/SelectPlayersDlg/dlg/Confirm\nwait 1\n" + treeTo("table.json"), true))
      << error;
  auto t = tree("table.json");
  EXPECT_EQ(t.screen, "GameScene");
  EXPECT_TRUE(t.on("Table/ConnectionLostDlg"));
  EXPECT_TRUE(c().PLAY_WITH_FRIENDS);
  EXPECT_TRUE(c().CREATE_PVT_ROOM);
}

// The digit after ROOM picks the table: 2 gives the two-seat screen and 3 the larger one. A digit
// out of range (ROOM7), none at all (ROOM), a letter in its place (ROOMS) or one too many (ROOM22)
// must leave the player in the dialog with the code still in the field.
TEST_F(Scripted, JoinCodes) {
  struct Case {
    std::string code, screen;
  } cases[] = {{"ROOM2", "GameScene_2P"}, {"ROOM3", "GameScene"}, {"ROOM7", "TitleScene"},
               {"ROOM", "TitleScene"},    {"ROOMS", "TitleScene"}, {"ROOM22", "TitleScene"}};
  bool first = true;
  for (auto& k : cases) {
    // The constructor has already loaded the title for the first case. Later ones load it again,
    // and `fromStart` gives each load its frames before the first tap.
    if (!first) dev.screens().load("TitleScene");
    // Preferences carry over between cases, so the editor and the avatar dialog come up only in
    // the first; afterwards Play leads straight to the mode buttons.
    const std::string start = first ? kFirstStartToModes : "tap TitleScene/TitleLayout/Play\n";
    first = false;
    ASSERT_TRUE(play(start +
                     "tap TitleScene/TitleLayout/PlayType/Friends\nwait 0.5\n"
                     "tap TitleScene/PrivateRoomDlg/dlg/Join\nwait 0.5\n"
                     "tap TitleScene/PrivateRoomJoinDlg/dlg/CodeInput\ntype " + k.code + "\n" +
                     "tap TitleScene/PrivateRoomJoinDlg/dlg/Join\nwait 0.5\n" + treeTo("after.json"), true))
        << k.code << ": " << error;
    auto t = tree("after.json");
    EXPECT_EQ(t.screen, k.screen) << k.code;
    if (k.screen == "TitleScene") {
      EXPECT_TRUE(t.on("TitleScene/PrivateRoomJoinDlg")) << k.code << ": the dialog stays open";
      EXPECT_EQ(t.at.at("TitleScene/PrivateRoomJoinDlg/dlg/CodeInput").value("input", ""), k.code);
    }
  }
}

// Three scripts on one running app, in this order, since each starts from the state the last one
// left. Only the first needs the starting wait.
TEST_F(Scripted, TheBackKeyInEachState) {
  // Player-count dialog: closed at once; the next press ends the app.
  ASSERT_TRUE(play(kFirstStartToModes + "tap TitleScene/TitleLayout/PlayType/Online\nwait 0.4\nkey escape\n" +
                   treeTo("closed.json"), true))
      << error;
  EXPECT_FALSE(tree("closed.json").on("TitleScene/SelectPlayersDlg"));
  EXPECT_FALSE(dev.quitRequested());
  // The profile editor: back to the title.
  ASSERT_TRUE(play("tap TitleScene/TitleLayout/ProfilePic\nkey escape\n" + treeTo("title.json"))) << error;
  EXPECT_TRUE(tree("title.json").on("TitleScene/TitleLayout"));
  EXPECT_FALSE(dev.quitRequested());
  ASSERT_TRUE(play("key escape\nwait 1\n")) << error;
  EXPECT_TRUE(dev.quitRequested());
  EXPECT_NE(notes.find("the app quit before line 2"), std::string::npos) << notes;
}

}  // namespace
}  // namespace zepo::test

namespace zepo::test {
namespace {

TEST_F(Scripted, TheEditorAndTheTitleAreDrawn) {
  // With ZEPO_SHOTS set to a directory the pictures are kept there to be looked at; otherwise they
  // go to the temporary directory. The variable is tested first because a std::string must not be
  // built from a null pointer.
  const std::string keep = std::getenv("ZEPO_SHOTS") ? std::getenv("ZEPO_SHOTS") : "";
  const std::string editor = keep.empty() ? file("editor.png") : keep + "/editor.png";
  const std::string title = keep.empty() ? file("title.png") : keep + "/title.png";
  const std::string rooms = keep.empty() ? file("rooms.png") : keep + "/rooms.png";
  ASSERT_TRUE(play("shot " + editor + "\n" + kFirstStartToModes + "shot " + title +
                       "\ntap TitleScene/TitleLayout/PlayType/Online\nwait 0.5\nshot " + rooms + "\n",
                   true))
      << error;
  // File size stands in for content: a blank picture compresses to very little, so one over 20000
  // bytes has something drawn. It does not tell whether the drawing is right.
  for (const auto& f : {editor, title, rooms}) EXPECT_GT(readFile(f).size(), 20000u) << f << " looks empty";
}

}  // namespace
}  // namespace zepo::test
