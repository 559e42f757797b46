#include "match/online/MultiplayerManager.h"

#include <algorithm>
#include <string>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "engine/Device.h"
#include "online/RoomNames.h"
#include "online/RoomServiceFactory.h"
#include "table/Rules.h"

namespace zepo {

using table::actionName;

MultiplayerManager::MultiplayerManager() : mRoom(std::make_unique<OfflineRoomService>()) {
  mLocalSeconds = localSecondsOfMinute;
  mRandomRoomName = makeRandomRoomName;
  bindMethod(Calls::mainTimer, [this] { mainTimer(); });
  bindMethod(Calls::startWaitTimer, [this] { startWaitTimer(); });
  bindMethod(Calls::ackTimedOut, [this] { ackTimedOut(); });
  registerMatchMessages();
}

MultiplayerManager::~MultiplayerManager() {
  if (mRoom) mRoom->setListener(nullptr);
}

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

// --- the turn decision: applied directly in a local game, sent to all online

void MultiplayerManager::setTurn(ACTION_CARDS lastAction) {
  OnlineTable& gs = *mGameComp;
  if (gs.passTurnByRules()) return;
  // Online the card laid in this turn decides, whatever an acknowledgement
  // or an ask names: a message's word must not give its sender a turn.
  if (isConnected()) lastAction = mMoves.laid ? mMoves.laidAction : ACTION_CARDS::None;
  mTurnOverAck = 0;
  mNewCardAck = 0;
  if (gs.mCurPlayerIndex == -1) {
    if (isConnected()) {
      if (mOpeningSent) return;
      mOpeningSent = true;
      mTurnDecided = true;
      sendToAll(msg::NextPlayerTurn{localNumber()});  // the master opens
      return;
    }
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
  const bool skip = table::skipsNext(lastAction, mNumOfActivePlayers);
  Player* cur = gs.playerAtSeat(gs.mCurPlayerIndex);
  if (isConnected()) mTurnDecided = true;
  if (cur && cur->mIsZEPOdisplayed) {
    if (isConnected()) sendToAll(msg::CatchToPlayer{cur->mID});
    else onCatchToPlayer(cur->mID);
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
  OnlineTable& gs = *mGameComp;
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
  if (isConnected()) {
    sendToAll(msg::NextPlayerTurn{next->mID});
    return;
  }
  gs.mCurPlayerIndex = next->mSeatID;
  gs.lastCardType = ACTION_CARDS::None;
  gs.setTurn();
}

// --- sending operations; in a local game they apply directly or do nothing

void MultiplayerManager::onDealComplete() {
  if (!isConnected()) {
    ++mDealAck;
    setTurn(ACTION_CARDS::None);
    return;
  }
  auto self = mRoom->localMember();
  room::MemberRecord rec;
  if (self) {
    rec.number = self->number;
    rec.nickname = self->nickname;
  }
  // To every member, not the master alone: a member that becomes master
  // before the first turn then holds the count and can open the game.
  sendToAll(msg::DealAck{rec});
}

// A move goes to all, its sender included: every table applies it when the
// room relays it, so all apply the same moves in the same order.
void MultiplayerManager::onCardDrop(int playerId, int color, int rank, int action, int score) {
  sendToAll(msg::CardDropped{playerId, color, rank, action, score});
}

void MultiplayerManager::onColorChanged(int color) { sendToAll(msg::ColourChanged{color}); }

void MultiplayerManager::onAddNewCard(int playerID, bool timeOut) {
  sendToAll(msg::NewCardToPlayer{playerID, timeOut});
}

void MultiplayerManager::onNewCardTaken(int playerID) {
  if (!isConnected()) {
    setTurn(ACTION_CARDS::None);
    return;
  }
  // The shape of the turn-over acknowledgement (a take lays no action),
  // then which take of the turn it is for.
  sendToAll(msg::NewCardTaken{playerID, static_cast<int32_t>(ACTION_CARDS::None), mAckSerial, mAckTake});
}

void MultiplayerManager::ackCmdExecute(int playerId, ACTION_CARDS action) {
  if (!isConnected()) {
    setTurn(action);
    return;
  }
  device().log().debug("ackCmdExecute: " + std::to_string(playerId) + " " + actionName(action));
  sendToAll(msg::AckTurnOver{playerId, static_cast<int32_t>(action), mAckSerial});
}

void MultiplayerManager::announceZEPO(int playerId) { sendToOthers(msg::ZepoAnnounced{playerId}); }
// To the others only: the table has set its own player's flag already, and
// its own copy could arrive after the call and set it again.
void MultiplayerManager::notifyZEPOShown(int toPlayerID) { sendToOthers(msg::ZepoShown{toPlayerID}); }
void MultiplayerManager::notifyZEPOHidden(int toPlayerID) { sendToOthers(msg::ZepoHidden{toPlayerID}); }

void MultiplayerManager::reloadDeck() {
  if (!isConnected()) {
    mGameComp->runOnTable(mGameComp->onDeckEmpty());
    return;
  }
  if (!mRoom->isMasterClient()) return;
  // The pile as it will be once the refills already named have run.
  const int notYetMoved = mRefillPromised - mGameComp->mRefillMoved;
  const int count = static_cast<int>(mGameComp->mDroppedCards.size()) - notYetMoved - 2;
  if (count <= 0) return;
  mRefillPromised += count;
  sendToAll(msg::ReloadDeck{count});
}

void MultiplayerManager::askMasterToSetTurn(ACTION_CARDS lastAction) {
  sendToAll(msg::AskMasterToSetTurn{static_cast<int32_t>(lastAction)});
}

void MultiplayerManager::broadcastResult(const std::vector<int>& winOrder) {
  sendToOthers(msg::GameResult{std::vector<int32_t>(winOrder.begin(), winOrder.end())});
}

void MultiplayerManager::broadcastProfile(int playerID, int localPicID, const std::string& name,
                                          const std::string& url) {
  sendToOthersBuffered(msg::ProfileInfo{playerID, localPicID, name, url});
}

void MultiplayerManager::sendCardCreatedAckToMaster() { sendToMaster(msg::CardCreatedAck{}); }

void MultiplayerManager::onBroadcastMyChat(const std::string& name, const std::string& message) {
  if (mRoom->inRoom()) sendToOthers(msg::ChatLine{name, message, localNumber()});
}

void MultiplayerManager::onTimeOut(int playerSeat) {
  if (!isConnected()) {
    mGameComp->onPlayTimeOut(playerSeat);
    return;
  }
  mTimedOutSerial = mMoves.serial;
  if (playerSeat == 0) {
    // Every member plays its own player's turn that ran out: a move of a
    // player only ever comes from its own member, so no move made in time
    // can cross one made for it, whatever the latency.
    if (mReconnecting) {
      // Away, it would reach the room late; the master plays it.
      device().log().debug("onTimeOut: our link is down; the master plays this turn");
      return;
    }
    if (mTurnDecided) {
      device().log().debug("onTimeOut: the turn is decided already");
      return;
    }
    mGameComp->onPlayTimeOut(playerSeat);
    return;
  }
  // Another member's player: its own member plays it. Only a seat whose
  // member has gone is the master's to pass on.
  if (!isMasterClient() || mTurnDecided) return;
  Player* p = mGameComp->playerAtSeat(playerSeat);
  if (p && !p->mIsActive) mGameComp->onPlayTimeOut(playerSeat);
  else if (p && isAway(p->mID)) playForAway(p->mID);
}

void MultiplayerManager::onCatchToPlayer(int playerID) {
  Player* p = seatedPlayer(playerID, "onCatchToPlayer");
  if (!p) return;
  p->mIsZEPOdisplayed = false;
  mGameComp->onCatch(p->mSeatID);
}

}  // namespace zepo
