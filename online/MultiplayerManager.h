#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cards/CardTypes.h"
#include "engine/Component.h"
#include "online/RoomService.h"

namespace zepo {

class GameScene;

// Sits beside the table. Reaches the room service for online play; in a
// local game it applies every operation directly and sends nothing.
class MultiplayerManager : public engine::Component, public RoomListener {
 public:
  int32_t MIN_PLAYERS = 4;
  int32_t TIME_OUT = 20;       // ticks of the master's wait in a random room
  int32_t MAIN_TIME_OUT = 50;  // ticks of the overall time-out; 120 for private rooms
  int32_t mTimer = 0;
  bool mIsCeatePrivateRoom = false;
  std::string mRoomCode;
  bool isTesting = false;
  // The local time's seconds within the minute, for the room code.
  std::function<double()> mLocalSeconds;
  // A random room's name from the last frame's duration.
  std::function<std::string(float)> mRandomRoomName;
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
  ~MultiplayerManager() override;
  void setRoomService(std::unique_ptr<RoomService> r);
  RoomService& room() const { return *mRoom; }
  bool isConnected() const { return mRoom->isConnected(); }

  void setNumOfPlayers(int number) { MIN_PLAYERS = number; }
  void init();
  void initAndCreatePrivateRoom();
  void initAndJoinPrivateRoom();
  void initConnection(bool isTesting);
  // Matchmaking steps, by their names.
  void mainTimer();
  void startWaitTimer();
  void onWaitTimeOut();
  void createGameWithDummyPlayers();
  void connectToRandomRoom();
  void connectToOrCreateRoom();
  void createPrivateRoom();
  void joinPrivateRoom();
  // Received messages of the matchmaking.
  void onLeaveRoom();
  void onWaitTimeOver();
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

  // --- room service callbacks
  void onConnected() override;
  void onFailedToConnect(const std::string& cause) override;
  void onConnectionLost(const std::string& cause) override;
  void onJoinedLobby() override;
  void onJoinedRoom() override;
  void onJoinRoomFailed(const std::string& reason) override;
  void onJoinRandomFailed(const std::string& reason) override;
  void onCreateRoomFailed(const std::string& reason) override;
  void onMemberJoined(const RoomMemberPtr& member) override;
  void onMemberLeft(const RoomMemberPtr& member) override;
  void onLeftRoom() override;
  void onMessage(const std::string& name, const room::Args& args, int sender) override;
  void onServiceError(const std::string& reason) override;

  // Tries of a create that failed on a name in use, before the overall
  // time-out decides.
  static constexpr int kRandomCreateTries = 5;
  static constexpr int kPrivateCreateTries = 4;

 protected:
  void awake() override;
  void onAppPause(bool paused) override;

 private:
  void dissolveRoom();
  int memberCount() const;
  void handToNext(bool skip);
  engine::Task executeNextTurn(bool skip);
  std::unique_ptr<RoomService> mRoom;
  int mCreateTries = 0;
};

}  // namespace zepo
