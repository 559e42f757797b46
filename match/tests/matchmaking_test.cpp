// Matchmaking on the in-process hub, several devices in one process, on
// simulated time: rooms found, filled, dissolved and given up on time.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/online/MultiplayerManager.h"
#include "online/HubRoomService.h"
#include "online/RoomNames.h"
#include "services/Timer.h"

namespace zepo {
namespace {

// Drives whole devices frame by frame against one shared room hub and compares what each table
// shows with what the hub holds. A test calls seek() to set a device's choices and load its table,
// then step() or stepUntil() to advance the fixture's devices together, and reads rooms, flags,
// dialogs and logs. Time passes through stepped frames, so tests put a device in the background by
// pausing it and stepping just the others. A request takes kLatency to reach the hub and its
// answer as long again, which is why many bounds contain 2 * kLatency, or 0.2 s.
constexpr double kLatency = 0.1;
constexpr double kFrame = 1.0 / 60;

enum class Mode { Random, CreatePrivate, JoinPrivate };

// One simulated device with shortcuts to its table. The seed and the name both come from the
// index, so seeker 0 has seed 10 and seeker 1 has seed 11.
struct Seeker {
  engine::Device d;
  explicit Seeker(int i) : d({.seed = static_cast<uint64_t>(10 + i), .name = "seeker" + std::to_string(i)}) {}
  // Looked up afresh on each call, because loading a scene again replaces the table and its
  // components. There must be a table: gs(), mm() and room() do not test for null, while
  // localGame() and active() answer false without one.
  GameScene& gs() { return *d.find("Table")->getComponent<GameScene>(); }
  MultiplayerManager& mm() { return *d.find("Table")->getComponent<MultiplayerManager>(); }
  RoomService& room() { return mm().room(); }
  bool localGame() { return d.find("Table") && gs().mIsFakeAIGameStarted; }
  bool active(const char* path) {
    auto* o = d.find("Table") ? d.find("Table")->find(path) : nullptr;
    return o && o->activeSelf();
  }
};

// The Seeker references handed out by seek() stay valid as more devices join, since the vector
// holds pointers and not the devices themselves. The hub is declared first, so the fixture's own
// share of it is released after the devices are destroyed.
struct Matchmaking : ::testing::Test {
  std::shared_ptr<RoomHub> hub = std::make_shared<RoomHub>(kLatency);
  std::vector<std::unique_ptr<Seeker>> seekers;

  // A device whose title screen chose `mode` with `seats`, its table loaded
  // and started in the next frame.
  Seeker& seek(int seats, Mode mode = Mode::Random, const std::string& code = "") {
    seekers.push_back(std::make_unique<Seeker>(static_cast<int>(seekers.size())));
    Seeker& s = *seekers.back();
    registerTableScreens(s.d.screens());
    s.d.screens().registerScreen("TitleScene", [](engine::Device& d, engine::GameObject& root) {
      d.create("title", &root);
    });
    hub->installOn(s.d);
    auto& c = Constants::of(s.d);
    // The choices are written before the table is loaded, so they are in place when it is built.
    // Both private flags stay false for a random seeker, and a code passed with another mode than
    // JoinPrivate is ignored.
    c.NUM_OF_PLAYERS = seats;
    c.PLAY_LOCAL = false;
    c.PLAY_WITH_FRIENDS = mode != Mode::Random;
    c.CREATE_PVT_ROOM = mode == Mode::CreatePrivate;
    c.JOIN_PVT_ROOM = mode == Mode::JoinPrivate;
    if (mode == Mode::JoinPrivate) c.PRIVATE_ROOM_CODE = code;
    s.d.screens().load(seats == 2 ? "GameScene_2P" : "GameScene");
    // Steps the new device alone, so the other clocks do not move. The caller gets a built table
    // whose own first frame is still to come, which leaves room to replace its hooks or flags.
    s.d.step(kFrame);  // the table is built at the end of this frame
    return s;
  }
  // Three four-seat seekers a second apart, in one room that waits for a fourth.
  std::tuple<Seeker&, Seeker&, Seeker&> threeWaitingForFour() {
    Seeker& a = seek(4);
    step(1);
    Seeker& b = seek(4);
    step(1);
    Seeker& c = seek(4);
    // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
    // value. Callers that depend on the room check it again with their own ASSERT.
    EXPECT_TRUE(stepUntil([&] { return c.room().inRoom(); }, 2));
    return {a, b, c};
  }
  // Two two-seat seekers a second apart, their game begun on both.
  std::pair<Seeker&, Seeker&> startedPair() {
    Seeker& a = seek(2);
    step(1);
    Seeker& b = seek(2);
    EXPECT_TRUE(stepUntil([&] { return a.mm().mGameStarted && b.mm().mGameStarted; }, 2));
    return {a, b};
  }
  // Reads the first device's clock, so it measures a span correctly while that device is being
  // stepped. Tests that leave a device unstepped read that device's own time instead.
  double now() const { return seekers.empty() ? 0 : seekers.front()->d.time(); }
  // Every device steps the same frames.
  void step(double seconds) {
    // Adding a half rounds to the nearest frame, so a quotient such as 59.9999 gives 60 frames and
    // not 59. A span shorter than half a frame steps nothing.
    const long long n = static_cast<long long>(seconds / kFrame + 0.5);
    for (long long i = 0; i < n; ++i)
      for (auto& s : seekers) s->d.step(kFrame);
  }
  // Tests the condition before each frame and once more after the last, so a condition that
  // already holds costs no time. It stops at the first frame on which the condition is true, which
  // lets now() date the event to a frame. A limit of 2 s means at most 120 frames.
  bool stepUntil(const std::function<bool()>& done, double maxSeconds) {
    const long long n = static_cast<long long>(maxSeconds / kFrame + 0.5);
    for (long long i = 0; i < n; ++i) {
      if (done()) return true;
      for (auto& s : seekers) s->d.step(kFrame);
    }
    return done();
  }
};

TEST_F(Matchmaking, AnEmptyRandomRoomIsDissolvedNineteenSecondsAfterItWasMade) {
  Seeker& a = seek(2);
  ASSERT_TRUE(stepUntil([&] { return a.room().inRoom(); }, 2));
  const double made = now();
  const std::string name = a.room().roomName();
  EXPECT_EQ(name.rfind("KVRoom", 0), 0u) << name;
  EXPECT_TRUE(a.room().isMasterClient());
  // Stops three frames short of 19 s, where the room must still be open and no local game begun.
  // The next wait then catches the fall-back at about 19.2 s.
  step(19 - 0.05);
  EXPECT_FALSE(a.localGame());
  // Fatal, because the next line reads through the result, which is empty once the hub has no such
  // room.
  ASSERT_TRUE(hub->rooms().room("v2.3", name));
  EXPECT_TRUE(hub->rooms().room("v2.3", name)->open);
  ASSERT_TRUE(stepUntil([&] { return a.localGame(); }, 1));
  // The flags and the leave go out at 19 s; the leave comes back one hop later.
  EXPECT_NEAR(now() - made, 19 + 2 * kLatency, 2 * kFrame);
  EXPECT_TRUE(Constants::of(a.d).PLAY_LOCAL);
  EXPECT_FALSE(a.room().isConnected());
  EXPECT_FALSE(hub->rooms().room("v2.3", name));
  EXPECT_EQ(a.mm().numOfFakePlayers, 2);
  EXPECT_FALSE(a.active("Notification"));
  EXPECT_TRUE(a.active("profile1")) << "the local game shows its seats";
  // Leaves the local game time to give seat 0 its seven cards, which shows that a game is really
  // running and not just flagged as started.
  step(4);
  EXPECT_EQ(a.gs().playerAtSeat(0)->mMember->number, 1);
  EXPECT_EQ(a.d.find("Table")->find("hand0")->childCount(), 7u);
}

TEST_F(Matchmaking, TheLastSeatFilledStartsTheGameAtOnce) {
  Seeker& a = seek(3);
  step(3);
  Seeker& b = seek(3);
  step(2);
  Seeker& c = seek(3);
  ASSERT_TRUE(stepUntil([&] { return c.room().inRoom(); }, 2));
  const double joined = now();  // the hub took c in one hop before this
  ASSERT_TRUE(stepUntil([&] { return a.mm().mGameStarted; }, 1));
  // The tolerance of two frames, about 0.033 s, is shorter than a single latency of 0.1 s. The
  // master must therefore start on the join itself, with no further exchange through the hub.
  EXPECT_NEAR(now() - joined, 0, 2 * kFrame) << "the master hears of the join as c hears it is in";
  // The other two start when the master's message reaches them. The streamed lambda runs just on
  // failure and then prints all three logs.
  ASSERT_TRUE(stepUntil([&] { return b.mm().mGameStarted && c.mm().mGameStarted; }, 1)) << [&] {
    std::string all;
    for (Seeker* s : {&a, &b, &c})
      for (auto& l : s->d.log().lines()) all += s->d.name() + ": " + l + "\n";
    return all;
  }();
  for (Seeker* s : {&a, &b, &c}) {
    EXPECT_TRUE(s->d.log().contains("onWaitTimeOver: 3 members")) << s->d.name();
    EXPECT_FALSE(s->localGame()) << s->d.name();
    EXPECT_FALSE(Constants::of(s->d).PLAY_LOCAL);
    EXPECT_EQ(s->room().members().size(), 3u);
  }
  // Numbers follow the order of joining: a is 1, b is 2 and c is 3, and the master is the member
  // who made the room.
  EXPECT_EQ(c.room().localMember()->number, 3);
  EXPECT_EQ(b.room().masterMember()->number, 1);
  auto view = hub->rooms().room("v2.3", a.room().roomName());
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->open);
  EXPECT_FALSE(view->visible);
  // Started games no longer time out.
  step(60);
  // The minute stepped outlasts both the 19 s wait for a random room and the 50 s overall time-out
  // measured further down, so either one still running would have ended the connection.
  for (Seeker* s : {&a, &b, &c}) EXPECT_TRUE(s->room().isConnected()) << s->d.name();
}

TEST_F(Matchmaking, AMemberOfARoomThatNeverFillsIsToldToLeaveThenPlaysLocally) {
  Seeker& a = seek(4);
  ASSERT_TRUE(stepUntil([&] { return a.room().inRoom(); }, 2));
  const double made = now();
  const std::string name = a.room().roomName();
  step(5);
  Seeker& b = seek(4);
  ASSERT_TRUE(stepUntil([&] { return b.room().inRoom(); }, 2));
  EXPECT_EQ(b.room().roomName(), name);
  EXPECT_TRUE(b.room().localMember()->customProperties.count("isRealPlayer"));
  // Brings the clock to 19.15 s after the room was made, whatever the joins took. The master's
  // leave reaches the hub at about 19.1 s and answers arrive at about 19.2 s, so this looks
  // between the two.
  step(19 - (now() - made) + 1.5 * kLatency);
  // The master closed and hid the room and left; b is still in it, leaving.
  auto view = hub->rooms().room("v2.3", name);
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->open);
  EXPECT_FALSE(view->visible);
  // The remaining member keeps its number 2 after number 1 has gone; leaving does not renumber the
  // others.
  EXPECT_EQ(view->members, std::vector<int32_t>{2});
  ASSERT_TRUE(stepUntil([&] { return a.localGame() && b.localGame(); }, 1));
  EXPECT_TRUE(b.d.log().contains("left room"));
  EXPECT_TRUE(Constants::of(b.d).PLAY_LOCAL);
  EXPECT_FALSE(b.room().isConnected());
  // Gives b's own leave time to reach the hub, after which neither a room nor a client may remain
  // there.
  step(0.5);
  EXPECT_EQ(hub->rooms().roomCount(), 0u);
  EXPECT_EQ(hub->rooms().clientCount(), 0u);
}

TEST_F(Matchmaking, TwoSeatAndFourSeatSeekersNeverShareARoom) {
  Seeker& two = seek(2);
  step(1);
  Seeker& four = seek(4);
  step(1);
  Seeker& otherTwo = seek(2);
  // The four-seat seeker arrives between the two others, so a match that ignored the seat count
  // would have put it into the first room.
  ASSERT_TRUE(stepUntil([&] { return two.mm().mGameStarted; }, 3));
  EXPECT_EQ(otherTwo.room().roomName(), two.room().roomName());
  EXPECT_TRUE(four.room().inRoom());
  EXPECT_NE(four.room().roomName(), two.room().roomName());
  EXPECT_EQ(four.room().members().size(), 1u);
  EXPECT_TRUE(four.room().isMasterClient());
}

// Friends who press Play Online together: the first seeker's join makes
// its room in the same step, so the second, however close behind, finds it.
TEST_F(Matchmaking, TwoSeekersAtTheSameMomentMeet) {
  for (double apart : {0.0, 0.002, 0.02, 0.2}) {
    SCOPED_TRACE("apart " + std::to_string(apart));
    seekers.clear();
    hub = std::make_shared<RoomHub>(kLatency);
    Seeker& a = seek(2);
    if (apart > 0) a.d.step(apart);  // a's clock, and its join, that much ahead
    Seeker& b = seek(2);
    ASSERT_TRUE(stepUntil([&] { return a.mm().mGameStarted && b.mm().mGameStarted; }, 2));
    EXPECT_EQ(a.room().roomName(), b.room().roomName());
    EXPECT_TRUE(a.room().isMasterClient());
    EXPECT_FALSE(a.localGame());
    EXPECT_FALSE(b.localGame());
    EXPECT_EQ(hub->rooms().roomCount(), 1u);
  }
}

// A server from before join-or-create: the random join that finds nothing
// fails, and the room is made after it, as it always was; a second seeker
// a moment later finds it.
TEST_F(Matchmaking, OnAServerWithoutJoinOrCreateTheRoomIsMadeAfterTheFailedJoin) {
  hub->joinOrCreate = false;
  Seeker& a = seek(2);
  ASSERT_TRUE(stepUntil([&] { return a.room().inRoom(); }, 2));
  EXPECT_TRUE(a.d.log().contains("random join failed: no open room matches"));
  EXPECT_TRUE(a.room().isMasterClient());
  step(1);
  Seeker& b = seek(2);
  ASSERT_TRUE(stepUntil([&] { return a.mm().mGameStarted && b.mm().mGameStarted; }, 2));
  EXPECT_EQ(a.room().roomName(), b.room().roomName());
}

TEST_F(Matchmaking, APausedMemberKeepsItsSeatForTheTurnTimeLeftThenLosesIt) {
  auto [a, b] = startedPair();
  auto& bClient = dynamic_cast<HubRoomService&>(b.room());
  EXPECT_EQ(bClient.missedHeartbeatLimit(), 5);
  const room::ClientId id = bClient.clientId();
  // The game's card order holds a seat for 30 s.
  EXPECT_TRUE(stepUntil([&] { return hub->rooms().seatHoldSeconds(id) == 30; }, 1));
  // Only a's frames run while b is in the background.
  auto stepA = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) a.d.step(kFrame);
  };
  // A turn starts on b's table: the seat is held for the time left on it.
  b.gs().startTimer(1);
  const double left = b.gs().turnSecondsLeft();
  EXPECT_EQ(left, Timer::kTurnSeconds);
  b.d.setAppPaused(true);
  stepA(0.5);
  EXPECT_NEAR(hub->rooms().seatHoldSeconds(id), left, 1e-6);
  b.d.setAppPaused(false);
  step(0.5);
  EXPECT_EQ(hub->rooms().seatHoldSeconds(id), 60);

  step(1);
  const double leftNow = b.gs().turnSecondsLeft();
  EXPECT_FLOAT_EQ(static_cast<float>(leftNow), Timer::getTimer(b.d)) << "what the ring shows";
  b.d.setAppPaused(true);
  stepA(leftNow - 0.3);
  EXPECT_EQ(a.room().members().size(), 2u) << "held while the turn time lasts";
  const int active = a.mm().mNumOfActivePlayers;
  stepA(0.5 + 2 * kLatency);
  EXPECT_EQ(a.room().members().size(), 1u);
  EXPECT_EQ(a.mm().mNumOfActivePlayers, active - 1);
  EXPECT_TRUE(a.room().isMasterClient());
  b.d.setAppPaused(false);
  step(0.1);
  EXPECT_FALSE(b.room().isConnected());
  EXPECT_TRUE(b.active("ConnectionLostDlg"));
  EXPECT_TRUE(b.d.log().contains("connection lost: silent"));
}

// As a failed first connect does: no "Looking for players..." for the rest
// of the overall time-out.
TEST_F(Matchmaking, ALostConnectionBeforeTheStartFallsBackAtOnce) {
  Seeker& other = seek(4);  // keeps the hub's clock running
  Seeker& s = seek(2);
  const double started = s.d.time();  // s's own clock: it stands still while s is paused
  ASSERT_TRUE(stepUntil([&] { return s.room().inRoom(); }, 2));
  // The 3 s of silence that follow exceed this limit of 2 s, so the connection is lost during the
  // pause.
  s.room().setBackgroundTimeout(2);
  step(0.5);
  s.d.setAppPaused(true);
  for (int i = 0; i < static_cast<int>(3 / kFrame); ++i) other.d.step(kFrame);
  s.d.setAppPaused(false);
  step(0.1);
  EXPECT_TRUE(s.d.log().contains("connection lost: "));
  EXPECT_FALSE(s.room().isConnected());
  EXPECT_TRUE(s.localGame()) << "falls back on the frame the loss is heard";
  // Under 5 s on s's own clock rules out that the 19 s wait or the overall time-out caused the
  // fall-back.
  EXPECT_LT(s.d.time() - started, 5);
  // The overall time-out is off: no second fall-back later.
  step(50);
  EXPECT_EQ(s.d.log().count("Local player...."), 1);
}

TEST_F(Matchmaking, AMemberWhoseOwnTimeOutEndsFirstPlaysOneLocalGame) {
  Seeker& master = seek(4);
  ASSERT_TRUE(stepUntil([&] { return master.room().inRoom(); }, 2));
  Seeker& member = seek(4);
  const double started = member.d.time();
  ASSERT_TRUE(stepUntil([&] { return member.room().inRoom(); }, 2));
  // The master falls silent (its app in the background); its wait stands still.
  master.d.setAppPaused(true);
  auto stepMember = [&](double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) member.d.step(kFrame);
  };
  // Runs the member to 0.1 s before 50 s on its own clock, and the next call to 0.1 s after. The
  // margin of six frames covers the one frame seek() had already stepped.
  stepMember(50 - (member.d.time() - started) - 0.1);
  EXPECT_FALSE(member.localGame());
  stepMember(0.2);
  EXPECT_TRUE(member.localGame());
  EXPECT_FALSE(member.room().isConnected());
  stepMember(1);  // the room's goodbye comes after the fall-back
  EXPECT_TRUE(member.d.log().contains("left room"));
  // Two events could each start a local game here, the time-out and the later goodbye from the
  // room. The count proves that the second one starts nothing.
  EXPECT_EQ(member.d.log().count("Local player...."), 1u);
  EXPECT_EQ(member.mm().numOfFakePlayers, 4);
}

TEST_F(Matchmaking, AMemberLeavingAWaitingRoomBreaksItUp) {
  // Random: the master (here the one who took over) dissolves it, everyone plays locally.
  auto [a, b, c] = threeWaitingForFour();
  ASSERT_TRUE(c.room().inRoom());
  a.gs().leaveToTitle();
  // With a gone, b is the master of the waiting room, so this also shows that the role and its
  // duty to dissolve pass on.
  ASSERT_TRUE(stepUntil([&] { return b.localGame() && c.localGame(); }, 2));
  EXPECT_LT(now(), 10) << "long before any wait ends";
  EXPECT_TRUE(b.d.log().contains("member left: 1"));
  EXPECT_EQ(a.d.screens().current(), "TitleScene");

  // Private: the room is given up with the connection-lost dialog.
  Seeker& host = seek(3, Mode::CreatePrivate);
  ASSERT_TRUE(stepUntil([&] { return host.room().inRoom(); }, 2));
  // A private room's name is its code, so the guest joins with what the host's service reports.
  Seeker& guest = seek(3, Mode::JoinPrivate, host.room().roomName());
  ASSERT_TRUE(stepUntil([&] { return guest.room().inRoom(); }, 2));
  guest.gs().leaveToTitle();
  ASSERT_TRUE(stepUntil([&] { return host.active("ConnectionLostDlg"); }, 1));
  EXPECT_FALSE(host.localGame());
}

TEST_F(Matchmaking, OnlyTheMasterCanTellAMemberToLeaveOrStart) {
  auto [a, b, c] = threeWaitingForFour();
  ASSERT_TRUE(c.room().inRoom());
  // Member 3 is c. The second message goes to a and c, so the true master is tested as a receiver
  // too. About 3 s have passed by then, well before the 19 s wait could start or break up anything
  // by itself.
  b.room().send("onLeaveRoom", {}, room::Target::Member, 3);
  b.room().send("onWaitTimeOver", {}, room::Target::Others);
  step(0.5);
  EXPECT_TRUE(c.d.log().contains("ignored onLeaveRoom from 2: not the master"));
  EXPECT_TRUE(c.room().inRoom());
  EXPECT_FALSE(c.mm().mGameStarted);
  EXPECT_FALSE(a.mm().mGameStarted);
}

TEST_F(Matchmaking, ARandomRoomNameInUseIsRetriedWithAnother) {
  Seeker& four = seek(4);
  // Takes effect because the table's first frame has not run yet, so no name has been asked for.
  four.mm().mRandomRoomName = [](float) { return std::string("KVRoom0.016666668"); };
  ASSERT_TRUE(stepUntil([&] { return four.room().inRoom(); }, 2));
  Seeker& two = seek(2);
  int asked = 0;
  two.mm().mRandomRoomName = [&asked](float) {
    // The first request returns the name already in use and later ones add a suffix. Although the
    // seekers want different seat counts and would not share a room, names must be unique between
    // them, so the first creation fails.
    return std::string("KVRoom0.016666668") + (asked++ == 0 ? "" : "-b");
  };
  ASSERT_TRUE(stepUntil([&] { return two.room().inRoom(); }, 2));
  EXPECT_EQ(two.room().roomName(), "KVRoom0.016666668-b");
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(two.room().isMasterClient());
  EXPECT_TRUE(two.d.log().contains("create room failed: room name in use"));
}

TEST_F(Matchmaking, TestBuildsMeetOnlyEachOther) {
  Seeker& tester = seek(2);
  tester.mm().isTesting = true;  // before its first frame runs
  step(1);
  // Arrives before the second tester and wants the same number of seats, so just the version, v2.3
  // against v5.98, keeps it out of the tester's room.
  Seeker& player = seek(2);
  step(1);
  Seeker& otherTester = seek(2);
  otherTester.mm().isTesting = true;
  ASSERT_TRUE(stepUntil([&] { return tester.mm().mGameStarted; }, 2));
  EXPECT_EQ(otherTester.room().roomName(), tester.room().roomName());
  EXPECT_TRUE(hub->rooms().room("v5.98", tester.room().roomName()));
  EXPECT_FALSE(player.mm().mGameStarted);
  EXPECT_EQ(player.room().members().size(), 1u);
}

TEST(MatchmakingRefused, AServiceThatRefusesGivesALocalGameOrTheDialogAtOnce) {
  // A hub that serves another version refuses every table.
  auto hub = std::make_shared<RoomHub>(kLatency, room::Limits{.acceptedVersions = {"v9.9"}});
  // A random seeker falls back to a local game, while one playing with friends gets the dialog and
  // no local game. Each pass uses a fresh device, and 30 frames give the refusal half a second to
  // arrive.
  for (bool friends : {false, true}) {
    Seeker s(0);
    registerTableScreens(s.d.screens());
    hub->installOn(s.d);
    auto& c = Constants::of(s.d);
    c.NUM_OF_PLAYERS = 2;
    c.PLAY_LOCAL = false;
    c.PLAY_WITH_FRIENDS = friends;
    c.CREATE_PVT_ROOM = friends;
    s.d.screens().load("GameScene_2P");
    for (int i = 0; i < 30; ++i) s.d.step(kFrame);
    EXPECT_TRUE(s.d.log().contains("failed to connect: version mismatch")) << friends;
    EXPECT_EQ(s.localGame(), !friends);
    EXPECT_EQ(c.PLAY_LOCAL, !friends);
    EXPECT_EQ(s.active("ConnectionLostDlg"), friends);
  }
}

TEST_F(Matchmaking, FindPlayersLeavesTheRoomAndSeeksAgainOnAFreshTable) {
  auto [a, b] = startedPair();
  // Kept for comparing addresses and not for use: the reload replaces this scene object.
  GameScene* old = &b.gs();
  b.gs().showDialog(*b.gs().mPlayerLeftDlg, 0.3f);
  step(0.4);
  b.d.find("Table")->find("PlayerLeftDlg/dlg/control0")->getComponent<engine::Button>()->onClick.raise();
  step(0.4);
  ASSERT_TRUE(b.d.find("Table"));
  EXPECT_NE(&b.gs(), old);
  EXPECT_EQ(b.d.screens().current(), "GameScene_2P");
  // a hears of the departure; b is seeking again, and makes a new room.
  ASSERT_TRUE(stepUntil([&] { return b.room().inRoom(); }, 2));
  // a's room was closed when its game started, so the new search can't lead b back into it.
  EXPECT_NE(b.room().roomName(), a.room().roomName());
  EXPECT_EQ(a.room().members().size(), 1u);
}

TEST(RoomCode, SecondsAndHundredthsThenThePlayers) {
  EXPECT_EQ(makeRoomCode(3.05, 2), "03052");
  EXPECT_EQ(makeRoomCode(7.39, 3), "07393");
  // Hundredths are cut off, not rounded: 59.999 gives 59, 99 and then 4 players. Rounding would
  // carry to 60.00.
  EXPECT_EQ(makeRoomCode(59.999, 4), "59994");
  EXPECT_EQ(makeRoomCode(0, 2), "00002");
}

TEST_F(Matchmaking, APrivateRoomIsMadeByItsCodeAndJoinedByIt) {
  Seeker& host = seek(2, Mode::CreatePrivate);
  host.mm().mLocalSeconds = [] { return 3.05; };
  step(kFrame);
  EXPECT_EQ(host.d.find("Table")->find("Notification/text")->getComponent<engine::Text>()->text,
            "Creating private room...");
  ASSERT_TRUE(stepUntil([&] { return host.room().inRoom(); }, 2));
  EXPECT_EQ(host.room().roomName(), "03052");
  EXPECT_EQ(host.mm().mRoomCode, "03052");
  step(0.4);
  EXPECT_TRUE(host.active("ShareRoomCodeDlg"));
  EXPECT_EQ(host.d.find("Table")->find("ShareRoomCodeDlg/dlg/code")->getComponent<engine::Text>()->text,
            "Room Code: 03052");

  // Creators at the same instant find the code taken and make others.
  Seeker& other = seek(2, Mode::CreatePrivate);
  other.mm().mLocalSeconds = [] { return 3.05; };
  ASSERT_TRUE(stepUntil([&] { return other.room().inRoom(); }, 2));
  // The clock is fixed at 3.05, so the change comes from the retry, which moves on by one
  // hundredth: 03052 is taken and 03062 is free. The third creator finds both taken and gets
  // 03072.
  EXPECT_EQ(other.room().roomName(), "03062");
  Seeker& third = seek(2, Mode::CreatePrivate);
  third.mm().mLocalSeconds = [] { return 3.05; };
  ASSERT_TRUE(stepUntil([&] { return third.room().inRoom(); }, 2));
  EXPECT_EQ(third.room().roomName(), "03072");

  Seeker& guest = seek(2, Mode::JoinPrivate, "03052");
  step(kFrame);
  EXPECT_EQ(guest.d.find("Table")->find("Notification/text")->getComponent<engine::Text>()->text,
            "Joining private room...");
  ASSERT_TRUE(stepUntil([&] { return host.mm().mGameStarted && guest.mm().mGameStarted; }, 2));
  // Three private two-seat rooms are waiting at this point; being number 2 beside the host shows
  // that the code picked the right one.
  EXPECT_EQ(guest.room().localMember()->number, 2);
  step(0.4);
  EXPECT_FALSE(host.active("ShareRoomCodeDlg")) << "closed when the room filled";
}

TEST_F(Matchmaking, AWrongCodeGivesTheJoinFailedDialogThenTheOverallTimeOut) {
  Seeker& s = seek(2, Mode::JoinPrivate, "99992");
  ASSERT_TRUE(stepUntil([&] { return s.active("JoinRoomFailedDlg"); }, 2));
  EXPECT_FALSE(s.active("ConnectionLostDlg"));
  step(0.4);
  EXPECT_EQ(s.d.find("Table")->find("JoinRoomFailedDlg/dlg")->localScale().x, 1.0f);
  EXPECT_FALSE(Constants::of(s.d).PLAY_LOCAL);
  // The failed join does not end the attempt. The limit of 121 s reaches just past the 120 s
  // time-out for private play, and the device was the first made, so now() counts from its start.
  ASSERT_TRUE(stepUntil([&] { return s.active("ConnectionLostDlg"); }, 121));
  EXPECT_NEAR(now(), 120, 0.1);
  EXPECT_FALSE(s.room().isConnected());
}

TEST_F(Matchmaking, APrivateRoomNobodyJoinsIsGivenUpAfterTwoMinutes) {
  Seeker& s = seek(4, Mode::CreatePrivate);
  const double started = now();
  ASSERT_TRUE(stepUntil([&] { return s.room().inRoom(); }, 2));
  const std::string code = s.room().roomName();
  // Stops half a second early, with the room still on the hub. A private room is thus not
  // dissolved at 19 s as a random one is.
  step(119.5 - (now() - started));
  EXPECT_FALSE(s.active("ConnectionLostDlg"));
  EXPECT_TRUE(hub->rooms().room("v2.3", code));
  ASSERT_TRUE(stepUntil([&] { return s.active("ConnectionLostDlg"); }, 1));
  EXPECT_NEAR(now() - started, 120, 2 * kFrame);
  EXPECT_TRUE(s.gs().mIsEndGame);
  EXPECT_FALSE(s.room().isConnected());
  EXPECT_FALSE(Constants::of(s.d).PLAY_LOCAL);
  EXPECT_FALSE(s.localGame());
  // The leave still has to reach the hub, so the room disappears there a little after the dialog
  // shows.
  step(0.5);
  EXPECT_FALSE(hub->rooms().room("v2.3", code));
  // The dialog leads back to the title screen.
  s.d.find("Table")->find("ConnectionLostDlg/dlg/control1")->getComponent<engine::Button>()->onClick.raise();
  step(0.1);
  EXPECT_EQ(s.d.screens().current(), "TitleScene");
}

}  // namespace
}  // namespace zepo
