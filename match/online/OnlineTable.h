#pragma once
#include <string>
#include <vector>

#include "cards/CardTypes.h"
#include "cards/Deck.h"
#include "members/RoomMember.h"
#include "engine/Coroutine.h"

namespace zepo {

class Card;
class Player;

// What the room flow reaches of the table beside it: the part of the table's
// state that a turn decision or a received move reads and sets, and the
// operations they run. The table (GameScene) is the one implementation; the
// room flow sits below it and never includes it.
class OnlineTable {
 public:
  virtual ~OnlineTable() = default;

  // --- shared table state
  CardList mDroppedCards;  // discard pile, last is the top
  CARD_COLORS DROPPED_CARD_COLOR = COLOR_RED;
  int32_t DROPPED_CARD_RANK = 1;
  int32_t mCurPlayerIndex = -1;
  ACTION_CARDS lastCardType = ACTION_CARDS::None;
  int32_t mRefillMoved = 0;  // cards the refills of this game moved
  int32_t mRefillOwed = 0;   // cards the refills received have still to move
  bool mIsEndGame = false;
  bool mIsGameOver = false;
  bool mIsFakeAIGameStarted = false;

  // --- seats
  virtual Player* playerAtSeat(int seat) const = 0;
  virtual Player* playerById(int memberNumber) const = 0;
  virtual Player* getNextPlayer(int curPlayerID, bool skipNext) = 0;
  virtual void updateJoinedPlayers(const std::vector<RoomMemberPtr>& players) = 0;

  // --- the deck
  virtual void updateCardIndices(const std::vector<int>& inList) = 0;
  virtual std::vector<int> getShuffledCardIndices() = 0;
  // Moves cards from under the pile's top two back under the draw pile:
  // `count` of them, or (count < 0) all of them.
  virtual engine::Task onDeckEmpty(int count = -1) = 0;
  // Runs a step sequence on the table, so it ends with the table.
  virtual void runOnTable(engine::Task task) = 0;

  // --- moves and turns
  virtual void setTurn() = 0;
  // A table that runs the rules itself (a local game) passes the turn as
  // they say, the catch of a call not made included: true when it did.
  virtual bool passTurnByRules() { return false; }
  // Seconds left on the turn the table shows; a full turn once its clock
  // is stopped. The room may wait this long for a member gone to the background.
  virtual double turnSecondsLeft() const = 0;
  virtual void dropACard(int playerSeatId, Card& card) = 0;
  virtual void onColorChangedByOther(int color) = 0;
  virtual void onOtherPlayerDeckTap(int whichPlayer) = 0;
  virtual void makeZEPOAnnouncement(int playerSeat) = 0;
  virtual void onCatch(int playerSeat) = 0;
  virtual void onPlayTimeOut(int playerID) = 0;
  // Online the local player's moves are applied when the room relays them
  // back, in the order every table applies them: its colour, its take, and
  // a move of its that the rules refused there (the turn runs on).
  virtual void applyOwnColour(int color) = 0;
  virtual void onOwnTakeRelayed() = 0;
  virtual void onOwnMoveRefused() = 0;
  // The master played the local player's turn: nothing more to tap in it.
  virtual void onOwnTurnPlayedFor() = 0;

  // --- game over and the next game
  virtual void onGameOver() = 0;
  virtual void showResult(const std::vector<int>& winOrder) = 0;
  virtual void resetForNewGame() = 0;
  // The master started a rematch that member `memberNumber` asked for (0:
  // not said).
  virtual void onPlayAgainAsked(int memberNumber) = 0;

  // --- matchmaking's notices and dialogs, departures
  virtual void hideNotification() = 0;
  virtual void onConnectionLost() = 0;
  // Why no server was reached, in the player's words (after the fall-back).
  virtual void showConnectProblem(const std::string& why) = 0;
  virtual void onPrivateRoomCreated(const std::string& roomCode) = 0;
  virtual void onJoinPrivateRoomFalied() = 0;
  virtual void hidePrivateRoomShareDlgEx() = 0;
  virtual void onPlayerDisconnected(int playerID) = 0;

  // --- links that drop and come back
  // "Reconnecting..." on the seat of that member, or off again.
  virtual void showMemberAway(int memberNumber, bool away) = 0;
  // "Reconnecting..." over the table while our own link is down.
  virtual void showReconnecting(bool on) = 0;
  // No move the table was given is still being shown (a card in flight, a
  // penalty deal, an effect or an acknowledgement still to come).
  virtual bool isSettled() const = 0;
};

}  // namespace zepo
