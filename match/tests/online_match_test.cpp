// Whole online games on the in-process hub, every member in this process on
// simulated time: the tables stay alike, departures end in the next turn,
// and refused senders change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>

#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "match/GameScene.h"
#include "match/tests/OnlineMatch.h"
#include "online/HubRoomService.h"
#include "results/ResultScreen.h"

namespace zepo {
namespace {

struct WholeGame : OnlineMatch, ::testing::WithParamInterface<int> {};

TEST_P(WholeGame, EveryMemberShowsTheSameTableAfterEveryMove) {
  OnlineRoom& r = open(GetParam());
  ASSERT_TRUE(firstTurnEverywhere());
  // The master opens.
  const int master = numberOf(masterIndex());
  for (size_t i = 0; i < r.members().size(); ++i) EXPECT_EQ(turnMember(i), master);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 1800));
  for (auto& m : r.members()) EXPECT_GT(m->digests.size(), 10u) << "member " << m->index;
  EXPECT_EQ(r.digestMismatches(), 0);
  // Every member shows the master's result.
  r.stepUntil([] { return false; }, 1);
  for (size_t i = 0; i < r.members().size(); ++i) EXPECT_TRUE(gs(i).mResultScreen->activeSelf()) << i;
}

INSTANTIATE_TEST_SUITE_P(Seats, WholeGame, ::testing::Values(2, 3, 4));

// Players who let their turns run out and a slow hub: moves still in flight
// when the master's timer ends, refills arriving after the next card.
TEST_F(OnlineMatch, TablesStayAlikeWithSlowMessagesAndTurnsThatRunOut) {
  hub->setLatency(0.3);
  OnlineRoom& r = open(4, HumanPolicy::Kind::Random, 2);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 20000));
  EXPECT_GT(r[0].digests.size(), 50u);
  EXPECT_EQ(r.digestMismatches(), 0);
}

// Slow enough that a member's move made at the end of its turn reaches the
// master after the master's own timer for that turn has run out.
struct SlowHub : OnlineMatch, ::testing::WithParamInterface<std::tuple<int, double, uint64_t>> {};

TEST_P(SlowHub, TablesStayAlikeWhenMovesArriveAfterTheMastersTimer) {
  const auto [seats, latency, seed] = GetParam();
  hub->setLatency(latency);
  OnlineRoom& r = open(seats, HumanPolicy::Kind::Random, seed);
  EXPECT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 30000));
  EXPECT_GT(r[0].digests.size(), 20u);
  EXPECT_EQ(r.digestMismatches(), 0);
}

INSTANTIATE_TEST_SUITE_P(Latency, SlowHub,
                         ::testing::Values(std::tuple{4, 1.0, uint64_t{1}}, std::tuple{4, 1.0, uint64_t{3}},
                                           std::tuple{3, 1.0, uint64_t{2}}, std::tuple{2, 2.0, uint64_t{1}}));

// What the tables showed, over one two-seat game with players who now and
// then miss their ZEPO call.
TEST_F(OnlineMatch, AtTwoSeatsAReverseReplaysAndACatchIsDealtEverywhereASecondBeforeTheNextTurn) {
  OnlineRoom& r = open(2, HumanPolicy::Kind::Random, 3);
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 20000));
  ASSERT_EQ(r.digestMismatches(), 0);
  int reverses = 0;
  std::vector<int> catches;
  for (auto& m : r.members()) {
    const auto& ev = m->shown;
    int caught = 0;
    for (size_t k = 0; k < ev.size(); ++k) {
      const std::string& e = ev[k].second;
      auto nextTurn = [&]() -> const std::pair<double, std::string>* {
        for (size_t j = k + 1; j < ev.size(); ++j)
          if (ev[j].second.rfind("turn ", 0) == 0) return &ev[j];
        return nullptr;
      };
      if (e.rfind("land ", 0) == 0 && e.ends_with(" 3")) {
        const std::string who = e.substr(5, e.find(' ', 5) - 5);
        if (auto* t = nextTurn()) {
          EXPECT_EQ(t->second, "turn " + who) << "member " << m->index << " at " << ev[k].first;
          ++reverses;
        }
      }
      if (e.rfind("catch ", 0) == 0) {
        ++caught;
        if (auto* t = nextTurn()) {
          EXPECT_GE(t->first - ev[k].first, 1.0 - 1e-6) << "member " << m->index;
        }
      }
    }
    catches.push_back(caught);
  }
  EXPECT_GT(reverses, 0);
  EXPECT_GT(catches[0], 0);
  EXPECT_EQ(catches[0], catches[1]) << "a catch is dealt on every member";
}

TEST_F(OnlineMatch, ADrawerThatCanLayACardSendsNoDrawAcknowledgement) {
  OnlineRoom& r = open(3, HumanPolicy::Kind::Random, 12);
  ASSERT_TRUE(firstTurnEverywhere());
  const size_t m = masterIndex();
  // On the master's table: a turn of another member that took a card and then laid one.
  int seen = 0;
  size_t checked = 0;
  r.stepUntil([&] {
    const auto& ev = r[m].shown;
    for (; checked < ev.size(); ++checked) {
      const std::string& e = ev[checked].second;
      if (e.rfind("land ", 0) != 0) continue;
      const std::string who = e.substr(5, e.find(' ', 5) - 5);
      if (who == std::to_string(numberOf(m))) continue;
      bool drew = false;
      for (size_t j = checked; j-- > 0;) {
        if (ev[j].second.rfind("turn ", 0) == 0) {
          if (ev[j].second != "turn " + who) drew = false;
          break;
        }
        if (ev[j].second == "draw " + who) drew = true;
        else if (ev[j].second.rfind("land ", 0) == 0) drew = false;  // a penalty, not a take
      }
      if (!drew) continue;
      ++seen;
      const auto& from = mm(m).newCardAckSenders();
      EXPECT_EQ(std::count(from.begin(), from.end(), std::stoi(who)), 0) << "member " << who;
      EXPECT_EQ(mm(m).mNewCardAck, 2) << "the other two acknowledged the draw";
    }
    return seen >= 3 || r.everyGameOver();
  }, 20000);
  EXPECT_GE(seen, 3);
}

TEST_F(OnlineMatch, ContinueOnEveryMemberAtOnceStartsOneRematchOfThePrivateRoom) {
  OnlineRoom& r = make(3, HumanPolicy::Kind::Computer, 4);
  ASSERT_TRUE(r.seekPrivate());
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameStarted(); }, 5));
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 1800));
  // Every member's player presses continue 3 s after its result shows.
  auto orders = [&](size_t i) {
    int n = 0;
    for (auto& [t, e] : r[i].shown) n += e == "order";
    return n;
  };
  ASSERT_TRUE(r.stepUntil([&] { return orders(0) == 2 && orders(1) == 2 && orders(2) == 2; }, 30));
  ASSERT_TRUE(firstTurnEverywhere());
  r.stepUntil([] { return false; }, 10);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(orders(i), 2) << "one rematch, on member " << i;
  const size_t m = masterIndex();
  EXPECT_TRUE(r[m].d.log().contains("onPlayAgainReqToMaster True")) << "a later continue found it started";
  ASSERT_TRUE(r.stepUntil([&] { return r.everyGameOver(); }, 1800));
  EXPECT_EQ(r.digestMismatches(), 0);
}

TEST_F(OnlineMatch, EachMemberCountsEveryTurnOverAcknowledgementItsOwnIncluded) {
  open(3);
  ASSERT_TRUE(firstTurnEverywhere());
  // The first move's acknowledgements, counted on every member before the master decides.
  ASSERT_TRUE(room->stepUntil([&] { return mm(0).mTurnOverAck == 3 || mm(0).mNewCardAck > 0; }, 20));
  if (mm(0).mTurnOverAck == 3) {
    EXPECT_EQ(mm(1).mTurnOverAck, 3);
    EXPECT_EQ(mm(2).mTurnOverAck, 3);
  }
}

// --- departures

TEST_F(OnlineMatch, TheOnlyOpponentLeavingStopsATwoSeatTableWithTheDialog) {
  open(2);
  ASSERT_TRUE(firstTurnEverywhere());
  leave(1);
  room->step();
  room->stepUntil([&] { return gs(0).mIsEndGame; }, 1);
  EXPECT_TRUE(gs(0).mIsEndGame);
  auto* dlg = gs(0).mPlayerLeftDlg.get();
  ASSERT_TRUE(dlg && dlg->activeSelf());
  EXPECT_EQ(dlg->find("dlg/message")->getComponent<engine::Text>()->text, "Oops! Opponent has left the game!");
}

// The room's server went with the process that hosted it: the rest are
// told at once that the others left, not that the connection was lost.
TEST_F(OnlineMatch, ARoomGoneWithItsServerIsTheDepartureOfEveryOtherMember) {
  for (int seats : {2, 3}) {
    SCOPED_TRACE(std::to_string(seats) + " seats");
    open(seats);
    ASSERT_TRUE(firstTurnEverywhere());
    mm(1).onRoomGone("the room's server has gone");
    room->step();
    EXPECT_TRUE(gs(1).mIsEndGame);
    EXPECT_FALSE(gs(1).mConnectionLostDlg->activeSelf());
    auto* dlg = gs(1).mPlayerLeftDlg.get();
    ASSERT_TRUE(dlg && dlg->activeSelf());
    EXPECT_EQ(dlg->find("dlg/message")->getComponent<engine::Text>()->text,
              seats == 2 ? "Oops! Opponent has left the game!" : "Oops! All players have left the game!!");
    EXPECT_EQ(mm(1).mNumOfActivePlayers, 1);
  }
}

TEST_F(OnlineMatch, WhenEveryOpponentHasLeftTheMasterCanEndTheGame) {
  open(3);
  ASSERT_TRUE(firstTurnEverywhere());
  const size_t m = masterIndex();
  leave((m + 1) % 3);
  room->stepUntil([] { return false; }, 0.5);
  EXPECT_FALSE(gs(m).mIsEndGame) << "two players are still at the table";
  leave((m + 2) % 3);
  ASSERT_TRUE(room->stepUntil([&] { return gs(m).mIsEndGame; }, 1));
  auto* dlg = gs(m).mPlayerLeftDlg.get();
  ASSERT_TRUE(dlg && dlg->activeSelf());
  EXPECT_EQ(dlg->find("dlg/message")->getComponent<engine::Text>()->text, "Oops! All players have left the game!!");
  auto* end = dlg->find("dlg/control1");
  ASSERT_TRUE(end && end->activeSelf());
  end->getComponent<engine::Button>()->onClick.raise();
  EXPECT_TRUE(gs(m).mIsGameOver);
  EXPECT_TRUE(gs(m).mResultScreen->activeSelf());
}

// Ended from the dialog, the game ranks whoever left last even when they
// held fewer cards, and the result replaces the dialog.
TEST_F(OnlineMatch, EndingTheGameAfterDeparturesRanksTheLeaversLast) {
  for (int seats : {2, 3}) {
    SCOPED_TRACE(std::to_string(seats) + " seats");
    open(seats);
    ASSERT_TRUE(firstTurnEverywhere());
    std::vector<int> gone;
    for (size_t i = 1; i < static_cast<size_t>(seats); ++i) gone.push_back(numberOf(i));
    for (size_t i = 1; i < static_cast<size_t>(seats); ++i) leave(i);
    ASSERT_TRUE(room->stepUntil([&] { return gs(0).mIsEndGame; }, 1));
    for (int id : gone) {
      Player* p = gs(0).playerById(id);
      ASSERT_NE(p, nullptr);
      while (p->mCards.size() > 1) {
        p->mCards.back()->gameObject().destroy();
        p->mCards.pop_back();
      }
    }
    auto* dlg = gs(0).mPlayerLeftDlg.get();
    ASSERT_TRUE(dlg && dlg->activeSelf());
    auto* end = dlg->find("dlg/control1");
    ASSERT_TRUE(end && end->activeSelf());
    end->getComponent<engine::Button>()->onClick.raise();
    room->stepUntil([] { return false; }, 1);
    auto* rs = gs(0).mResultScreen->getComponent<ResultScreen>();
    ASSERT_TRUE(rs && gs(0).mResultScreen->activeSelf());
    ASSERT_EQ(rs->mPlayers.size(), static_cast<size_t>(seats));
    EXPECT_EQ(rs->mPlayers[0].mSeatID, 0);
    EXPECT_TRUE(rs->mIsPlayerWinner);
    EXPECT_FALSE(rs->mYouLostText->activeSelf());
    EXPECT_FALSE(dlg->activeSelf());
  }
}

TEST_F(OnlineMatch, AMemberLeavingAFourSeatGameIsPassedOverAndTheGameEnds) {
  open(4);
  ASSERT_TRUE(firstTurnEverywhere());
  room->stepUntil([&] { return false; }, 6);
  const int gone = numberOf(3);
  leave(3);
  ASSERT_TRUE(room->stepUntil([&] { return !gs(0).playerById(gone)->mIsActive; }, 1));
  const int goneSeat = gs(0).playerById(gone)->mSeatID;
  EXPECT_TRUE(gs(0).mPlayerLeftText[static_cast<size_t>(goneSeat)]->activeSelf());
  const size_t before = (*room)[0].digests.size();
  ASSERT_TRUE(room->stepUntil([&] { return room->everyGameOver(); }, 1800));
  EXPECT_GT((*room)[0].digests.size(), before + 3);
  for (size_t k = before + 1; k < (*room)[0].digests.size(); ++k)
    EXPECT_FALSE((*room)[0].digests[k].ends_with(";turn=" + std::to_string(gone))) << "turn " << k;
  EXPECT_EQ(room->digestMismatches(), 0);
}

TEST_F(OnlineMatch, AMasterLeavingBeforeTheFirstTurnLeavesTheNewMasterToOpen) {
  open(3);
  const size_t m = masterIndex();
  // Its own deal has dealt every card, and no acknowledgement has reached it.
  ASSERT_TRUE(room->stepUntil([&] { return gs(m).mCards.size() == 54u - 21u - 1u; }, 8));
  ASSERT_EQ(mm(m).mDealAck, 0);
  leave(m);
  ASSERT_TRUE(firstTurnEverywhere(4));
  const size_t nm = masterIndex();
  ASSERT_NE(nm, m);
  for (size_t i = 0; i < 3; ++i) {
    if (i == m) continue;
    EXPECT_EQ(turnMember(i), numberOf(nm)) << "the new master opens";
  }
}

// The master's timer for another member's turn has run out, and the master
// leaves: that turn still ends, and the game goes on.
TEST_F(OnlineMatch, AMasterLeavingAsAnotherMembersTurnRunsOutLeavesNoTurnWaiting) {
  OnlineRoom& r = open(3, HumanPolicy::Kind::Idle, 7);
  ASSERT_TRUE(firstTurnEverywhere());
  const size_t m = masterIndex();
  const std::string master = std::to_string(numberOf(m));
  int late = -1;
  ASSERT_TRUE(r.stepUntil([&] {
    for (auto& [t, e] : r[m].shown)
      if (e.rfind("timeout ", 0) == 0 && e != "timeout " + master) late = std::stoi(e.substr(8));
    return late > 0;
  }, 120));
  ASSERT_EQ(turnMember(m), late);
  const size_t watcher = (m + 1) % 3;
  const size_t turns = r[watcher].digests.size();
  leave(m);
  ASSERT_TRUE(r.stepUntil([&] { return r[watcher].digests.size() > turns; }, 10))
      << "the turn of member " << late << " was never passed on";
  EXPECT_NE(turnMember(watcher), late);
  // And the two that stay keep playing the same game.
  r.stepUntil([] { return false; }, 60);
  const size_t other = (m + 2) % 3;
  EXPECT_GT(r[watcher].digests.size(), turns + 2);
  const size_t n = std::min(r[watcher].digests.size(), r[other].digests.size());
  for (size_t k = 0; k < n; ++k) EXPECT_EQ(r[watcher].digests[k], r[other].digests[k]) << "turn " << k;
}

TEST_F(OnlineMatch, APlayerLeavingBeforeChoosingTheColourOfItsWildLeavesRedAndTheTurnPassesOn) {
  OnlineRoom& r = open(4, HumanPolicy::Kind::Random, 8);
  ASSERT_TRUE(firstTurnEverywhere());
  size_t chooser = 4;
  ASSERT_TRUE(r.stepUntil([&] {
    for (size_t i = 0; i < 4; ++i) {
      auto* picker = gs(i).mColorPickerDlg.get();
      if (i != masterIndex() && picker && picker->activeSelf() && gs(i).mCurPlayerIndex == 0) chooser = i;
    }
    return chooser < 4;
  }, 3000));
  const int gone = numberOf(chooser);
  const size_t watcher = (chooser + 1) % 4;
  const size_t turns = r[watcher].digests.size();
  leave(chooser);
  ASSERT_TRUE(r.stepUntil([&] { return r[watcher].digests.size() > turns; }, 3));
  EXPECT_EQ(gs(watcher).DROPPED_CARD_COLOR, COLOR_RED);
  EXPECT_NE(turnMember(watcher), gone);
  EXPECT_EQ(r.digestMismatches(), 0);
}

TEST_F(OnlineMatch, AStartFindingTheRoomShortOfMembersSaysSoInsteadOfWaiting) {
  open(3);
  ASSERT_TRUE(firstTurnEverywhere());
  const size_t m = masterIndex();
  const size_t rx = (m + 1) % 3;
  leave((m + 2) % 3);
  room->stepUntil([] { return false; }, 0.5);
  gs(rx).mIsGameOver = false;
  mm(rx).onMessage("onWaitTimeOver", {}, numberOf(m));
  EXPECT_TRUE((*room)[rx].d.log().contains("onWaitTimeOver: the room is short of members"));
  EXPECT_TRUE(gs(rx).mConnectionLostDlg->activeSelf());
}

// The count was complete when the departure came: the departed member's
// acknowledgement no longer stands for anyone, and the next turn follows.
struct LeavingAfterTheLastAck : OnlineMatch, ::testing::WithParamInterface<bool> {};

TEST_P(LeavingAfterTheLastAck, TheNextTurnStillBegins) {
  const bool masterLeaves = GetParam();
  // Quick messages: the departure must arrive before the master's check,
  // 0.5 s after the last acknowledgement.
  hub->setLatency(0.01);
  open(4, HumanPolicy::Kind::Random, 6);
  ASSERT_TRUE(firstTurnEverywhere());
  const size_t m = masterIndex();
  // After a wild or +4 the mover asks for nothing on a departure (its colour
  // might still be coming), so only the count can pass the turn on.
  const size_t goes = masterLeaves ? m : (m + 1) % 4;
  ASSERT_TRUE(room->stepUntil([&] {
    const auto t = gs(m).lastCardType;
    Player* mover = gs(m).playerAtSeat(gs(m).mCurPlayerIndex);
    return mm(m).mTurnOverAck == 4 && (t == ACTION_CARDS::Wild || t == ACTION_CARDS::PlusFour) && mover &&
           mover->mID != numberOf(goes);
  }, 5000));
  const int turnBefore = turnMember((goes + 1) % 4);
  const size_t turns = (*room)[(goes + 1) % 4].digests.size();
  leave(goes);
  ASSERT_TRUE(room->stepUntil([&] { return (*room)[(goes + 1) % 4].digests.size() > turns; }, 3))
      << "the turn of member " << turnBefore << " was never passed on";
}

INSTANTIATE_TEST_SUITE_P(Who, LeavingAfterTheLastAck, ::testing::Values(false, true));

// --- refused senders

struct Refusal {
  const char* what;
  const char* message;
  // Arguments, given the member numbers of the receiver's own player, the
  // player on the move, and its seat.
  std::function<room::Args(int own, int onMove)> args;
  enum Sender { OnMovesMember, AnotherMember, NotMaster } sender;
  const char* debug;
};

TEST_F(OnlineMatch, RefusedSendersChangeNothing) {
  open(3);
  ASSERT_TRUE(firstTurnEverywhere());
  const size_t m = masterIndex();
  // A receiver that is neither the master nor on the move.
  const int onMove = turnMember(0);
  size_t rx = 0;
  for (size_t i = 0; i < 3; ++i)
    if (i != m && numberOf(i) != onMove) rx = i;
  int other = 0;  // a member neither on the move nor the master
  for (size_t i = 0; i < 3; ++i)
    if (numberOf(i) != onMove && i != m) other = numberOf(i);
  int nonMaster = numberOf(m == 0 ? 1 : 0);
  const std::vector<Refusal> cases = {
      {"a card for a player not the sender's", "onCardDroppedByOtherPlayer",
       [](int, int mv) { return room::Args{mv, 0, 1, 0, 1}; }, Refusal::AnotherMember, "not its member"},
      {"a draw for a player not the sender's", "onAddNewCardToPlayer", [](int, int mv) { return room::Args{mv}; },
       Refusal::AnotherMember, "not its member"},
      {"a ZEPO call out of turn", "onZEPOannouncedByPlayer", [](int own, int) { return room::Args{own}; },
       Refusal::AnotherMember, "not its turn"},
      {"a ZEPO offer out of turn", "onZEPOShownToPlayer", [](int own, int) { return room::Args{own}; },
       Refusal::AnotherMember, "not its turn"},
      {"a colour from a member not on the move", "onColorChangedByPlayer", [](int, int) { return room::Args{2}; },
       Refusal::AnotherMember, "not in its turn"},
      {"a member number no seat holds", "onAddNewCardToPlayer", [](int, int) { return room::Args{9}; },
       Refusal::OnMovesMember, "no seat holds member 9"},
  };
  for (const char* masterOnly : {"setNextPlayerTurn", "onCatchToPlayer", "onReloadDeck", "onGameResultRecvd",
                                 "onPlayAgain", "onLeaveRoom", "onWaitTimeOver", "setCardIndices"}) {
    const std::string before = gs(rx).tableDigest();
    mm(rx).onMessage(masterOnly, {numberOf(rx)}, nonMaster);
    EXPECT_TRUE((*room)[rx].d.log().contains(std::string("ignored ") + masterOnly + " from " +
                                             std::to_string(nonMaster) + ": not the master"))
        << masterOnly;
    EXPECT_EQ(gs(rx).tableDigest(), before) << masterOnly;
    EXPECT_TRUE(mm(rx).isConnected()) << masterOnly;
  }
  for (const Refusal& c : cases) {
    const int own = numberOf(rx);
    const int sender = c.sender == Refusal::OnMovesMember ? onMove : other;
    const std::string before = gs(rx).tableDigest();
    const bool zepoBefore = gs(rx).playerById(own)->mIsZEPOdisplayed;
    mm(rx).onMessage(c.message, c.args(c.message == std::string("onZEPOannouncedByPlayer") ||
                                               c.message == std::string("onZEPOShownToPlayer")
                                           ? other
                                           : own,
                                       onMove),
                     sender);
    EXPECT_TRUE((*room)[rx].d.log().contains(c.debug)) << c.what;
    EXPECT_EQ(gs(rx).tableDigest(), before) << c.what;
    EXPECT_EQ(gs(rx).playerById(own)->mIsZEPOdisplayed, zepoBefore) << c.what;
  }
}

}  // namespace
}  // namespace zepo
