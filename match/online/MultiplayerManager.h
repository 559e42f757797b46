#pragma once
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cards/CardTypes.h"
#include "engine/Component.h"
#include "match/online/MatchMessageTypes.h"
#include "match/online/OnlineTable.h"
#include "match/online/TurnMoves.h"
#include "online/RoomService.h"

namespace zepo {

class Player;

// Sits beside the table. Reaches the room service for online play; in a
// local game it applies every operation directly and sends nothing.
class MultiplayerManager : public engine::Component, public RoomListener {
 public:
  // Its delayed calls, by name.
  struct Calls {
    static constexpr engine::Method ackTimedOut{"ackTimedOut"};
    static constexpr engine::Method mainTimer{"mainTimer"};
    static constexpr engine::Method startWaitTimer{"startWaitTimer"};
  };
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
  OnlineTable* mGameComp = nullptr;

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
  room::RoomOptions randomRoomOptions() const;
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
  // `timeOut`: the take of a turn that ran out (it may follow a voluntary one).
  void onAddNewCard(int playerID, bool timeOut = false);
  void onNewCardTaken(int playerID);
  void ackCmdExecute(int playerId, ACTION_CARDS action);
  void announceZEPO(int playerId);
  void notifyZEPOShown(int toPlayerID);
  void notifyZEPOHidden(int toPlayerID);
  void reloadDeck();
  void broadcastResult(const std::vector<int>& winOrder);
  void askMasterToSetTurn(ACTION_CARDS lastAction);
  void broadcastProfile(int playerID, int localPicID, const std::string& name, const std::string& url);
  void sendCardCreatedAckToMaster();
  void onBroadcastMyChat(const std::string& name, const std::string& message);
  void onTimeOut(int playerSeat);
  void onCatchToPlayer(int playerID);
  void disconnect();

  // --- received moves and acknowledgements (by the message of that name)
  void setCardIndices(const std::vector<int>& indices);
  void dealACK(int sender);
  void setNextPlayerTurn(int playerID);
  void onAckTurnOver(int sender, ACTION_CARDS action);
  void onNewCardTakenACK(int sender);
  void onAskMasterToSetTurn(ACTION_CARDS action);

  // --- departures and the rematch
  void onContinue();
  void onPlayAgainReqToMaster(int requester);
  void onPlayAgain(int requester);
  void cardCreatedAck(int sender);
  void continueNewGame();

  // --- room service callbacks
  void onConnected() override;
  void onFailedToConnect(const std::string& cause) override;
  void onConnectionLost(const std::string& cause) override;
  void onJoinedLobby() override;
  void onJoinedRoom() override;
  void onJoinRoomFailed(const std::string& reason) override;
  void onJoinRandomFailed(const std::string& reason) override;
  void onRoomGone(const std::string& cause) override;
  void onCreateRoomFailed(const std::string& reason) override;
  void onMemberJoined(const RoomMemberPtr& member) override;
  void onMemberLeft(const RoomMemberPtr& member) override;
  void onLeftRoom() override;
  void onMessage(const std::string& name, const room::Args& args, int sender) override;
  void onServiceError(const std::string& reason) override;
  void onServiceNote(const std::string& note) override;
  // Links that drop and come back (AwayMembers.cpp).
  void onReconnecting() override;
  void onReconnected() override;
  void onMemberAway(const RoomMemberPtr& member) override;
  void onMemberBack(const RoomMemberPtr& member) override;

  // --- the message dispatch
  // A received message: its arguments and the member number the service
  // stamped on it (never a number taken from the arguments).
  using MessageHandler = std::function<void(const room::Args& args, int sender)>;
  enum class SenderRule {
    AnyMember,   // any member of the room
    MasterOnly,  // the current master alone; anything else is dropped with a debug line
  };
  // Other components of the table (seat profiles, chat) plug their messages
  // in here, before the room fills, without touching this class: e.g.
  //   mm.registerMessage("onReceivedChatMessge", [&](const room::Args& a, int sender) {...});
  // A name registered again replaces the earlier handler.
  void registerMessage(const std::string& name, MessageHandler handler, SenderRule rule = SenderRule::AnyMember);
  bool hasMessage(const std::string& name) const { return mHandlers.count(name) != 0; }
  // Sending; nothing goes out unless the service is connected and in a room.
  void sendToAll(const std::string& name, room::Args args = {});
  void sendToOthers(const std::string& name, room::Args args = {});
  void sendToMaster(const std::string& name, room::Args args = {});
  void sendToOthersBuffered(const std::string& name, room::Args args = {});
  void sendToMember(int memberNumber, const std::string& name, room::Args args = {});
  // The same for a message of the catalogue (MatchMessageTypes.h): its name and
  // arguments come from its struct.
  template <class M>
    requires requires { M::kName; }
  void sendToAll(const M& m) { sendToAll(M::kName, m.encode()); }
  template <class M>
    requires requires { M::kName; }
  void sendToOthers(const M& m) { sendToOthers(M::kName, m.encode()); }
  template <class M>
    requires requires { M::kName; }
  void sendToMaster(const M& m) { sendToMaster(M::kName, m.encode()); }
  template <class M>
    requires requires { M::kName; }
  void sendToOthersBuffered(const M& m) { sendToOthersBuffered(M::kName, m.encode()); }
  // Arguments read by position and type; a missing or mistyped one is empty.
  static std::optional<int32_t> intArg(const room::Args& args, size_t i);
  static std::optional<std::string> stringArg(const room::Args& args, size_t i);
  static std::optional<std::vector<int32_t>> intsArg(const room::Args& args, size_t i);
  static std::optional<room::MemberRecord> memberArg(const room::Args& args, size_t i);
  // Whether `sender` is the current master of the room.
  bool isMasterNumber(int sender) const;
  // The seated player with that member number; null (and a debug line naming
  // the message) when no seat holds it.
  Player* seatedPlayer(int memberNumber, const std::string& message) const;
  // The local member's number; 0 when not in a room.
  int localNumber() const;
  // Who sent the draw acknowledgements counted in the current step.
  const std::vector<int>& newCardAckSenders() const { return mNewCardAckFrom; }

  // --- judging moves (MoveJudge.cpp) and silent members (SilentMembers.cpp)
  // A member whose turn has run its time gets this long more for its move
  // to reach the room before the master plays the turn for it: a move made
  // in time is then always relayed first when every link is equally slow.
  static constexpr double kSilentGrace = 2.0;
  // How long the master waits past the last acknowledgement it counted
  // before it takes a silent member as acknowledged. Above the longest
  // honest spread between members' acknowledgements of one step (a +4:
  // the chooser acknowledges after its four-card deal, 2.8 s after the others).
  static constexpr double kAckTimeout = 3.0;
  // What the player on the move has done this turn (alike on every table).
  const TurnMoves& turnMoves() const { return mMoves; }

  // --- links that drop and come back (AwayMembers.cpp)
  // Whether that member's link is down and its seat held.
  bool isAway(int memberNumber) const;
  // Our own link is down; the service is resuming it.
  bool reconnecting() const { return mReconnecting; }
  // What came while our link was down is not all shown yet.
  bool catchingUp() const { return mReconnecting || mCatchingUp; }
  // One drop of our own link: when it went (our clock), when the service
  // had it back, when the table had shown everything that came meanwhile,
  // and how many room events and own sends waited.
  struct Resume {
    double lostAt = -1, backAt = -1, currentAt = -1;
    int eventsQueued = 0, sendsQueued = 0;
  };
  const std::vector<Resume>& resumes() const { return mResumes; }
  // The longest a queued event waits for the table to finish the one before.
  static constexpr double kCatchUpWait = 3.0;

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
  void registerMatchMessages();
  void registerMoveMessages();
  // The check that the master has counted every active member.
  bool countComplete(int acks) const { return acks + numOfFakePlayers == mNumOfActivePlayers; }
  engine::Task invokeTurnOver();
  // Who sent the acknowledgements counted so far in this step, so that a
  // member who leaves takes its own back with it.
  std::vector<int> mDealAckFrom, mTurnOverAckFrom, mNewCardAckFrom;
  // Counts `sender` once per step: false for a repeat, which changes nothing.
  static bool countAck(int32_t& counter, std::vector<int>& from, int sender);
  // A take by the player on the move: the draw acknowledgements count anew.
  void onTakeShown();
  // The turn and take of the last card laid or taken here: what this
  // table's acknowledgement is for, however late it goes out.
  int mAckSerial = 0, mAckTake = 0;
  void withdrawAcksOf(int memberNumber);
  void onMemberLeftDuringGame(int memberNumber);
  bool mOpeningSent = false;  // the first turn of this game has gone out
  TurnMoves mMoves;
  // The reason a move is refused, or empty when the rules allow it now.
  std::string judgeTurn(const Player& p, int sender) const;
  std::string judgeLay(const Player& p, int sender, const Card& card) const;
  std::string judgeTake(const Player& p, int sender, bool timeOut) const;
  std::string judgeZepo(const Player& p, int sender, const std::string& message) const;
  // One debug line per refused move, naming its sender.
  void refuse(const std::string& message, int sender, const std::string& why) const;
  void beginTurnMoves(const Player& p);
  void layFor(Player& p, Card& card);
  // Silent members: the master plays a turn whose move never came, and
  // takes an acknowledgement that never came as given.
  void watchTurn(int serial, int player);
  engine::Task watchTurnTask(int serial, int player);
  // The master's time-out move for `player`, when it is still due; `why` for the log.
  void playTurnFor(int player, const std::string& why);
  // `seen`: the moves of the turn the master had applied when it sent it.
  void onTurnPlayedFor(int player, int colour, int sender, std::optional<int> seen);
  engine::Task rewatchTurnTask(int serial, int player, int moves);
  void armAckTimeout();
  void ackTimedOut();
  std::string missingAcks(const std::vector<int>& from) const;
  // A rematch asked for and not yet dealt: who has made its new cards.
  bool mRematchDue = false;
  bool rematchAllowed() const;
  std::vector<int> mCardCreatedFrom;
  // The master has sent the decision of the current turn; the turn ends
  // when it comes back.
  bool mTurnDecided = false;
  // Refills run one after another, each moving the number of cards the
  // master named: what lies under the pile is the same on every member,
  // what lies on top depends on when the message came.
  std::deque<int> mRefills;
  bool mRefilling = false;
  int mRefillPromised = 0;  // on the master: cards its refill messages named
  void onReloadDeck(int count);
  engine::Task runRefills();
  struct Receiver {
    MessageHandler handler;
    SenderRule rule;
  };
  std::map<std::string, Receiver> mHandlers;
  // `master`: the master's number when the message arrived.
  void dispatch(const std::string& name, const room::Args& args, int sender, int master);
  // Links that drop: who is away, our own link, and what came meanwhile,
  // shown one step at a time as the table finishes each.
  std::vector<int> mAway;
  bool mReconnecting = false;
  std::deque<std::function<void()>> mBacklog;
  bool mCatchingUp = false;  // the backlog's task runs
  bool mReplaying = false;   // it is running one of the backlog
  std::vector<Resume> mResumes;
  int mTimedOutSerial = -1;  // the turn whose time ran out on this table
  // Defers `f` behind what is queued while catching up; false: run it now.
  bool deferWhileCatchingUp(std::function<void()> f);
  engine::Task catchUp();
  bool tableSettled() const;
  void playForAway(int player);
  void countSend();
  std::unique_ptr<RoomService> mRoom;
  int mCreateTries = 0;
};

}  // namespace zepo
