/*
 * Checks the result screen by running it on a simulated device and reading its objects after
 * chosen amounts of time. A Rig builds the screen under a scaled canvas, showResult or hideResult
 * changes it, and the driver then moves time on in frames. Small helpers make placing orders from
 * seat numbers and record when panels move, so the expected values can be written as seconds or
 * frame counts. The tests cover the built layout, glows, panel timing and easing, picture slots,
 * hiding or replacing a result, and the continue button. The local player is seat 0 throughout,
 * and placings count from zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "results/ResultScreen.h"
#include "results/ResultScreenLayout.h"

using namespace engine;

namespace zepo {
namespace {

// Turns seconds into frame counts. The frame numbers expected below hold only while one step of
// the driver is 1/60 s.
constexpr double kFps = 60;

// A canvas holding the built result screen, started by one frame.
struct Rig {
  // These four initialise in the order they are declared, and each needs one above it: the driver
  // and the canvas take the device, and the screen is built on the canvas. Reordering them would
  // use a member before it exists.
  Device d;
  HeadlessDriver drv{d};
  GameObject& canvas = makeCanvas(d);
  ResultScreen& rs = buildResultScreen(canvas);

  Rig() { drv.step(); }
  static GameObject& makeCanvas(Device& dev) {
    auto& c = dev.create("canvas");
    c.setLocalScale({kCanvasScale, kCanvasScale, 1});
    return c;
  }
  // Panel i pairs with mOtherPlayerTargets[i]. The index must be 0 to 3, as nothing checks it.
  GameObject* panel(int i) const {
    const ObjRef* p[4] = {&rs.m1stPlace, &rs.m2ndPlace, &rs.m3rddPlace, &rs.m4thPlace};
    return p[i]->get();
  }
  // Lists the lit glows in ascending order, so a comparison with a vector also fails on an extra
  // glow. There are three glows for four panels, and a glow's index is not its panel's.
  std::vector<int> glowsShown() const {
    std::vector<int> on;
    for (int i = 0; i < 3; ++i)
      if (rs.mGlows[i]->activeSelf()) on.push_back(i);
    return on;
  }
};

// Placing order by seat; seat s is "P<s>" with avatar "avatars/<s+1>".
std::vector<ResultEntry> order(std::vector<int> seats, std::vector<bool> fb = {}) {
  std::vector<ResultEntry> out;
  for (size_t i = 0; i < seats.size(); ++i) {
    const int s = seats[i];
    // A flag list shorter than the seats, or left out, makes the remaining players non-Facebook
    // ones.
    const bool isFb = i < fb.size() && fb[i];
    out.push_back({s, "P" + std::to_string(s), isFb ? "fb/" + std::to_string(s) : "avatars/" + std::to_string(s + 1),
                   isFb});
  }
  return out;
}

// The order with the local player (seat 0) at `placing` among n players.
std::vector<int> localAt(int n, int placing) {
  std::vector<int> seats;
  for (int s = 1; s < n; ++s) seats.push_back(s);
  seats.insert(seats.begin() + placing, 0);
  return seats;
}

// Compares x and y only, for positions reached by easing. Where a position must be restored
// exactly, the tests use == instead.
bool near(Vec3 a, Vec3 b) { return std::abs(a.x - b.x) < 0.05f && std::abs(a.y - b.y) < 0.05f; }

// Frames (counted from the show) on which a panel first left its start and
// reached its target; none for a panel that never moved.
struct Track {
  std::optional<long> left, arrived;
};

// The caller must not have shown the result yet: the starts are read first, and frame 1 is the
// first step after the show.
std::vector<Track> trackPanels(Rig& r, const std::vector<ResultEntry>& players, double seconds) {
  std::vector<Track> t(4);
  std::vector<Vec3> start;
  for (int i = 0; i < 4; ++i) start.push_back(r.panel(i)->localPosition());
  r.rs.showResult(players);
  const long frames = std::lround(seconds * kFps);
  for (long f = 1; f <= frames; ++f) {
    r.drv.step();
    for (int i = 0; i < 4; ++i) {
      const Vec3 p = r.panel(i)->localPosition();
      // Only the first frame off the start is kept. The 0.05 tolerance matters here: an eased
      // 30-frame move covers 2 * (1/30)^2, about 0.2%, in its first frame, so a move of less than
      // some 22 units would be noticed late, and its arrival early.
      if (!t[i].left && !near(p, start[i])) t[i].left = f;
      if (!t[i].arrived && near(p, r.rs.mOtherPlayerTargets[i]->localPosition())) t[i].arrived = f;
    }
  }
  return t;
}

TEST(ResultScreenLayout, BuildsHiddenWithPanelsOffScreen) {
  Rig r;
  EXPECT_FALSE(r.rs.gameObject().activeSelf());
  ASSERT_TRUE(r.rs.mWinner);
  EXPECT_EQ(r.rs.mWinner->localScale(), Vec3(0, 0, 0));
  for (int i = 0; i < 4; ++i) {
    // ASSERT rather than EXPECT, since the lines below dereference both and the test has to stop
    // if either is missing.
    ASSERT_TRUE(r.panel(i));
    ASSERT_TRUE(r.rs.mOtherPlayerTargets[i]);
    EXPECT_GT(std::abs(r.panel(i)->localPosition().x), kCanvasWidth / 2) << "panel " << i << " starts off screen";
    const Vec3 t = r.rs.mOtherPlayerTargets[i]->localPosition();
    EXPECT_LT(std::abs(t.x), kCanvasWidth / 2);
    EXPECT_LT(std::abs(t.y), kCanvasHeight / 2);
  }
  ASSERT_NE(r.panel(3)->find("Image (2)/score"), nullptr);
  EXPECT_EQ(r.panel(3)->find("Image (2)/score")->getComponent<Text>()->text, "4th Place");
  EXPECT_NE(r.rs.continueButton(), nullptr);
  // Names are the players' own text (or a peer's): drawn as they stand.
  for (auto& name : r.rs.mProfileNames) {
    ASSERT_TRUE(name);
    EXPECT_EQ(name->mode, TextMode::Plain);
  }
}

// The local player's place glows 0.7 s after the show, and only that one.
TEST(ResultScreenGlow, EachPlacingLightsItsPanel) {
  // The placing is zero-based, and 0 is left out because a local win lights no place glow. The
  // glow is placing - 1, except for the last of three players: that place is shown on the fourth
  // panel, so it lights glow 2 instead of 1.
  struct Case {
    int players, placing, glow;
  };
  for (Case c : {Case{2, 1, 0}, Case{3, 1, 0}, Case{3, 2, 2}, Case{4, 1, 0}, Case{4, 2, 1}, Case{4, 3, 2}}) {
    SCOPED_TRACE(::testing::Message() << c.players << " players, placing " << c.placing);
    Rig r;
    r.rs.showResult(order(localAt(c.players, c.placing)));
    EXPECT_FALSE(r.rs.mIsPlayerWinner);
    EXPECT_TRUE(r.rs.mYouLostText->activeSelf());
    EXPECT_TRUE(r.rs.m1stPlace->activeSelf());
    // 0.7 s is 42 frames. This stops at frame 41, and the single step after it pins the glow to
    // frame 42.
    r.drv.advance(0.7 - 1 / kFps);
    EXPECT_TRUE(r.glowsShown().empty()) << "not before 0.7 s";
    r.drv.step();
    EXPECT_EQ(r.glowsShown(), std::vector<int>{c.glow});
    // Runs well past the last panel move, so a glow that came on late or went out again would be
    // caught.
    r.drv.advance(3);
    EXPECT_EQ(r.glowsShown(), std::vector<int>{c.glow});
    EXPECT_FALSE(r.rs.mGlow->activeSelf()) << "the winner glow is for a local win";
    EXPECT_EQ(r.rs.mWinner->localScale(), Vec3(0, 0, 0));
  }
}

// Which panels move, when they set off and when they arrive (frames after
// the show), for a local loss and a local win at 2, 3 and 4 players.
TEST(ResultScreenTiming, PanelMovesFollowThePlayerCount) {
  // Seconds; the delay counts from showResult, not from the end of the move before.
  struct Move {
    double delay, duration;
  };
  struct Case {
    int players;
    bool localWins;
    // Indexed by panel, not by placing. With three players panel 2 stays empty and the third place
    // uses panel 3.
    std::optional<Move> moves[4];
  };
  const std::optional<Move> none;
  // When the local player wins, the moves start once the winner is shown:
  // 0.3 s wait plus 0.4 s of scaling.
  const std::vector<Case> cases = {
      {2, false, {Move{0, 0.5}, Move{0.2, 0.3}, none, none}},
      {3, false, {Move{0, 0.5}, Move{0.2, 0.3}, none, Move{0.4, 0.4}}},
      {4, false, {Move{0, 0.5}, Move{0.2, 0.5}, Move{0.4, 0.4}, Move{0.6, 0.3}}},
      {2, true, {none, Move{0.9, 0.3}, none, none}},
      {3, true, {none, Move{0.9, 0.3}, none, Move{1.1, 0.4}}},
      {4, true, {none, Move{0.9, 0.5}, Move{1.1, 0.4}, Move{1.3, 0.3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.players << " players, local " << (c.localWins ? "wins" : "loses"));
    Rig r;
    // A loss puts the local player last. Three seconds are enough for the latest move, which ends
    // at 1.3 + 0.3 = 1.6 s.
    const auto track = trackPanels(r, order(localAt(c.players, c.localWins ? 0 : c.players - 1)), 3);
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(::testing::Message() << "panel " << i);
      if (!c.moves[i]) {
        EXPECT_FALSE(track[i].left) << "does not move";
        continue;
      }
      ASSERT_TRUE(track[i].left);
      ASSERT_TRUE(track[i].arrived);
      // On the frame where the delay ends the panel is still at its start, hence the + 1: a 0.9 s
      // delay gives 54 + 1 = 55. The arrival has no such offset: 0.9 + 0.5 = 1.4 s is frame 84.
      // Rounding absorbs products that fall just beside a whole number.
      EXPECT_EQ(*track[i].left, std::lround(c.moves[i]->delay * kFps) + 1);
      EXPECT_EQ(*track[i].arrived, std::lround((c.moves[i]->delay + c.moves[i]->duration) * kFps));
    }
  }
}

TEST(ResultScreenTiming, PanelMovesEaseInAndOut) {
  Rig r;
  const Vec3 from = r.panel(1)->localPosition();
  const Vec3 to = r.rs.mOtherPlayerTargets[1]->localPosition();
  r.rs.showResult(order({1, 0}));
  r.drv.advance(0.2 + 0.15);  // half way through the 0.3 s move
  // Linear motion would pass here too, since both curves cross the middle at half time. The check
  // at two thirds tells them apart.
  EXPECT_NEAR(r.panel(1)->localPosition().x, (from.x + to.x) / 2, 0.5);
  r.drv.advance(0.05);  // at two thirds of the time
  // Share of the way covered, 0.4 s after the show and so 0.2 s into the move. In-out quad gives 1
  // - 2 * (1 - 2/3)^2 = 7/9. The division is sound because the start is off screen and the target
  // is on it.
  const float k = (r.panel(1)->localPosition().x - from.x) / (to.x - from.x);
  EXPECT_NEAR(k, 7.0f / 9, 0.005) << "in-out quad; linear would be 0.667, out quad 0.889";
}

TEST(ResultScreenTiming, WinnerIsScaledInThenItsGlowShows) {
  for (int n : {2, 3, 4}) {
    SCOPED_TRACE(n);
    Rig r;
    r.rs.showResult(order(localAt(n, 0)));
    EXPECT_TRUE(r.rs.mIsPlayerWinner);
    EXPECT_FALSE(r.rs.mYouLostText->activeSelf());
    EXPECT_FALSE(r.rs.m1stPlace->activeSelf());
    r.drv.advance(0.3);
    EXPECT_EQ(r.rs.mWinner->localScale(), Vec3(0, 0, 0)) << "waits 0.3 s";
    // Ends on frame 41 of 42, where the scaling is almost done but the glow must still be off.
    r.drv.advance(0.4 - 1 / kFps);
    EXPECT_GT(r.rs.mWinner->localScale().x, 0);
    EXPECT_LT(r.rs.mWinner->localScale().x, 1);
    EXPECT_FALSE(r.rs.mGlow->activeSelf());
    r.drv.step();
    EXPECT_EQ(r.rs.mWinner->localScale(), Vec3(1, 1, 1));
    EXPECT_TRUE(r.rs.mGlow->activeSelf()) << "shown when the winner is";
    r.drv.advance(3);
    EXPECT_TRUE(r.glowsShown().empty()) << "no place glow for the winner";
    EXPECT_TRUE(r.rs.mContinueBtn->activeSelf());
  }
}

TEST(ResultScreenSlots, PicturesGoToTheSlotOfTheirKind) {
  // Loss at four: placing i fills slot i; slot 1 and 3 are Facebook pictures.
  Rig r;
  // The local player is third, so the winner's own picture is not involved and all four places use
  // the ordinary slots.
  r.rs.showResult(order({2, 1, 0, 3}, {false, true, false, true}));
  const int seats[4] = {2, 1, 0, 3};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const bool fb = i % 2 == 1;
    Image& shown = fb ? *r.rs.mFBProfileImages[i] : *r.rs.mProfileImages[i];
    // Each slot has two images, one per kind of picture, and exactly one may be active. Checking
    // the hidden one catches a slot that shows both.
    Image& hidden = fb ? *r.rs.mProfileImages[i] : *r.rs.mFBProfileImages[i];
    EXPECT_TRUE(shown.gameObject().activeSelf());
    EXPECT_FALSE(hidden.gameObject().activeSelf());
    EXPECT_EQ(shown.sprite, fb ? "fb/" + std::to_string(seats[i]) : "avatars/" + std::to_string(seats[i] + 1));
    EXPECT_EQ(r.rs.mProfileNames[i]->text, "P" + std::to_string(seats[i]));
  }
  EXPECT_TRUE(r.d.log().contains("name: P2"));
  EXPECT_TRUE(r.d.log().contains("score: 3"));
}

TEST(ResultScreenSlots, WinnerPictureAndTheThirdPlaceOnTheFourthPanel) {
  struct Case {
    bool winnerFb;
  };
  for (Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.winnerFb);
    Rig r;
    // Three players with a local win: seat 2 is second and seat 1, with a Facebook picture, is
    // third.
    r.rs.showResult(order({0, 2, 1}, {c.winnerFb, false, true}));
    Image& shown = c.winnerFb ? *r.rs.mWinnerFBImage : *r.rs.mWinnerImage;
    Image& hidden = c.winnerFb ? *r.rs.mWinnerImage : *r.rs.mWinnerFBImage;
    EXPECT_TRUE(shown.gameObject().activeSelf());
    EXPECT_FALSE(hidden.gameObject().activeSelf());
    EXPECT_EQ(shown.sprite, c.winnerFb ? "fb/0" : "avatars/1");
    // Expected for both kinds of picture, although the member's name mentions only one.
    EXPECT_TRUE(r.rs.mWinnerFBImageBorder->activeSelf());
    EXPECT_EQ(r.rs.mProfileNames[0]->text, "P0");
    // The third player (a Facebook picture) shows in slot 3 as well.
    EXPECT_EQ(r.rs.mFBProfileImages[3]->sprite, "fb/1");
    EXPECT_TRUE(r.rs.mFBProfileImages[3]->gameObject().activeSelf());
    EXPECT_FALSE(r.rs.mProfileImages[3]->gameObject().activeSelf());
    EXPECT_EQ(r.rs.mProfileNames[3]->text, "P1");
    auto* place = r.panel(3)->find("Image (2)/score")->getComponent<Text>();
    // The label changes on frame 42, when the winner has finished scaling in. That is 0.4 s before
    // this panel sets off at 1.1 s, so it is still off screen when its text changes.
    r.drv.advance(0.7 - 1 / kFps);
    EXPECT_EQ(place->text, "4th Place") << "relabelled when the panels move";
    r.drv.step();
    EXPECT_EQ(place->text, "3rd Place");
  }
}

TEST(ResultScreenHide, ANewResultStartsFromTheRecordedPositions) {
  Rig r;
  r.rs.showResult(order(localAt(4, 2)));
  const std::vector<Vec3> start = r.rs.initPos;
  // Must hold before start[i] is read below.
  ASSERT_EQ(start.size(), 4u);
  r.drv.advance(2);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(near(r.panel(i)->localPosition(), start[i]));

  r.rs.hideResult();
  EXPECT_FALSE(r.rs.gameObject().activeSelf());
  EXPECT_FALSE(r.rs.mBg->activeSelf());
  EXPECT_FALSE(r.rs.mYouLostText->activeSelf());
  EXPECT_FALSE(r.rs.mContinueBtn->activeSelf());
  EXPECT_TRUE(r.glowsShown().empty());
  // Exact equality, so a panel left merely close to its start fails.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.panel(i)->localPosition(), start[i]);

  // Second game: a win at four; the panels set off from their starts again.
  const auto track = trackPanels(r, order(localAt(4, 0)), 3);
  EXPECT_TRUE(r.rs.gameObject().activeSelf());
  EXPECT_TRUE(r.rs.mBg->activeSelf());
  // Frames 55 and 84 come from a 0.9 s delay and a 0.5 s move, the same as for a first win at
  // four. Time spent on the earlier result must not shift them.
  EXPECT_EQ(*track[1].left, 55);
  EXPECT_EQ(*track[1].arrived, 84);
  EXPECT_TRUE(r.glowsShown().empty());
  EXPECT_TRUE(r.rs.mGlow->activeSelf());
  r.rs.hideResult();
  EXPECT_FALSE(r.rs.mGlow->activeSelf());
  EXPECT_EQ(r.rs.mWinner->localScale(), Vec3(0, 0, 0));
}

// Hidden before its presentation has finished: nothing moves or lights up
// afterwards, so the next result starts clean.
TEST(ResultScreenHide, HidingMidPresentationStopsIt) {
  struct Case {
    int placing;  // of the local player at four
    double hideAt;
  };
  // The three moments catch different work under way: a loss with two panels moving and its glow
  // still pending, a win still in its 0.3 s wait, and a win whose winner and glow are already
  // shown as the panel moves are about to begin.
  for (Case c : {Case{2, 0.3}, Case{0, 0.2}, Case{0, 0.9}}) {
    SCOPED_TRACE(::testing::Message() << "placing " << c.placing << " hidden at " << c.hideAt);
    Rig r;
    r.rs.showResult(order(localAt(4, c.placing)));
    r.drv.advance(c.hideAt);
    r.rs.hideResult();
    // Longer than the whole presentation, so a timer or move that survived the hide would have
    // shown itself.
    r.drv.advance(3);
    EXPECT_TRUE(r.glowsShown().empty());
    EXPECT_FALSE(r.rs.mGlow->activeSelf());
    EXPECT_EQ(r.rs.mWinner->localScale(), Vec3(0, 0, 0));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.panel(i)->localPosition(), r.rs.initPos[i]) << i;
  }
}

// A second result while the first is on screen (or still being presented)
// replaces it: no glow or winner presentation of the first stays behind.
TEST(ResultScreenHide, ASecondResultReplacesTheFirst) {
  struct Case {
    int firstPlacing, secondPlacing;  // of the local player at four
    double after;
    std::vector<int> glows;
  };
  // The first result is cut off with its place glow already lit, during the winner's wait, and
  // with a glow lit just as the panels arrive. There is no hideResult in between, so showResult
  // itself has to clear what is there.
  for (Case c : {Case{1, 3, 1.0, {2}}, Case{0, 2, 0.2, {1}}, Case{2, 0, 0.9, {}}}) {
    SCOPED_TRACE(::testing::Message() << c.firstPlacing << " then " << c.secondPlacing);
    Rig r;
    r.rs.showResult(order(localAt(4, c.firstPlacing)));
    r.drv.advance(c.after);
    r.rs.showResult(order(localAt(4, c.secondPlacing)));
    r.drv.advance(3);
    EXPECT_EQ(r.glowsShown(), c.glows);
    const bool wins = c.secondPlacing == 0;
    EXPECT_EQ(r.rs.mWinner->localScale(), wins ? Vec3(1, 1, 1) : Vec3(0, 0, 0));
    EXPECT_EQ(r.rs.mGlow->activeSelf(), wins);
    EXPECT_EQ(r.rs.mYouLostText->activeSelf(), !wins);
    // mPlayers is in placing order, so seat 0 at this index shows that the second list replaced
    // the first.
    EXPECT_EQ(r.rs.mPlayers[c.secondPlacing].mSeatID, 0);
  }
}

TEST(ResultScreenContinue, ATapOnContinueClicksOnce) {
  Rig r;
  int clicks = 0;
  r.rs.continueButton()->onClick.subscribe([&] { ++clicks; });
  r.drv.tap(*r.rs.mContinueBtn);
  // Gives the tap a frame to take effect, so the zero below is not just a count read too early.
  r.drv.step();
  EXPECT_EQ(clicks, 0) << "hidden before a result";
  r.rs.showResult(order({1, 0}));
  // Tapped straight after the show: the button does not wait for the presentation to end.
  r.drv.tap(*r.rs.mContinueBtn);
  r.drv.step();
  EXPECT_EQ(clicks, 1);
}

TEST(ResultScreenPlayers, TakesPlayersInPlacingOrder) {
  Rig r;
  PlayerList players;
  for (int s : {1, 0}) {
    auto p = std::make_shared<Player>();
    p->mSeatID = s;
    p->mName = "seat" + std::to_string(s);
    p->mProfileTexture = "avatars/" + std::to_string(s + 5);
    // The flag alone picks the image slot. Seat 1's path begins with "avatars/", yet it is
    // expected in the Facebook image.
    p->mIsFbProfile = s == 1;
    players.push_back(p);
  }
  r.rs.showResult(players);
  ASSERT_EQ(r.rs.mPlayers.size(), 2u);
  EXPECT_EQ(r.rs.mPlayers[0].mSeatID, 1);
  EXPECT_EQ(r.rs.mFBProfileImages[0]->sprite, "avatars/6");
  EXPECT_EQ(r.rs.mProfileNames[1]->text, "seat0");
  r.drv.advance(0.7);
  // Seat 0 is second of two, which lights glow 0, as it does for a result given as ResultEntry
  // values.
  EXPECT_EQ(r.glowsShown(), std::vector<int>{0});
}

}  // namespace
}  // namespace zepo
