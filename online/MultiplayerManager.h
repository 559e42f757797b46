#pragma once
#include <memory>
#include <vector>

#include "cards/CardTypes.h"
#include "engine/Component.h"
#include "online/RoomService.h"

namespace zepo {

class GameScene;

// Sits beside the table. Reaches the room service for online play; in a
// local game it applies every operation directly and sends nothing.
class MultiplayerManager : public engine::Component {
 public:
  int32_t MIN_PLAYERS = 4;
  int32_t numOfFakePlayers = 0;
  int32_t mNumOfActivePlayers = 0;
  int32_t mDealAck = 0;
  int32_t mTurnOverAck = 0;
  int32_t mNewCardAck = 0;
  int32_t mCardCreatedAck = 0;
  int32_t mMainTimer = 0;
  ACTION_CARDS lastAct = ACTION_CARDS::None;
  bool mGameStarted = false;
  bool mIsPlayAgainSentToAll = false;
  GameScene* mGameComp = nullptr;

  MultiplayerManager();
  void setRoomService(std::unique_ptr<RoomService> r) { mRoom = std::move(r); }
  RoomService& room() const { return *mRoom; }
  bool isConnected() const { return mRoom->isConnected(); }

  void setNumOfPlayers(int number) { MIN_PLAYERS = number; }
  void init();
  void initAndCreatePrivateRoom();
  void initAndJoinPrivateRoom();
  void onDealComplete();
  bool isMasterClient() const;

  // The turn decision.
  void setTurn(ACTION_CARDS lastAction);
  // Sending operations; in a local game they apply directly or do nothing.
  void onCardDrop(int playerId, int color, int rank, int action, int score);
  void onColorChanged(int color);
  void onAddNewCard(int playerID);
  void onNewCardTaken(int playerID);
  void ackCmdExecute(int playerId, ACTION_CARDS action);
  void announceZEPO(int playerId);
  void notifyZEPOShown(int toPlayerID);
  void notifyZEPOHidden(int toPlayerID);
  void reloadDeck();
  void broadcastResult(const std::vector<int>& winOrder);
  void onTimeOut(int playerSeat);
  void onCatchToPlayer(int playerID);
  void onContinue();
  void disconnect();

 protected:
  void awake() override;

 private:
  void setUpLocalTable();
  void handToNext(bool skip);
  engine::Task executeNextTurn(bool skip);
  std::unique_ptr<RoomService> mRoom;
};

}  // namespace zepo
