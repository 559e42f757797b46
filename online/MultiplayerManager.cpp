/*
 * Moves the turn from player to player and owns the room service of the match. While the service
 * is not connected, onDealComplete, onNewCardTaken and ackCmdExecute lead straight to setTurn,
 * which either opens the game or works out whether a player is skipped. handToNext then stores the
 * new seat in the GameScene and starts the turn there. The turn calls use mGameComp without a
 * check, so it must be set before them.
 */
#include "online/MultiplayerManager.h"

#include <string>

#include "cards/Constants.h"
#include "engine/Device.h"
#include "match/GameScene.h"
#include "online/RoomNames.h"
#include "online/RoomServiceFactory.h"

namespace zepo {

namespace {
const char* actionName(ACTION_CARDS a) {
  switch (a) {
    case ACTION_CARDS::None: return "None";
    case ACTION_CARDS::PluseTwo: return "PluseTwo";
    case ACTION_CARDS::PlusFour: return "PlusFour";
    case ACTION_CARDS::Reverse: return "Reverse";
    case ACTION_CARDS::Skip: return "Skip";
    case ACTION_CARDS::Wild: return "Wild";
  }
  return "None";
}
}  // namespace

// room() and isConnected() use mRoom without a check, so a service is in place from the start;
// awake() swaps in the one made for the device.
MultiplayerManager::MultiplayerManager() : mRoom(std::make_unique<OfflineRoomService>()) {
  mLocalSeconds = localSecondsOfMinute;
  mRandomRoomName = makeRandomRoomName;
  bindMethod("mainTimer", [this] { mainTimer(); });
  bindMethod("startWaitTimer", [this] { startWaitTimer(); });
  registerMatchMessages();
}

MultiplayerManager::~MultiplayerManager() {
  if (mRoom) mRoom->setListener(nullptr);
}

// The listener is taken off the old service before the assignment destroys it, so its teardown
// cannot call back here. r must not be null, as it is used at once.
void MultiplayerManager::setRoomService(std::unique_ptr<RoomService> r) {
  if (mRoom) mRoom->setListener(nullptr);
  mRoom = std::move(r);
  mRoom->setListener(this);
}

void MultiplayerManager::awake() { setRoomService(RoomServiceFactory::of(device()).create(device())); }

bool MultiplayerManager::isMasterClient() const {
  if (!isConnected()) return Constants::of(device()).PLAY_LOCAL;
  return mRoom->isMasterClient();
}

void MultiplayerManager::onDealComplete() {
  if (!isConnected()) {
    ++mDealAck;
    setTurn(ACTION_CARDS::None);
  }
}

void MultiplayerManager::setTurn(ACTION_CARDS lastAction) {
  GameScene& gs = *mGameComp;
  mTurnOverAck = 0;
  mNewCardAck = 0;
  // At -1 no one has had a turn yet: player 1 starts, or else whoever sits at seat 0, and
  // lastAction plays no part.
  if (gs.mCurPlayerIndex == -1) {
    Player* first = gs.playerById(1);
    if (!first) first = gs.playerAtSeat(0);
    if (!first) return;
    gs.mCurPlayerIndex = first->mSeatID;
    gs.lastCardType = ACTION_CARDS::None;
    gs.setTurn();
    return;
  }
  device().log().debug(std::string("CARD ") + actionName(lastAction) +
                       " NumOfActivePlayers: " + std::to_string(mNumOfActivePlayers));
  // A Reverse counts as a skip only between two active players; with three, skip stays false for
  // it.
  const bool skip = lastAction == ACTION_CARDS::PluseTwo || lastAction == ACTION_CARDS::PlusFour ||
                    lastAction == ACTION_CARDS::Skip ||
                    (lastAction == ACTION_CARDS::Reverse && mNumOfActivePlayers == 2);
  Player* cur = gs.playerAtSeat(gs.mCurPlayerIndex);
  // The catch is applied while mCurPlayerIndex still names this seat. The return leaves the
  // handover to the coroutine, or the turn would move twice.
  if (cur && cur->mIsZEPOdisplayed) {
    onCatchToPlayer(cur->mID);
    startCoroutine(executeNextTurn(skip));
    return;
  }
  handToNext(skip);
}

engine::Task MultiplayerManager::executeNextTurn(bool skip) {
  co_await engine::seconds(1.0);
  handToNext(skip);
}

void MultiplayerManager::handToNext(bool skip) {
  GameScene& gs = *mGameComp;
  // Checked here because the game may end during the second that executeNextTurn waits.
  if (gs.mIsEndGame) return;
  device().log().debug(std::string("SKIP NEXT: ") + (skip ? "True" : "False"));
  Player* cur = gs.playerAtSeat(gs.mCurPlayerIndex);
  Player* next = cur ? gs.getNextPlayer(cur->mID, skip) : nullptr;
  if (!next) {
    // Nobody is left to move: the game cannot go on.
    device().log().debug("setTurn: no active player, ending the game");
    if (!gs.mIsGameOver) gs.onGameOver();
    return;
  }
  gs.mCurPlayerIndex = next->mSeatID;
  gs.lastCardType = ACTION_CARDS::None;
  gs.setTurn();
}

void MultiplayerManager::onCardDrop(int, int, int, int, int) {}
void MultiplayerManager::onColorChanged(int) {}
void MultiplayerManager::onAddNewCard(int) {}
void MultiplayerManager::announceZEPO(int) {}
void MultiplayerManager::notifyZEPOShown(int) {}
void MultiplayerManager::notifyZEPOHidden(int) {}
void MultiplayerManager::broadcastResult(const std::vector<int>&) {}

void MultiplayerManager::onNewCardTaken(int) {
  if (!isConnected()) setTurn(ACTION_CARDS::None);
}

void MultiplayerManager::ackCmdExecute(int, ACTION_CARDS action) {
  if (!isConnected()) setTurn(action);
}

void MultiplayerManager::reloadDeck() {
  if (!isConnected()) mGameComp->startCoroutine(mGameComp->onDeckEmpty());
}

void MultiplayerManager::onTimeOut(int playerSeat) {
  // In a connected room only the master acts on a time-out, so one device decides it.
  if (!isConnected() || isMasterClient()) mGameComp->onPlayTimeOut(playerSeat);
}

void MultiplayerManager::onCatchToPlayer(int playerID) {
  Player* p = mGameComp->playerById(playerID);
  if (!p) return;
  // Cleared before the catch, so that a later setTurn does not catch the same display again.
  p->mIsZEPOdisplayed = false;
  mGameComp->onCatch(p->mSeatID);
}

void MultiplayerManager::onContinue() {}

void MultiplayerManager::registerMatchMessages() {
  // Only the master breaks a room up or starts its game.
  registerMessage("onLeaveRoom", [this](const room::Args&, int) { onLeaveRoom(); }, SenderRule::MasterOnly);
  registerMessage("onWaitTimeOver", [this](const room::Args&, int) { onWaitTimeOver(); }, SenderRule::MasterOnly);
}


}  // namespace zepo
