// Members leaving during a game, the acknowledgements they take with them,
// and the rematch of a private room.
#include <algorithm>
#include <string>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "engine/Device.h"
#include "match/online/MultiplayerManager.h"

namespace zepo {

void MultiplayerManager::onWaitTimeOver() {
  mGameStarted = true;
  cancelInvoke(Calls::mainTimer);
  mGameComp->hideNotification();
  mOpeningSent = false;
  const int n = memberCount();
  device().log().debug("onWaitTimeOver: " + std::to_string(n) + " members");
  if (n < MIN_PLAYERS) {
    // Somebody left between the master's start and here: nobody is seated,
    // so no game can follow; say so rather than wait.
    device().log().debug("onWaitTimeOver: the room is short of members");
    mGameComp->onConnectionLost();
    return;
  }
  mNumOfActivePlayers = n;
  mGameComp->updateJoinedPlayers(mRoom->members());
  if (mRoom->isMasterClient()) {
    const std::vector<int> order = mGameComp->getShuffledCardIndices();
    sendToAll(msg::CardIndices{std::vector<int32_t>(order.begin(), order.end())});
  }
}

void MultiplayerManager::withdrawAcksOf(int memberNumber) {
  auto withdraw = [memberNumber](int32_t& counter, std::vector<int>& from) {
    if (counter == 0) return;
    auto it = std::find(from.begin(), from.end(), memberNumber);
    if (it == from.end()) return;
    from.erase(it);
    --counter;
  };
  withdraw(mDealAck, mDealAckFrom);
  withdraw(mTurnOverAck, mTurnOverAckFrom);
  withdraw(mNewCardAck, mNewCardAckFrom);
}

void MultiplayerManager::onMemberLeftDuringGame(int memberNumber) {
  --mNumOfActivePlayers;
  // A departed member's counted acknowledgement no longer stands for an
  // active member: without this the count would pass the lowered number and
  // no check would ever fire.
  withdrawAcksOf(memberNumber);
  OnlineTable& gs = *mGameComp;
  // A held seat whose hold ran out: it is gone, not away.
  if (isAway(memberNumber)) {
    std::erase(mAway, memberNumber);
    gs.showMemberAway(memberNumber, false);
  }
  if (gs.mCurPlayerIndex == -1 && !gs.mIsGameOver && mRoom->isMasterClient() && !mOpeningSent &&
      mDealAck > 0 && countComplete(mDealAck)) {
    // The first turn was the old master's to decide; every deal has ended.
    setTurn(ACTION_CARDS::None);
  }
  gs.onPlayerDisconnected(memberNumber);
}

// The room went with its server: told at once, as the departure of every
// other member, rather than as a lost connection once the seat hold is over.
void MultiplayerManager::onRoomGone(const std::string& cause) {
  if (!mGameStarted || !mGameComp) return onConnectionLost(cause);
  device().log().debug("room gone: " + cause);
  if (mReconnecting || !mBacklog.empty()) {
    mReconnecting = false;
    mBacklog.clear();
    mGameComp->showReconnecting(false);
  }
  std::vector<int> others;
  for (int seat = 1; seat < MIN_PLAYERS; ++seat)
    if (Player* p = mGameComp->playerAtSeat(seat); p && p->mIsActive) others.push_back(p->mID);
  for (int number : others) onMemberLeftDuringGame(number);
}

// --- the rematch

void MultiplayerManager::onContinue() {
  if (mRoom->isMasterClient()) onPlayAgainReqToMaster(localNumber());
  else sendToMaster(msg::PlayAgainRequest{});
}

// The master starts a rematch only where it would itself: its own game is
// over, in a private room that is still full.
bool MultiplayerManager::rematchAllowed() const {
  return mGameComp && mGameComp->mIsGameOver && Constants::of(device()).PLAY_WITH_FRIENDS &&
         memberCount() == MIN_PLAYERS;
}

void MultiplayerManager::onPlayAgainReqToMaster(int requester) {
  device().log().debug(std::string("onPlayAgainReqToMaster ") + (mIsPlayAgainSentToAll ? "True" : "False"));
  if (mIsPlayAgainSentToAll || !rematchAllowed()) return;
  mIsPlayAgainSentToAll = true;
  mRematchDue = true;
  mCardCreatedAck = 0;
  mCardCreatedFrom.clear();
  sendToAll(msg::PlayAgain{requester});
}

// Each table clears for the new game once its player has seen the result:
// the master deals when every table has made its cards.
void MultiplayerManager::onPlayAgain(int requester) { mGameComp->onPlayAgainAsked(requester); }

// Counted once per member, and only while the rematch the master started
// waits for its cards: a late or repeated one deals nothing again.
void MultiplayerManager::cardCreatedAck(int sender) {
  if (!mRematchDue) return device().log().debug("ignored cardCreatedAck from " + std::to_string(sender) + ": no rematch waits for it");
  if (std::find(mCardCreatedFrom.begin(), mCardCreatedFrom.end(), sender) != mCardCreatedFrom.end())
    return device().log().debug("ignored cardCreatedAck from " + std::to_string(sender) + ": counted already");
  mCardCreatedFrom.push_back(sender);
  if (++mCardCreatedAck < MIN_PLAYERS) return;
  mCardCreatedAck = 0;
  mRematchDue = false;
  continueNewGame();
}

void MultiplayerManager::continueNewGame() {
  if (memberCount() != MIN_PLAYERS || !mRoom->isMasterClient()) return;
  if (Constants::of(device()).PLAY_WITH_FRIENDS) mGameComp->hidePrivateRoomShareDlgEx();
  cancelInvoke(Calls::startWaitTimer);
  onWaitTimeOut();
}

}  // namespace zepo
