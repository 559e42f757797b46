// Seat profiles, the share dialog and the chat, with members in one process
// on the in-process hub and simulated time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "LocalServer.h"
#include "TinyPicture.h"
#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "data/tests/TempDir.h"
#include "engine/Audio.h"
#include "engine/Clipboard.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeasure.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "match/ShareRoomDialog.h"
#include "match/TableLayout.h"
#include "match/online/MultiplayerManager.h"
#include "online/HubRoomService.h"
#include "services/SoundManager.h"
#include "social/FBManager.h"
#include "social/FacebookSdk.h"
#include "net/AppConfig.h"
#include "net/Reachability.h"

namespace zepo {
namespace {

// One simulated frame, in seconds. Waits given in seconds are turned into a whole number of these
// frames, rounded to the nearest, so step(0.35) runs 21 frames on each member.
constexpr double kFrame = 1.0 / 60;

// Logged in or not; never asked for anything else here.
class LoggedInSdk : public FacebookSdk {
 public:
  // The id decides everything: an empty one means logged out, as for most members here, and any
  // other text is both the login state and the user id that is reported.
  explicit LoggedInSdk(std::string id) : mId(std::move(id)) {}
  bool isInitialized() const override { return true; }
  // Completes within the call itself, so whoever waits for the SDK is not held up for a frame. The
  // second callback is dropped.
  void init(std::function<void()> done, std::function<void(bool)>) override { done(); }
  bool isLoggedIn() const override { return !mId.empty(); }
  // The callback is dropped, here and in graphGet, so code that waited for an answer from either
  // would wait for good. Tests that use this class must not depend on a login dialog or a graph
  // reply.
  void logInWithReadPermissions(const std::vector<std::string>&, FBCallback) override {}
  void logOut() override {}
  std::string userId() const override { return mId; }
  void graphGet(const std::string&, FBCallback) override {}

 private:
  std::string mId;
};

// One player with its own device, settings, preferences and screens, so that several can run in
// one process and share nothing but the hub. The directory is declared before the device and so
// outlives it: the preferences live in it, and members are destroyed in reverse order.
struct Member {
  test::TempDir dir;
  engine::Device d;
  // The order matters: the data directory is set before the preferences are opened, and the SDK
  // slot is filled before FBManager is added. The seed depends on the index, 30 for the first
  // member and 31 for the second, so runs repeat while members differ from one another.
  Member(int i, const std::string& name, int avatar, const std::string& fbId, const std::string& graphUrl)
      : d({.seed = static_cast<uint64_t>(30 + i), .name = "member" + std::to_string(i)}) {
    d.settings().set("data-dir", dir.path());
    d.settings().set(config::kGraphUrl, graphUrl);
    // Answers yes without touching a network, so the tests do not depend on the connection of the
    // machine they run on.
    d.context<net::Reachability>().probe = [](const std::string&) { return true; };
    openPreferences(d);
    prefs(d).playerName(name);
    prefs(d).profileID(avatar);
    d.context<FacebookSdkSlot>().sdk = std::make_shared<LoggedInSdk>(fbId);
    d.create("FBManager").addComponent<FBManager>();
    d.create("SoundMgr").addComponent<SoundManager>();
    registerTableScreens(d.screens());
    // A bare title screen with a single empty object, enough for code that goes back to the title
    // to have something to load.
    d.screens().registerScreen("TitleScene", [](engine::Device& dev, engine::GameObject& root) {
      dev.create("title", &root);
    });
  }
  // Looks the table up afresh on each call, because loading a screen replaces it. A reference kept
  // across a load is stale, and while no table exists the call itself dereferences null, so waits
  // that span a reload test d.find("Table") first.
  GameScene& gs() { return *d.find("Table")->getComponent<GameScene>(); }
  MultiplayerManager& mm() { return *d.find("Table")->getComponent<MultiplayerManager>(); }
  ChatComp& chat() { return *gs().mChatComp; }
  // Needs the member to be in a room, since it reads the room's local member without a check.
  int number() { return mm().room().localMember()->number; }
  engine::GameObject* at(const std::string& path) { return d.find("Table")->find(path); }
  std::string text(const std::string& path) {
    auto* o = at(path);
    return o ? o->getComponent<engine::Text>()->text : "<none>";
  }
  std::string sprite(const std::string& path) {
    auto* o = at(path);
    return o ? o->getComponent<engine::Image>()->sprite : "<none>";
  }
  // What the seat of member `n` shows.
  int seatOf(int n) { return gs().playerById(n)->mSeatID; }
  // Seats are numbered from the viewer's side: each player sees itself at profile0. The same
  // member number can therefore sit at different seats on different tables, and the lookup has to
  // go through this member's own player list.
  std::string seatName(int n) { return text("profile" + std::to_string(seatOf(n)) + "/name"); }
  std::string seatAvatar(int n) { return sprite("profile" + std::to_string(seatOf(n)) + "/profilePic/Image/Image"); }
  // The object that carries a downloaded Facebook picture. It is separate from the built-in avatar
  // image, and its being active tells which of the two the seat uses.
  engine::GameObject* seatFb(int n) { return at("profile" + std::to_string(seatOf(n)) + "/profilePic/fb"); }
  // Goes through the input field and the submit handler, as a typed line does, so the field's
  // clearing and the handling of empty lines are exercised too.
  void say(const std::string& line) {
    chat().mChatInput->setText(line);
    chat().onChatSubmit();
  }
};

class TableMembers : public ::testing::Test {
 protected:
  // Declared before the members, so it is still there while they are destroyed and leave their
  // rooms.
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(0.1);
  // Held by pointer so that the references add() hands out stay valid when the vector grows.
  // Removing an entry destroys that member, and its reference must not be used afterwards.
  std::vector<std::unique_ptr<Member>> members;

  // The member's index is the current size of the list, which also fixes its seed and device name.
  // Without an address of its own, the member gets one on this machine, so a picture request
  // cannot go out to the real service.
  Member& add(const std::string& name, int avatar, const std::string& fbId = "", std::string graphUrl = "") {
    if (graphUrl.empty()) graphUrl = "http://127.0.0.1:1";  // nothing listens there
    members.push_back(std::make_unique<Member>(static_cast<int>(members.size()), name, avatar, fbId, graphUrl));
    return *members.back();
  }
  // Its table opened for a random room of `seats`, or a private one.
  // With `joinCode`, joins that private room.
  void open(Member& m, int seats, bool privateRoom = false, const std::string& joinCode = "") {
    // The hub and the constants are put in place before the screen is loaded, because the table
    // takes its room service and its mode from them as it starts.
    hub->installOn(m.d);
    auto& c = Constants::of(m.d);
    c.NUM_OF_PLAYERS = seats;
    c.PLAY_LOCAL = false;
    c.PLAY_WITH_FRIENDS = privateRoom;
    // A private room is created when no code is given and joined when there is one. A random room
    // sets neither flag. Callers that pass a code must also pass privateRoom as true, or the
    // friends flag stays off.
    c.CREATE_PVT_ROOM = privateRoom && joinCode.empty();
    c.JOIN_PVT_ROOM = !joinCode.empty();
    c.PRIVATE_ROOM_CODE = joinCode;
    // Two seats have a screen of their own; three and four share the other one.
    m.d.screens().load(seats == 2 ? "GameScene_2P" : "GameScene");
    // Gives the new screen a frame to come up before the caller reaches for its table. Only this
    // member is stepped, so the others do not move on.
    m.d.step(kFrame);
  }
  void step(double seconds) {
    // Members advance in turn, one frame each, so no clock runs ahead while messages pass between
    // them. Running one member for the whole time and then the next would deliver messages late or
    // out of step.
    for (long long i = 0, n = static_cast<long long>(seconds / kFrame + 0.5); i < n; ++i)
      for (auto& m : members) m->d.step(kFrame);
  }
  // Frames on every member until `done`; with real pauses when downloads run.
  bool stepUntil(const std::function<bool()>& done, double maxSeconds, bool realTime = false) {
    // The condition is tested before each frame and once more after the last, so one that already
    // holds costs no time and one met by the final frame still counts.
    for (long long i = 0, n = static_cast<long long>(maxSeconds / kFrame + 0.5); i < n; ++i) {
      if (done()) return true;
      for (auto& m : members) m->d.step(kFrame);
      // Simulated time passes much faster than real time, so a download on another thread would
      // hardly have begun when the frames ran out. With the pause, a 10 s limit is 600 frames and
      // lasts at least 1.2 real seconds.
      if (realTime) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // Members a second apart in one random room, seated and dealt to.
  void startRandom(int seats) {
    // The second between openings lets each member find a room before the next one looks for it,
    // so that they gather in one room in the order they were added.
    for (auto& m : members) {
      open(*m, seats);
      step(1);
    }
    // A failure here returns from this helper only; the calling test still goes on to its next
    // line.
    ASSERT_TRUE(stepUntil(
        [&] {
          for (auto& m : members)
            if (!m->mm().mGameStarted) return false;
          return true;
        },
        3));
  }
};

TEST_F(TableMembers, PlaceholdersFirstThenEverySeatShowsItsMembersNameAndPictureOnEveryMember) {
  testing::LocalServer srv;
  // Answers any numeric id with the same tiny picture, so the download path runs in full against
  // this process.
  srv.server().Get(R"(/(\d+)/picture)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(testing::tinyBmp(), "image/bmp");
  });
  add("Ann", 5, "", srv.url());
  add("Bob", 7, "", srv.url());
  add("Cyd", 9, "777", srv.url());  // logged in: the Facebook picture
  for (auto& m : members) {
    // The pause comes before each opening but the first, and none follows the last. The wait below
    // can then stop on the very frame the table is seated, before the other profiles arrive.
    if (m != members.front()) step(1);
    open(*m, 3);
  }
  // The frame the master is seated, the others' profiles are still on
  // their way, and its seats show the placeholders.
  Member& master = *members[0];
  ASSERT_TRUE(stepUntil([&] { return master.gs().numSeated() == 3; }, 3));
  // The placeholder checks below rely on this: with the master as member 1, members 2 and 3 are
  // the others.
  ASSERT_EQ(master.number(), 1);
  for (int n = 2; n <= 3; ++n) {
    // A placeholder follows the member number, not the seat: member 2 gets the second default
    // name, at index 1, and avatar 2.
    EXPECT_EQ(master.seatName(n), Constants::defaultNames()[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(master.seatAvatar(n), "avatars/" + std::to_string(n)) << n;
  }
  EXPECT_EQ(master.seatName(1), "Ann");
  EXPECT_EQ(master.seatAvatar(1), "avatars/5");

  const char* names[] = {"Ann", "Bob", "Cyd"};
  const int avatars[] = {5, 7, 9};
  // Cyd's picture downloads on a worker: real time passes.
  ASSERT_TRUE(stepUntil(
      [&] {
        // Waits on Ann's and Bob's tables only, since those must fetch the picture of someone
        // else. An active object is not enough: the sprite must be filled in as well.
        for (size_t i = 0; i < 2; ++i) {
          auto* fb = members[i]->seatFb(members[2]->number());
          if (!fb->activeSelf() || fb->getComponent<engine::Image>()->sprite.empty()) return false;
        }
        return true;
      },
      10, true));
  for (size_t i = 0; i < members.size(); ++i) {
    Member& m = *members[i];
    for (size_t j = 0; j < members.size(); ++j) {
      const int n = members[j]->number();
      SCOPED_TRACE(std::to_string(i) + " sees " + names[j]);
      EXPECT_EQ(m.seatName(n), names[j]);
      Player* p = m.gs().playerById(n);
      // The name is kept in three places, the seat's label, the player and the table's list
      // indexed by seat. A change that updates only one of them fails here.
      EXPECT_EQ(p->mName, names[j]);
      EXPECT_EQ(m.gs().mPlayerNames[static_cast<size_t>(p->mSeatID)], names[j]);
      if (j == 2) {
        // The downloaded picture has no name known in advance, so the player's texture is compared
        // with what the seat shows.
        EXPECT_EQ(p->mProfileTexture, m.seatFb(n)->getComponent<engine::Image>()->sprite);
        EXPECT_TRUE(p->mIsFbProfile);
      } else {
        EXPECT_EQ(m.seatAvatar(n), "avatars/" + std::to_string(avatars[j]));
        EXPECT_EQ(p->mProfileTexture, "avatars/" + std::to_string(avatars[j]));
      }
      if (j != i) {
        EXPECT_EQ(Constants::of(m.d).mNames, Constants::defaultNames()) << "a room's names stay with the room";
      }
    }
    EXPECT_EQ(m.chat().mName, names[i]) << "the chat sends under the player's name";
  }
  // The address sent is the one our own members build.
  EXPECT_TRUE(members[0]->d.log().contains("localPicID: 7 player.mID: " + std::to_string(members[1]->number())));
  EXPECT_FALSE(members[0]->d.log().contains("is not a profile picture address"));
}

// The seats of a table of computer players: computer names and pictures,
// said to be computers, none wearing a picture twice or the player's own.
void expectComputerTable(Member& m, int seats, int ownAvatar, const std::vector<std::string>& roomNames) {
  // The set starts with the player's own picture, so one failed insertion catches both a computer
  // wearing it and two computers wearing the same one. The room's names passed in must not be
  // default names, or the checks below would contradict each other.
  std::set<std::string> pictures{m.sprite("profile0/profilePic/Image/Image")};
  EXPECT_EQ(m.sprite("profile0/profilePic/Image/Image"), "avatars/" + std::to_string(ownAvatar));
  EXPECT_FALSE(m.at("profile0/computer")->activeSelf()) << "the player is no computer";
  for (int s = 1; s < seats; ++s) {
    const std::string seat = "profile" + std::to_string(s);
    SCOPED_TRACE(seat);
    const std::string name = m.text(seat + "/name");
    for (auto& n : roomNames) EXPECT_NE(name, n) << "a room's player's name on a computer";
    EXPECT_NE(std::find(Constants::defaultNames().begin(), Constants::defaultNames().end(), name),
              Constants::defaultNames().end());
    EXPECT_TRUE(m.at(seat + "/computer")->activeSelf());
    EXPECT_EQ(m.text(seat + "/computer/label"), "computer");
    EXPECT_TRUE(pictures.insert(m.sprite(seat + "/profilePic/Image/Image")).second) << "a picture twice";
  }
  EXPECT_FALSE(m.at("ChatIcon")->activeSelf()) << "no room, no chat";
}

TEST_F(TableMembers, ARoomsNamesAndPicturesStayWithItsPlayersAndComputersAreSaidToBeComputers) {
  // Ann wears avatar 2, the one the first computer seat used to get.
  Member& a = add("Ann", 2);
  Member& b = add("Bob", 11);
  startRandom(2);
  step(0.5);
  ASSERT_EQ(a.seatName(b.number()), "Bob");
  ASSERT_EQ(a.seatOf(b.number()), 1);
  EXPECT_FALSE(a.at("profile1/computer")->activeSelf()) << "Bob is a person";
  EXPECT_TRUE(a.at("ChatIcon")->activeSelf()) << "a room's table has its chat";

  // Bob's window goes; Ann presses Find players and nobody comes: the
  // computer players of the fall-back game are not Bob.
  members.pop_back();
  ASSERT_TRUE(stepUntil([&] { return a.gs().mIsEndGame; }, 5));
  EXPECT_EQ(a.text("PlayerLeftDlg/dlg/title"), "Bob left the game") << "the dialog names who left";
  EXPECT_EQ(a.text("PlayerLeftDlg/dlg/message"), "Oops! Opponent has left the game!");
  a.gs().onFindNewPlayer();
  // Finding new players replaces the table, so its presence is tested before gs() is used. The
  // long limit covers the search that has to give up before computers step in.
  ASSERT_TRUE(stepUntil([&] { return a.d.find("Table") && a.gs().mIsFakeAIGameStarted; }, 40));
  step(0.2);
  expectComputerTable(a, 2, 2, {"Bob"});

  // And a local game of four after it.
  a.mm().disconnect();
  // Set by hand and not through open(), which would switch to online play and install the hub
  // again.
  Constants::of(a.d).PLAY_LOCAL = true;
  Constants::of(a.d).NUM_OF_PLAYERS = 4;
  a.d.screens().load("GameScene");
  a.d.step(kFrame);
  a.d.step(kFrame);
  expectComputerTable(a, 4, 2, {"Bob"});
  EXPECT_EQ(a.text("profile0/name"), "Ann");
}

TEST_F(TableMembers, PlayAgainAfterARandomMatchSeeksANewRoomOfTheSameSizeAtOnce) {
  Member& a = add("Ann", 3);
  Member& b = add("Bob", 11);
  startRandom(2);
  // Which of the two is master is not assumed. The game is ended on the master, and the other
  // table must learn of it by message.
  Member& master = a.mm().isMasterClient() ? a : b;
  master.gs().onGameOver();
  ASSERT_TRUE(stepUntil([&] { return a.gs().mIsGameOver && b.gs().mIsGameOver; }, 5));
  step(0.5);
  for (Member* m : {&a, &b}) {
    auto* again = m->at("ResultScreen/PlayAgain");
    ASSERT_TRUE(again && again->activeSelf());
    EXPECT_EQ(m->text("ResultScreen/PlayAgain/Label"), "Play again");
    EXPECT_TRUE(m->at("ResultScreen/Continue")->activeSelf()) << "Continue still goes to the title";
    EXPECT_GT(m->at("ResultScreen/Continue")->localPosition().x, again->localPosition().x) << "side by side";
  }
  // Kept only to be compared with the later table; the object itself is gone after the reload and
  // must not be read.
  const engine::GameObject* oldTable = a.d.find("Table");
  a.at("ResultScreen/PlayAgain")->getComponent<engine::Button>()->onClick.raise();
  step(0.2);
  ASSERT_NE(a.d.find("Table"), oldTable) << "a fresh table";
  EXPECT_EQ(a.d.screens().current(), "GameScene_2P");
  EXPECT_FALSE(Constants::of(a.d).PLAY_LOCAL);
  ASSERT_TRUE(stepUntil([&] { return a.mm().room().inRoom(); }, 2)) << "seeking at once";
  // The new search asks for the size of the finished match, without the player choosing it again.
  EXPECT_EQ(a.mm().MIN_PLAYERS, 2);
  b.at("ResultScreen/PlayAgain")->getComponent<engine::Button>()->onClick.raise();
  // Bob's screen has just been told to reload, so his table is looked for before mm() reads it.
  ASSERT_TRUE(stepUntil([&] { return b.d.find("Table") && a.mm().mGameStarted && b.mm().mGameStarted; }, 5))
      << "the two meet again";
  EXPECT_EQ(a.mm().room().roomName(), b.mm().room().roomName());
}

TEST(ComputerAvatars, NeverThePlayersOwnNorOneTwice) {
  for (int own = 1; own <= 12; ++own) {
    // A new device for each avatar, so no earlier choice of pictures carries over. The table is
    // local and needs no hub.
    Member m(0, "Ann", own, "", "http://127.0.0.1:1");
    Constants::of(m.d).PLAY_LOCAL = true;
    Constants::of(m.d).NUM_OF_PLAYERS = 4;
    m.d.screens().load("GameScene");
    m.d.step(kFrame);
    m.d.step(kFrame);
    SCOPED_TRACE(own);
    expectComputerTable(m, 4, own, {});
    // Kate, Shirley and William wear the pictures drawn for them; one the
    // player wears gives way to another of the same look.
    std::array<int, 3> want{2, 3, 4};
    // At most one entry changes in a pass. Avatar 3 gives 2, 10, 4, while avatar 10 leaves 2, 3,
    // 4, because 10 comes into play only when the player has taken 3.
    if (own == 2) want[0] = 8;
    if (own == 3) want[1] = 10;
    if (own == 4) want[2] = 9;
    for (int s = 1; s <= 3; ++s)
      EXPECT_EQ(m.sprite("profile" + std::to_string(s) + "/profilePic/Image/Image"),
                "avatars/" + std::to_string(want[static_cast<size_t>(s - 1)]))
          << m.text("profile" + std::to_string(s) + "/name");
  }
}

TEST_F(TableMembers, ARematchInAPrivateRoomSendsNoProfileAndKeepsNamesAndPictures) {
  Member& a = add("Ann", 3);
  Member& b = add("Bob", 11);
  open(a, 2, true);
  // The code exists only once the host is in its room, and Bob cannot join without it.
  ASSERT_TRUE(stepUntil([&] { return !a.mm().mRoomCode.empty(); }, 2));
  open(b, 2, true, a.mm().mRoomCode);
  // An index of -1 means nobody is on the move, so this waits until the deal is over and the first
  // turn has begun on both tables.
  ASSERT_TRUE(stepUntil([&] { return a.gs().mCurPlayerIndex != -1 && b.gs().mCurPlayerIndex != -1; }, 10));
  ASSERT_EQ(a.seatName(b.number()), "Bob");
  ASSERT_EQ(b.seatName(a.number()), "Ann");
  // Counts taken before the rematch. Each profile that arrives logs this text once, so any growth
  // later would mean a profile was sent again.
  const size_t aProfiles = a.d.log().count("localPicID"), bProfiles = b.d.log().count("localPicID");
  ASSERT_EQ(aProfiles, 1u);
  // The game ends on the master; both players choose to play again.
  Member& master = a.mm().isMasterClient() ? a : b;
  master.gs().onGameOver();
  ASSERT_TRUE(stepUntil([&] { return a.gs().mIsGameOver && b.gs().mIsGameOver; }, 5));
  EXPECT_FALSE(a.at("ResultScreen/PlayAgain")->activeSelf()) << "a private room has its own rematch";
  a.gs().onContinueGame();
  b.gs().onContinueGame();
  // The log already holds the line once from the first game, so a count of two marks the seating
  // of the rematch on each member.
  ASSERT_TRUE(stepUntil([&] { return a.d.log().count("updateJoinedPlayers: 2") == 2 && b.d.log().count("updateJoinedPlayers: 2") == 2; }, 10));
  step(1);
  EXPECT_TRUE(a.d.log().contains("mIsResetForNewGame True")) << "seated by the rematch";
  EXPECT_EQ(a.d.log().count("localPicID"), aProfiles) << "no profile message in the rematch";
  EXPECT_EQ(b.d.log().count("localPicID"), bProfiles);
  for (Member* m : {&a, &b}) {
    Member& other = m == &a ? b : a;
    const std::string name = m == &a ? "Bob" : "Ann";
    // With no new profile message, the names and pictures can only be those kept from the first
    // game. Checking the player as well as the label catches a reset that clears just one of them.
    EXPECT_EQ(m->seatName(other.number()), name);
    EXPECT_EQ(m->gs().playerById(other.number())->mName, name);
    EXPECT_EQ(m->gs().playerById(other.number())->mProfileTexture, m == &a ? "avatars/11" : "avatars/3");
    EXPECT_EQ(m->gs().playerById(m->number())->mName, m == &a ? "Ann" : "Bob");
    EXPECT_TRUE(m->at("ChatIcon")->activeSelf()) << "the rematch shows the chat button again";
  }
}

// Continue on one member starts the rematch, but the other keeps its
// result, told who asked, until its player presses Continue or the
// countdown shown there ends; the deal waits for both.
struct RematchConsent : TableMembers, ::testing::WithParamInterface<bool> {};

// Runs the same path twice up to the moment Bob has 6 s showing, then parts: he either presses
// Continue or lets the time run out. Everything after that must come out the same both ways.
TEST_P(RematchConsent, TheOtherResultStaysUntilContinueOrTheCountdownEnds) {
  const bool bobPresses = GetParam();
  Member& a = add("Ann", 3);
  Member& b = add("Bob", 11);
  open(a, 2, true);
  ASSERT_TRUE(stepUntil([&] { return !a.mm().mRoomCode.empty(); }, 2));
  open(b, 2, true, a.mm().mRoomCode);
  ASSERT_TRUE(stepUntil([&] { return a.gs().mCurPlayerIndex != -1 && b.gs().mCurPlayerIndex != -1; }, 10));
  Member& master = a.mm().isMasterClient() ? a : b;
  master.gs().onGameOver();
  ASSERT_TRUE(stepUntil([&] { return a.gs().mIsGameOver && b.gs().mIsGameOver; }, 5));
  a.gs().onContinueGame();
  ASSERT_TRUE(stepUntil([&] { return b.at("ResultScreen/RematchNotice")->activeSelf(); }, 2));
  EXPECT_EQ(b.text("ResultScreen/RematchNotice"), "Ann asked for a new game: it starts in 10 s");
  EXPECT_FALSE(a.at("ResultScreen")->activeSelf()) << "Ann asked: her table clears";
  EXPECT_TRUE(a.at("Notification")->activeSelf());
  EXPECT_EQ(a.text("Notification/text"), "Waiting for the other players...");
  // The notice rounds up to whole seconds: 10 less 4.5 leaves 5.5, shown as 6. Stopping at a half
  // second keeps the text clear of a change that a frame either way could bring.
  step(4.5);
  EXPECT_TRUE(b.at("ResultScreen")->activeSelf()) << "Bob is still looking";
  EXPECT_EQ(b.text("ResultScreen/RematchNotice"), "Ann asked for a new game: it starts in 6 s");
  EXPECT_EQ(a.gs().mCurPlayerIndex, -1) << "no deal while Bob looks";
  EXPECT_FALSE(b.gs().mIsResetForNewGame);
  if (bobPresses) {
    b.gs().onContinueGame();
  } else {
    // Now 9.5 s have passed and half a second is left, which still reads as 1. The next wait of
    // one second is enough for the countdown to end.
    step(5.0);
    EXPECT_TRUE(b.at("ResultScreen")->activeSelf()) << "the countdown has not ended";
    EXPECT_EQ(b.text("ResultScreen/RematchNotice"), "Ann asked for a new game: it starts in 1 s");
  }
  // Accepts either sign of the cleared table, since the reset flag may already have been used up
  // by the new game when the frame is examined.
  ASSERT_TRUE(stepUntil([&] { return b.gs().mIsResetForNewGame || !b.gs().mIsGameOver; }, 1)) << "Bob's table clears";
  ASSERT_TRUE(stepUntil([&] { return a.gs().mCurPlayerIndex != -1 && b.gs().mCurPlayerIndex != -1; }, 8));
  for (Member* m : {&a, &b}) {
    EXPECT_FALSE(m->at("ResultScreen")->activeSelf());
    EXPECT_FALSE(m->at("ResultScreen/RematchNotice")->activeSelf());
    EXPECT_FALSE(m->at("Notification")->activeSelf());
  }
  // Bob's consent must not count as a second request, or the master would start the rematch twice.
  EXPECT_EQ(master.d.log().count("onPlayAgainReqToMaster"), 1u) << "one request, one rematch";
}

// False is the run where the countdown ends, true the one where Bob presses Continue.
INSTANTIATE_TEST_SUITE_P(ByPressOrCountdown, RematchConsent, ::testing::Bool());

TEST_F(TableMembers, WhatAnotherMemberSendsIsCutShownAsTextAndItsPictureAddressChecked) {
  testing::LocalServer srv;
  // Atomic because the handler runs on the server's thread while the test reads the count on its
  // own.
  std::atomic<int> served = 0;
  srv.server().Get(R"(/(\d+)/picture)", [&served](const httplib::Request&, httplib::Response& res) {
    ++served;
    res.set_content(testing::tinyBmp(), "image/bmp");
  });
  Member& a = add("Ann", 3, "", srv.url());
  Member& b = add("Bob", 11, "", srv.url());
  startRandom(2);
  step(0.5);
  const int bn = b.number();
  // A name with markup, longer than a name may be.
  b.mm().sendToOthersBuffered("onProfileInfoUpdate", {bn, 4, std::string("<b>Eve</b><#ff0000>xxxxxxxxxx"), ""});
  step(0.5);
  EXPECT_EQ(a.seatName(bn), "<b>Eve</b><#ff00") << "16 characters, tags and all";
  // In plain mode a tag is drawn as its characters, so cutting through the middle of one does no
  // harm.
  EXPECT_EQ(a.at("profile1/name")->getComponent<engine::Text>()->mode, engine::TextMode::Plain);
  EXPECT_EQ(a.seatAvatar(bn), "avatars/4");

  // A member speaks for its own seat only.
  b.mm().sendToOthersBuffered("onProfileInfoUpdate", {a.number(), 2, std::string("Mallory"), ""});
  step(0.5);
  EXPECT_EQ(a.text("profile0/name"), "Ann");
  EXPECT_TRUE(a.d.log().contains("ignored onProfileInfoUpdate from " + std::to_string(bn)));

  // Only addresses of the form our members send are loaded.
  // (Every address here points at the local server, where only the
  // picture path answers.)
  const std::string base = srv.url();
  // Each refused address differs from the accepted one in a single respect, such as an extra
  // parameter, a letter in the id or another size. The one with a longer host begins with the
  // right base, so comparing only the start of the address would let it through. The accepted one
  // must stay last.
  struct Case {
    std::string url;
    bool refused;
  } cases[] = {
      {base + "/1234/picture?width=300&height=300&x=1", true},
      {base + "/12a4/picture?width=300&height=300", true},
      {base + "/../1234/picture?width=300&height=300", true},
      {base + "//picture?width=300&height=300", true},
      {base + "/1234/picture?width=999&height=999", true},
      {base + ".evil/1234/picture?width=300&height=300", true},
      {"file:///etc/passwd", true},
      {base + "/1234/picture?width=300&height=300", false},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.url);
    if (!k.refused) {
      // Reached only for the last case, when all the refused addresses have been sent, so a single
      // zero covers them together.
      EXPECT_EQ(served, 0) << "nothing was asked of the server for a refused address";
    }
    // Cleared for each case, so that a refusal logged for an earlier address cannot satisfy this
    // one.
    a.d.log().clear();
    // The avatar number -1 names no built-in picture, so the seat keeps avatar 4 unless the
    // address is accepted.
    b.mm().sendToOthersBuffered("onProfileInfoUpdate", {bn, -1, std::string("Bob"), k.url});
    step(0.3);
    EXPECT_EQ(a.d.log().contains("is not a profile picture address"), k.refused);
    EXPECT_EQ(a.seatName(bn), "Bob");
    if (k.refused) {
      EXPECT_EQ(a.seatAvatar(bn), "avatars/4") << "the built-in avatar stays";
      EXPECT_FALSE(a.seatFb(bn)->activeSelf());
    }
  }
  ASSERT_TRUE(stepUntil([&] { return a.seatFb(bn)->activeSelf(); }, 10, true)) << "the good one loads";
  EXPECT_EQ(served, 1);
  // An avatar number outside the built-in ones leaves the one shown.
  b.mm().sendToOthersBuffered("onProfileInfoUpdate", {bn, 99, std::string("Bob"), ""});
  step(0.3);
  EXPECT_EQ(a.seatAvatar(bn), "avatars/4");

  // A chat line with markup and a name too long, as a hostile member could
  // send them.
  const std::string longLine(250, 'z');
  // The closing noparse tag is the dangerous part: put into the log as it stands, it would end the
  // section that keeps the line literal, and what follows would be read as markup.
  b.mm().onBroadcastMyChat("<b>Mallory-the-long-name</b>", "<#ff0000>red</color></noparse>" + longLine);
  step(0.3);
  const std::string log = a.chat().mChatArea->text;
  auto runs = engine::parseRichText(log, engine::Color::white(), engine::TextAlign::Left, false);
  // One run for the bold name and one for the rest. A tag from the message that took effect would
  // split the text further or change its colour.
  ASSERT_EQ(runs.size(), 2u) << log;
  EXPECT_EQ(runs[0].text, "<b>Mallory-the-l") << "the name as typed, cut to 16";
  EXPECT_TRUE(runs[0].bold);
  // The tags and the word between them take 30 characters, 9 + 3 + 8 + 10, which leaves 170 of the
  // 250 letters within the limit of 200.
  const std::string shown = ": <#ff0000>red</color></noparse>" + std::string(200 - 30, 'z');
  EXPECT_EQ(runs[1].text, shown) << "the line as typed, cut to 200 characters";
  EXPECT_EQ(runs[1].color, engine::Color::rgb8(0xf1, 0xff, 0x6f));
  EXPECT_EQ(runs[1].align, engine::TextAlign::Left);
}

TEST_F(TableMembers, OwnAndOthersLinesHaveTheirFormats) {
  Member& a = add("Ann", 3);
  Member& b = add("Bob", 11);
  startRandom(2);
  step(0.5);
  a.say("hi <b>all</b>");
  a.say("");  // nothing
  step(0.3);
  b.say("hello");
  step(0.3);
  // Own lines stand on the right without a name, others on the left with the name in bold. The
  // exact text includes the second closing align tag of an own line; the parse below confirms that
  // the next line still comes out on the left.
  EXPECT_EQ(a.chat().mChatArea->text,
            "\n<align=right><#85e6f2><noparse>hi <b>all</b></noparse></color></align></align>"
            "\n<align=left><#f1ff6f><b><noparse>Bob</noparse></b>: <noparse>hello</noparse></color></align>");
  auto runs = engine::parseRichText(a.chat().mChatArea->text, engine::Color::white(), engine::TextAlign::Left, false);
  // One run for Ann's line and two for Bob's, where the bold name ends and the colon and text
  // share one style and so join into a single run.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "hi <b>all</b>") << "the player's own markup shows as typed";
  EXPECT_EQ(runs[0].align, engine::TextAlign::Right);
  EXPECT_EQ(runs[0].color, engine::Color::rgb8(0x85, 0xe6, 0xf2));
  EXPECT_FALSE(runs[0].bold);
  EXPECT_EQ(runs[1].text, "Bob");
  EXPECT_TRUE(runs[1].bold);
  EXPECT_EQ(runs[1].color, engine::Color::rgb8(0xf1, 0xff, 0x6f));
  EXPECT_EQ(runs[2].text, ": hello");
  EXPECT_EQ(runs[2].align, engine::TextAlign::Left);
  EXPECT_EQ(runs[2].color, engine::Color::rgb8(0xf1, 0xff, 0x6f));
  EXPECT_EQ(b.chat().mChatArea->text,
            "\n<align=left><#f1ff6f><b><noparse>Ann</noparse></b>: <noparse>hi <b>all</b></noparse></color></align>"
            "\n<align=right><#85e6f2><noparse>hello</noparse></color></align></align>");
  // The log is as tall as its lines, line by line as they came.
  for (int i = 0; i < 30; ++i) b.say("line " + std::to_string(i) + std::string(static_cast<size_t>(i) * 7, 'x'));
  step(0.5);
  engine::Text& area = *a.chat().mChatArea;
  const float whole = engine::measureTextHeight(a.d, area, area.gameObject().size().x);
  EXPECT_GT(whole, a.at("Chat/ChatPanel/Log")->size().y) << "more than the view holds";
  EXPECT_NEAR(area.gameObject().size().y, whole, 0.01f);
  EXPECT_GT(a.chat().mScorllRect->scrollRange.y, 0.0f);
  // Zero is the bottom of the scroll range, so the newest line is visible without the player
  // scrolling.
  EXPECT_EQ(a.chat().mScorllRect->normalizedPosition.y, 0.0f) << "the end in view";
  EXPECT_EQ(a.chat().mChatInput->text(), "") << "the field is cleared";
  EXPECT_TRUE(a.chat().mChatInput->focused()) << "and ready for the next line";
}

// The count by the field says how much of a line is used; past the limit
// typing goes nowhere, and the count says why.
TEST_F(TableMembers, TheChatFieldCountsTowardsItsLimitAsThePlayerTypes) {
  Member& a = add("Ann", 3);
  // Bob does nothing here, but a two-seat room needs him before the game and its chat start.
  add("Bob", 11);
  startRandom(2);
  step(0.5);
  engine::TextInput& in = *a.chat().mChatInput;
  engine::Text& count = *a.chat().mChatCount;
  EXPECT_EQ(count.text, "") << "nothing typed, nothing shown";
  in.focus();
  // Five characters but six bytes in UTF-8, because the accented letter takes two; a count of
  // bytes would show 6.
  in.type("héllo");
  EXPECT_EQ(count.text, "5/200") << "characters, not bytes";
  const engine::Color usual = count.color;
  // Brings the 5 characters to exactly 200, so the next typing has no room left at all.
  in.type(std::string(195, 'x'));
  EXPECT_EQ(count.text, "200/200");
  EXPECT_NE(count.color, usual) << "the full line stands out";
  in.type("more");
  EXPECT_EQ(engine::utf8Length(in.text()), 200u);
  EXPECT_EQ(count.text, "200/200");
  in.backspace();
  EXPECT_EQ(count.text, "199/200");
  EXPECT_EQ(count.color, usual);
  a.chat().onChatSubmit();
  EXPECT_EQ(count.text, "") << "sent: the field and its count are clear";
}

TEST_F(TableMembers, ThreeLinesWhileClosedShowThreeOpeningClearsAndTheNextShowsOne) {
  Member& a = add("Ann", 3);
  Member& b = add("Bob", 11);
  startRandom(2);
  step(0.5);
  auto* rec = engine::audio(a.d).recording();
  ASSERT_NE(rec, nullptr);
  // Drops the sounds of the deal, so that the count further down holds only those made by chat
  // lines.
  rec->clear();
  engine::GameObject* ticker = a.chat().mTicker.get();
  EXPECT_FALSE(ticker->activeSelf());
  for (const char* s : {"one", "two", "three"}) b.say(s);
  step(0.3);
  EXPECT_TRUE(ticker->activeSelf());
  EXPECT_EQ(a.text("ChatIcon/ticker/count"), "3");
  EXPECT_EQ(a.chat().mUnReadMsg, 3);
  EXPECT_EQ(rec->starts().size(), 3u) << "a sound for each line";
  EXPECT_TRUE(a.d.tweens().isTweening(*ticker)) << "the badge punches";

  // The tap clears the count and swaps the icon at once, while isOpen changes only when the panel
  // has finished sliding. The 0.35 s that follows covers the slide.
  a.gs().onChatButtonTap();
  EXPECT_FALSE(ticker->activeSelf());
  EXPECT_EQ(a.chat().mUnReadMsg, 0);
  EXPECT_TRUE(a.at("ChatIcon/opened")->activeSelf());
  EXPECT_FALSE(a.at("ChatIcon/closed")->activeSelf());
  EXPECT_FALSE(a.chat().isOpen) << "only when the move ends";
  EXPECT_TRUE(a.chat().mChatInput->focused()) << "ready to type";
  step(0.35);
  EXPECT_TRUE(a.chat().isOpen);
  EXPECT_NEAR(a.chat().mChatRoot->worldPosition().x, a.chat().mChatInTarget->worldPosition().x, 0.01);
  // Cleared again so that the earlier three sounds do not hide the point: a line that arrives in
  // the open panel makes none.
  rec->clear();
  b.say("while open");
  step(0.3);
  EXPECT_FALSE(ticker->activeSelf()) << "no badge while open";
  EXPECT_TRUE(rec->starts().empty());

  a.gs().onChatButtonTap();
  step(0.35);
  EXPECT_FALSE(a.chat().isOpen);
  EXPECT_NEAR(a.chat().mChatRoot->worldPosition().x, a.chat().mChatInitX, 0.01);
  EXPECT_TRUE(a.at("ChatIcon/closed")->activeSelf());
  EXPECT_FALSE(a.chat().mChatInput->focused());
  b.say("four");
  step(0.3);
  EXPECT_EQ(a.text("ChatIcon/ticker/count"), "1");
  EXPECT_TRUE(ticker->activeSelf());
}

TEST_F(TableMembers, TheBadgeStopsCountingWithTheLogAndFitsThreeCharactersAtMost) {
  Member& a = add("Ann", 3);
  Member& b = add("Bob", 11);
  startRandom(2);
  step(0.5);
  auto* count = a.at("ChatIcon/ticker/count")->getComponent<engine::Text>();
  const float size = count->fontSize;
  struct Case {
    int lines;  // received in all, the panel closed
    const char* shown;
    int counted;
  };
  int got = 0;
  // The line totals run on from case to case, with got carrying the number sent so far. The label
  // stops at 99+ from 100 lines on, while the counter behind it goes on to 200 and stays there.
  for (const Case& c : {Case{1, "1", 1}, Case{99, "99", 99}, Case{100, "99+", 100}, Case{250, "99+", 200},
                        Case{1000, "99+", 200}}) {
    // Hands the lines straight to the receiving side, which spares a thousand trips through the
    // hub and the frames to deliver them.
    for (; got < c.lines; ++got) a.chat().onOthersChat(othersChatText("Bob", "line"));
    EXPECT_EQ(count->text, c.shown) << c.lines;
    EXPECT_EQ(a.chat().mUnReadMsg, c.counted) << c.lines;
    EXPECT_EQ(count->fontSize < size, std::string(c.shown).size() > 2) << c.lines << ": three characters drawn smaller";
  }
  // Opening is what resets the count. After the close, the wait lets the panel settle, so the next
  // line finds it closed and is counted from zero.
  a.chat().open();
  a.chat().close();
  step(0.35);
  b.say("again");
  step(0.3);
  EXPECT_EQ(count->text, "1");
  EXPECT_EQ(count->fontSize, size) << "back to the badge's own size";
}

TEST_F(TableMembers, ALineTypedInTheFallBackLocalGameStaysLocal) {
  Member& a = add("Ann", 3);
  open(a, 2);
  // Nobody else is on the hub, so the search runs out and a game against computers begins in its
  // place.
  ASSERT_TRUE(stepUntil([&] { return a.gs().mIsFakeAIGameStarted; }, 30));
  EXPECT_FALSE(a.at("ChatIcon")->activeSelf()) << "a table with no room shows no chat button";
  a.gs().onChatButtonTap();
  step(0.35);
  ASSERT_TRUE(a.chat().isOpen);
  // A member that comes to the hub now hears nothing of it.
  Member& b = add("Bob", 4);
  // Bob looks for a room of the same size, which is just where he would meet Ann if she had kept
  // hers after falling back.
  open(b, 2);
  step(0.3);
  a.say("anyone?");
  step(0.5);
  EXPECT_NE(a.chat().mChatArea->text.find("anyone?"), std::string::npos);
  EXPECT_FALSE(a.mm().room().inRoom());
  EXPECT_EQ(b.chat().mChatArea->text, "");
  EXPECT_EQ(b.chat().mUnReadMsg, 0);
}

TEST_F(TableMembers, TheChatButtonWaitsForTheGame) {
  Member& a = add("Ann", 3);
  open(a, 2);
  step(0.5);
  ASSERT_FALSE(a.mm().mGameStarted);
  // Calls the handler directly, so it is the handler that has to refuse, whether or not the button
  // can be seen.
  a.gs().onChatButtonTap();
  step(0.35);
  EXPECT_FALSE(a.chat().isOpen) << "nothing before the game starts";
}

TEST_F(TableMembers, TheShareDialogCopiesTheInvitationAndItsCloseControlSaysWhoIsAwaited) {
  for (int seats : {2, 4}) {
    SCOPED_TRACE(seats);
    // Destroys the previous pass's host, so each pass starts with an empty list and a room of its
    // own.
    members.clear();
    Member& host = add("Ann", 3);
    host.d.settings().set(config::kServer, "wss://rooms.test");
    host.d.settings().set(config::kAppName, "ZEPO Deluxe");
    open(host, seats, true);
    ASSERT_TRUE(stepUntil([&] { return !host.mm().mRoomCode.empty(); }, 2));
    step(0.4);
    const std::string code = host.mm().mRoomCode;
    ASSERT_TRUE(host.at("ShareRoomCodeDlg")->activeSelf());
    EXPECT_FALSE(host.at("Notification")->activeSelf()) << "no \"Creating private room...\" behind the code";
    EXPECT_EQ(host.text("ShareRoomCodeDlg/dlg/code"), "Room Code: " + code);
    host.at("ShareRoomCodeDlg/dlg/share")->getComponent<engine::Button>()->onClick.raise();
    // The link comes from the server setting: wss becomes https and the host is kept. The app name
    // appears twice in the text, and both places must follow the setting.
    EXPECT_EQ(engine::clipboard(host.d).text(),
              "I want to play ZEPO Deluxe with you!\n\nPlay in your browser: https://rooms.test/\n\n"
              "In ZEPO Deluxe, tap on \"Play With Friends\", select \"Join Room\" and enter the Room Code \"" +
                  code + "\"\n\n\nEnjoy!");
    EXPECT_EQ(host.text("ShareRoomCodeDlg/dlg/copied"), "Invitation copied to the clipboard");
    EXPECT_TRUE(host.at("ShareRoomCodeDlg/dlg/copied")->activeSelf());
    const RoomInvitation inv = privateRoomInvitation(host.d, code);
    EXPECT_EQ(inv.subject, "Invitation to play ZEPO Deluxe");
    EXPECT_EQ(inv.chooserTitle, "Share Room Code");

    host.at("ShareRoomCodeDlg/dlg/close")->getComponent<engine::Button>()->onClick.raise();
    step(0.4);
    EXPECT_FALSE(host.at("ShareRoomCodeDlg")->activeSelf());
    EXPECT_EQ(host.text("Notification/text"), seats == 2 ? "Waiting for other player..." : "Waiting for other players...");
  }
}

// What a friend can open: the page set for it, else the room server's own
// page when the server is one a friend can reach.
TEST(Invitation, LinksThePageAFriendCanOpenAndSaysHowToJoinWithTheCode) {
  // An unset invite address and an empty one are different: unset falls back to the server's
  // address, while empty means no link at all, even for a server that friends can reach.
  struct Case {
    const char* server;
    const char* inviteUrl;  // nullptr: unset
    const char* link;
  };
  // Loopback servers give no link, because the address would lead a friend to their own machine.
  // Otherwise ws or no scheme becomes http and wss becomes https, the port and the brackets of an
  // IPv6 host are kept, and the path is replaced by a single slash. A set invite address is used
  // unchanged.
  const Case cases[] = {
      {"127.0.0.1:7420", nullptr, ""},
      {"ws://localhost:7420", nullptr, ""},
      {"192.168.1.20:7420", nullptr, "http://192.168.1.20:7420/"},
      {"wss://rooms.example.org", nullptr, "https://rooms.example.org/"},
      {"wss://rooms.example.org:8443/zepo", nullptr, "https://rooms.example.org:8443/"},
      {"ws://[fe80::1]:9000/x", nullptr, "http://[fe80::1]:9000/"},
      {"127.0.0.1:7420", "https://games.example.org/zepo", "https://games.example.org/zepo"},
      {"wss://rooms.example.org", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    engine::Device d;
    d.settings().set(config::kServer, c.server);
    // Leaves the setting untouched for nullptr, so that the unset case is really tested and not
    // turned into an empty value.
    if (c.inviteUrl) d.settings().set(config::kInviteUrl, c.inviteUrl);
    EXPECT_EQ(invitationLink(d.settings()), c.link);
    // The code is text, not a number: its leading zero has to survive into the message.
    const std::string text = privateRoomInvitation(d, "07393").text;
    EXPECT_EQ(text.find("Install"), std::string::npos) << text;
    // Position 31 is the length of what comes before: 15 characters up to the app name, 4 for the
    // name used when none is set, 10 to the end of the sentence and 2 line breaks. With no link,
    // the whole sentence is left out.
    EXPECT_EQ(text.find("Play in your browser"), std::string(c.link).empty() ? std::string::npos : 31u) << text;
    EXPECT_NE(text.find("select \"Join Room\" and enter the Room Code \"07393\""), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace zepo
