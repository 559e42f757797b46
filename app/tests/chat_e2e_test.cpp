// End to end with the script driver: the chat between two headless zepo
// processes on zepo-roomd, and a private room's invitation on the clipboard.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "RoomdProcess.h"

namespace fs = std::filesystem;

namespace {

using zepo::test::Roomd;
using zepo::test::slurp;

// From a first start, with the name typed in the profile, to the title's
// play types.
std::string toPlayTypes(const std::string& name) {
  // The name field starts out holding GUEST, five letters, so five backspaces empty it before the
  // new name is typed. With one fewer, Ann would come out as GAnn.
  return "wait 0.1\n"
         "tap TitleScene/ProfileLayout/NameField\n"
         "key backspace\nkey backspace\nkey backspace\nkey backspace\nkey backspace\n"
         "type " +
         name +
         "\n"
         "tap TitleScene/ProfileLayout/Continue\n"
         "tap TitleScene/TitleLayout/Play\n"
         "wait 0.5\n"
         "tap TitleScene/ProfileDlg/dlg/0m\n"
         "wait 0.5\n";
}

// Stops right after Confirm, with no wait of its own. The caller must append the time it takes to
// be seated before it touches anything on the table.
std::string twoSeatOnline(const std::string& name) {
  return toPlayTypes(name) +
         "tap TitleScene/TitleLayout/PlayType/Online\n"
         "wait 0.5\n"
         "tap TitleScene/SelectPlayersDlg/dlg/Toggle2\n"
         "tap TitleScene/SelectPlayersDlg/dlg/Confirm\n";
}

// Opens the panel through its icon and leaves it open, which the tree check on the panel's place
// relies on. The text must hold no newline, since a newline ends the type command and the rest
// would be read as a new command.
std::string say(const std::string& line) {
  return "tap Table/ChatIcon\nwait 0.5\ntap Table/Chat/ChatPanel/Input\ntype " + line + "\nkey enter\n";
}

// One zepo run: the test fills in dir and script, and runAll() fills in rc and err once the
// process is over. An rc of -1 means that no normal exit was seen.
struct Zepo {
  fs::path dir;
  std::string script;
  int rc = -1;
  std::string err;
};

// Runs the zepos at once, `stagger` seconds apart, against `port`.
void runAll(std::vector<Zepo>& runs, int port, double stagger) {
  // Each thread keeps a reference to its element of runs, so the vector must not grow or shrink
  // until all of them are joined.
  std::vector<std::thread> threads;
  for (size_t i = 0; i < runs.size(); ++i) {
    Zepo& r = runs[i];
    fs::create_directories(r.dir);
    std::ofstream(r.dir / "script.txt") << r.script;
    // The seed is the position plus one, so the players of one test differ while a rerun gives
    // each the same seed. Paths go into the shell in single quotes and so must not contain one.
    const std::string cmd = "'" ZEPO_BIN "' --headless --log --window 960x540 --seed " + std::to_string(i + 1) +
                            " --data-dir '" + (r.dir / "data").string() + "' --server 127.0.0.1:" +
                            std::to_string(port) + " --script '" + (r.dir / "script.txt").string() + "' > '" +
                            (r.dir / "out.txt").string() + "' 2> '" + (r.dir / "err.txt").string() + "'";
    // cmd is captured by copy because it dies with this turn of the loop, while the thread may
    // still need it.
    threads.emplace_back([&r, cmd] {
      const int st = std::system(cmd.c_str());
      r.rc = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    });
    std::this_thread::sleep_for(std::chrono::duration<double>(stagger));
  }
  // The logs are read only after every process has ended, so err holds the complete output and not
  // a part of it.
  for (auto& t : threads) t.join();
  for (auto& r : runs) r.err = slurp(r.dir / "err.txt");
}

// The result points into tree, so the tree must outlive it. Gives nullptr when no object has
// exactly this path.
const nlohmann::json* objectAt(const nlohmann::json& tree, const std::string& path) {
  for (auto& o : tree.at("objects"))
    if (o.at("path") == path) return &o;
  return nullptr;
}

// Both tests use the same folder name within a process, so each clears it before and after itself.
class ChatE2e : public ::testing::Test {
 protected:
  fs::path dir = fs::path(::testing::TempDir()) / ("zepo_chat_e2e_" + std::to_string(getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

// By the scripts' times Ann starts 1.5 s ahead of Bob and both speak after the same waits, so her
// line comes first. Her last 3 s leave room for Bob's line to arrive before the picture and the
// tree are taken, and his last 2 s keep him at the table meanwhile.
TEST_F(ChatE2e, TwoMembersTalkAndTheOpenPanelShowsBothLines) {
  Roomd roomd(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(roomd.port, 0) << slurp(dir / "roomd.err");
  const fs::path shot = dir / "chat-panel.png", tree = dir / "a.json";
  std::vector<Zepo> runs(2);
  runs[0].dir = dir / "a";
  runs[0].script = twoSeatOnline("Ann") + "wait 6\n" + say("Hi Bob! Shall we play <b>one</b> more after this?") +
                   "wait 3\nshot " + shot.string() + "\ntree " + tree.string() + "\n";
  runs[1].dir = dir / "b";
  runs[1].script = twoSeatOnline("Bob") + "wait 6\n" +
                   say("Sure, but this time I am going to win. A long line, to see how it wraps inside the panel.") +
                   "wait 2\n";
  runAll(runs, roomd.port, 1.5);
  for (auto& r : runs) {
    SCOPED_TRACE(r.dir.filename().string());
    ASSERT_EQ(r.rc, 0) << r.err;
    EXPECT_NE(r.err.find("onWaitTimeOver: 2 members"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("ignored onReceivedChatMessge"), std::string::npos) << r.err;
  }
  const auto t = nlohmann::json::parse(slurp(tree));
  const auto* log = objectAt(t, "Table/Chat/ChatPanel/Log/Content/Text");
  ASSERT_NE(log, nullptr);
  // Ann's own line stands at the right without a name, Bob's at the left with his. What was typed
  // is wrapped in noparse, so the <b> in her line shows as plain text and does not turn bold.
  EXPECT_EQ(log->at("text"),
            "\n<align=right><#85e6f2><noparse>Hi Bob! Shall we play <b>one</b> more after this?</noparse>"
            "</color></align></align>"
            "\n<align=left><#f1ff6f><b><noparse>Bob</noparse></b>: <noparse>Sure, but this time I am going to win. "
            "A long line, to see how it wraps inside the panel.</noparse></color></align>");
  const auto* panel = objectAt(t, "Table/Chat/ChatPanel");
  const auto* target = objectAt(t, "Table/Chat/ChatInTarget");
  ASSERT_TRUE(panel && target);
  // The panel counts as open when its x is within half a unit of its open position, ChatInTarget.
  EXPECT_NEAR(panel->at("canvas")[0].get<double>(), target->at("canvas")[0].get<double>(), 0.5) << "open";
  EXPECT_EQ(objectAt(t, "Table/profile1/name")->at("text"), "Bob");
  const std::string png = slurp(shot);
  // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
  // The size is asserted first because substr() throws when it starts past the end.
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  EXPECT_EQ(roomd.stop(), 0);
}

TEST_F(ChatE2e, TheShareControlPutsTheInvitationOnTheClipboard) {
  Roomd roomd(dir, ZEPO_ROOMD_BIN);
  ASSERT_GT(roomd.port, 0) << slurp(dir / "roomd.err");
  const fs::path clip = dir / "clipboard.txt", tree = dir / "host.json";
  std::vector<Zepo> runs(1);
  runs[0].dir = dir / "host";
  runs[0].script = toPlayTypes("Ann") +
                   "tap TitleScene/TitleLayout/PlayType/Friends\n"
                   "wait 0.4\n"
                   "tap TitleScene/PrivateRoomDlg/dlg/Create\n"
                   "wait 0.4\n"
                   "tap TitleScene/SelectPlayersDlg/dlg/Toggle3\n"
                   "tap TitleScene/SelectPlayersDlg/dlg/Confirm\n"
                   "wait 2\n"
                   "tap Table/ShareRoomCodeDlg/dlg/share\n"
                   "clipboard " +
                   clip.string() + "\ntree " + tree.string() + "\n";
  // The invitation's link and the app's name are settings.
  fs::create_directories(runs[0].dir / "data");
  // Written before runAll() starts the process. The stream is a temporary, so the file is flushed
  // and closed at the end of this statement.
  std::ofstream(runs[0].dir / "data" / "zepo.conf")
      << "invite-url = https://games.test/zepo\napp-name = ZEPO\n";
  runAll(runs, roomd.port, 0);
  ASSERT_EQ(runs[0].rc, 0) << runs[0].err;
  const auto t = nlohmann::json::parse(slurp(tree));
  const std::string shown = objectAt(t, "Table/ShareRoomCodeDlg/dlg/code")->at("text");
  ASSERT_EQ(shown.rfind("Room Code: ", 0), 0u) << shown;
  // The prefix "Room Code: " is 11 characters long, so "Room Code: ABCDE" would leave ABCDE. The
  // code is read from the dialog because the test cannot know it beforehand, and the clipboard
  // text must then carry the same one.
  const std::string code = shown.substr(11);
  EXPECT_EQ(code.size(), 5u);
  EXPECT_EQ(slurp(clip),
            "I want to play ZEPO with you!\n\nPlay in your browser: https://games.test/zepo\n\n"
            "In ZEPO, tap on \"Play With Friends\", select \"Join Room\" and enter the Room Code \"" +
                code + "\"\n\n\nEnjoy!");
  EXPECT_EQ(objectAt(t, "Table/ShareRoomCodeDlg/dlg/copied")->at("text"), "Invitation copied to the clipboard");
  EXPECT_EQ(roomd.stop(), 0);
}

}  // namespace
