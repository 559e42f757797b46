// Links that drop and come back. Another member's: its seat says so, and
// the master plays its turn as soon as the turn's time runs out. Our own:
// the table says so, leaves its own time-out move to the master, and shows
// what the room sent meanwhile (it all comes at once on the resume) one
// step at a time, each after the table has finished the one before, as
// every other table showed it.
#include <algorithm>
#include <string>

#include "cards/Player.h"
#include "engine/Device.h"
#include "match/online/MultiplayerManager.h"
#include "services/Timer.h"

namespace zepo {

bool MultiplayerManager::isAway(int memberNumber) const {
  return std::find(mAway.begin(), mAway.end(), memberNumber) != mAway.end();
}

void MultiplayerManager::onMemberAway(const RoomMemberPtr& member) {
  if (!member) return;
  if (deferWhileCatchingUp([this, member] { onMemberAway(member); })) return;
  device().log().debug("member " + std::to_string(member->number) + " is away");
  if (!isAway(member->number)) mAway.push_back(member->number);
  if (!mGameComp) return;
  mGameComp->showMemberAway(member->number, true);
  // Its turn ran out here before it went: nothing of its can come now.
  if (mTimedOutSerial == mMoves.serial && mMoves.player == member->number) playForAway(member->number);
}

void MultiplayerManager::onMemberBack(const RoomMemberPtr& member) {
  if (!member) return;
  if (deferWhileCatchingUp([this, member] { onMemberBack(member); })) return;
  device().log().debug("member " + std::to_string(member->number) + " is back");
  std::erase(mAway, member->number);
  if (mGameComp) mGameComp->showMemberAway(member->number, false);
}

// The master plays an away member's turn, as it plays a silent member's,
// but at the end of the turn's own time: nothing made in time can be on the
// way (something sent just before the link dropped is relayed first).
void MultiplayerManager::playForAway(int player) {
  OnlineTable* gs = mGameComp;
  if (!gs || mMoves.player != player) return;
  const Player* p = gs->playerById(player);
  if (!p || p->mSeatID != gs->mCurPlayerIndex) return;
  playTurnFor(player, "is away at the end of its turn");
}

void MultiplayerManager::onReconnecting() {
  if (mReconnecting) return;
  device().log().debug("our link dropped; resuming");
  mReconnecting = true;
  mResumes.push_back(Resume{.lostAt = device().time()});
  if (mGameComp) mGameComp->showReconnecting(true);
  if (!mCatchingUp) startCoroutine(catchUp());
}

void MultiplayerManager::onReconnected() {
  if (!mReconnecting) return;
  mReconnecting = false;
  if (!mResumes.empty()) mResumes.back().backAt = device().time();
  device().log().debug("our link is back; " + std::to_string(mBacklog.size()) + " events to show");
  if (mGameComp) mGameComp->showReconnecting(false);
}

void MultiplayerManager::countSend() {
  if (mReconnecting && !mResumes.empty()) ++mResumes.back().sendsQueued;
}

bool MultiplayerManager::deferWhileCatchingUp(std::function<void()> f) {
  if (mReplaying || !catchingUp()) return false;
  mBacklog.push_back(std::move(f));
  if (mReconnecting && !mResumes.empty()) ++mResumes.back().eventsQueued;
  return true;
}

bool MultiplayerManager::tableSettled() const { return !mRefilling && (!mGameComp || mGameComp->isSettled()); }

// Runs from the drop until the table is current: everything that came is
// shown and the table has finished showing it. Whatever comes meanwhile,
// live or queued, waits its turn behind the rest.
engine::Task MultiplayerManager::catchUp() {
  mCatchingUp = true;
  double waitingSince = device().time();
  while (mReconnecting || !mBacklog.empty() || !tableSettled()) {
    const bool waitedLong = device().time() - waitingSince >= kCatchUpWait;
    if (mReconnecting || (!tableSettled() && !waitedLong)) {
      if (mReconnecting) waitingSince = device().time();
      co_await engine::nextFrame();
      continue;
    }
    if (!tableSettled()) device().log().debug("catching up: the table did not settle; going on");
    if (mBacklog.empty()) break;
    auto next = std::move(mBacklog.front());
    mBacklog.pop_front();
    mReplaying = true;
    next();
    mReplaying = false;
    waitingSince = device().time();
  }
  mCatchingUp = false;
  if (!mResumes.empty() && mResumes.back().currentAt < 0) mResumes.back().currentAt = device().time();
  device().log().debug("caught up");
}

}  // namespace zepo
