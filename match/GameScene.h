#pragma once
#include <array>
#include <string>
#include <vector>

#include "cards/Constants.h"
#include "cards/Deck.h"
#include "cards/HandLayout.h"
#include "cards/Player.h"
#include "table/HandRules.h"
#include "table/Event.h"
#include "table/Move.h"
#include "table/TableState.h"
#include "engine/Component.h"
#include "engine/ui/Clip.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "match/TableObserver.h"
#include "match/TableSound.h"
#include "match/online/OnlineTable.h"

namespace zepo {

class MultiplayerManager;
class ChatComp;
class Timer;
class ResultScreen;
class TableSound;

// The table: one game from the deal to game over. Its operations are split
// over files by concern (start and deal, turn cycle, playing and effects,
// drawing and refill, the ZEPO call, game over and dialogs).
class GameScene : public engine::Component, public OnlineTable {
 public:
  // Its delayed calls, by name.
  struct Calls {
    static constexpr engine::Method createNewCards{"createNewCards"};
    static constexpr engine::Method endAfterOpponentLeft{"endAfterOpponentLeft"};
    static constexpr engine::Method hideBLEFinfo{"hideBLEFinfo"};
    static constexpr engine::Method hideColorChangeAnim{"hideColorChangeAnim"};
    static constexpr engine::Method hideConnectProblem{"hideConnectProblem"};
    static constexpr engine::Method hidePlusCardAnim{"hidePlusCardAnim"};
    static constexpr engine::Method hideSkipAnim{"hideSkipAnim"};
    static constexpr engine::Method hideTimeOutCatchInfo{"hideTimeOutCatchInfo"};
    static constexpr engine::Method hideWildCardAnim{"hideWildCardAnim"};
    static constexpr engine::Method invokeSetTurnOnTimeout{"invokeSetTurnOnTimeout"};
    static constexpr engine::Method notifyCardTaken{"notifyCardTaken"};
    static constexpr engine::Method onGameOver{"onGameOver"};
    static constexpr engine::Method onNewCardTakenByPlayer{"onNewCardTakenByPlayer"};
    static constexpr engine::Method playLoseSound{"playLoseSound"};
    static constexpr engine::Method playWinSound{"playWinSound"};
    static constexpr engine::Method rematchCountdownTick{"rematchCountdownTick"};
    static constexpr engine::Method setTurnFinish{"setTurnFinish"};
    static constexpr engine::Method showAnnounceZEPO{"showAnnounceZEPO"};
    static constexpr engine::Method showInterstitialAds{"showInterstitialAds"};
    static constexpr engine::Method showTakeFromDeck{"showTakeFromDeck"};
  };
  static constexpr int DIRECTION_CLOCKWISE = 0;
  static constexpr int DIRECTION_ANTICLOCKWISE = 1;
  static constexpr float kThinkingDelays[5] = {0.8f, 0.4f, 0.5f, 1.7f, 1.0f};
  static constexpr float kLandingAngles[5] = {90, 10, 80, 100, 50};

  GameScene();

  // --- game state (with what OnlineTable holds: the discard pile, the colour
  // and rank in force, whose turn, the last action, the game-over flags)
  PlayerList mPlayers;
  CardList mCards;         // draw pile: deal from 0, draw from the back (the top)
  int32_t mPlayDirection = DIRECTION_CLOCKWISE;
  int32_t mDeckTop = 0;
  std::unique_ptr<ZEPO> mZEPO;
  std::vector<std::string> mPlayerNames;
  std::string mRoomCode;

  // --- turn and input flags
  bool mIsResetForNewGame = false;
  bool mIsCardDropped = false;
  bool mIsTimeOut = false;
  bool misCardTap = false;
  bool isCardDropComplete = false;
  bool mIsShowingQuitDlg = false;
  bool mIsBlefInfoShown = false;

  // --- other values
  float CARD_GAP_PLAYER = 70.85f;
  float CARD_GAP_AI = 30.35f;
  std::vector<engine::Vec3> mCardPlaceHolderInitPos;
  int32_t lastSkipPlayer = 0;
  int32_t lastPlusPlayer = 0;
  bool isMultipleBg = true;
  std::array<std::string, 2> mPlusCards;  // badge pictures: +2, +4

  // --- collaborators
  engine::ObjRef mSoundMgr;
  engine::ObjRef mFacebookMgr;
  MultiplayerManager* mMultiplayerMgr = nullptr;
  engine::ObjRef mCardManager;  // carries the Deck
  engine::Ref<ChatComp> mChatComp;

  // --- seat lists (index = seat)
  std::array<engine::ObjRef, 4> mCardPlaceHolders, mTimers, mProfileGlows, mProfiles, mProfileImages, mProfileNames,
      mPassButtons, mPlusCardIndicators, mSkipTurnBtns, mZEPOBtns, mZepoChallenged, mPlayerLeftText, mAwayText;
  std::array<engine::ObjRef, 2> mDirections;

  // --- single presentation objects
  engine::ObjRef mDeck, mDeckTapCard, mDropTarget, mCardRoot, mColorLayer, mBGImage, mTakeFromDeck, mPlayerZepoBtn,
      mNotification, mNotificationText, mChatIcon, mColorPickerDlg, mWildCardAnim, mColorChangeAnim, mBlefInfo,
      mScoreBoard, mResultScreen, mMenuDlg, mQuitDlg, mPlayerLeftDlg, mShareRoomCodeDlg, mJoinRoomFailedDlg,
      mConnectionLostDlg, mReconnecting;
  // Why two cards came after the timer played for the local player.
  engine::ObjRef mTimeOutCatchInfo;
  // Beside the pile: the colour chosen for a wild or +4, by its shape as well as its hue.
  engine::ObjRef mWildColorMarker;

  // --- start and deal
  void onCardsGenerated(CardList& cards);
  void updateCardIndices(const std::vector<int>& inList) override;
  std::vector<int> getShuffledCardIndices() override;
  std::vector<int> shuffleIndexes(std::vector<int>& inList);
  engine::Task dealCardsEx();
  int getAnOpenCard() const;
  void openACard(Card& card);
  void updateBgColor(int color);
  // Shows the shape of `color` beside a wild or +4 on top of the pile; hides it otherwise.
  void updateWildColorMarker(int color);
  void enableDeck(bool val);
  Card* getLastDroppedCard() const;
  void cacheCardPlaceHoldersInitPos();
  void resetCardPlaceHolders();
  void updateJoinedPlayers(const std::vector<RoomMemberPtr>& players) override;
  CardList getGroupedCards(const CardList& cards) const;
  void sortCards(Player& player);
  void onCardDealComplete(int pIndex);
  void shiftPlaceHolderCard(int playerIndex);
  void highlightDropableCards(Player& player, const CardList& droppable);
  void dehighlightPlayerCards();
  void showNotification(const std::string& text);
  void hideNotification() override;

  // --- seat profiles
  void updatePlayerPics();
  void updateProfileNames();
  // Says "computer" under the name of every computer-played seat.
  void markComputerSeats();
  void loadPlayerPicFromResource();
  void showAllProfiles();
  void hideAllProfiles();
  // A profile received from the member `playerID`.
  void updateProfileInfo(int playerID, int localPicID, const std::string& name, const std::string& url);
  // The profile and chat messages, plugged into the multiplayer manager.
  void registerProfileAndChatMessages();
  void onChatButtonTap();

  // --- turn cycle
  void setTurn() override;
  void onMyTurn();
  void onAiTurn();
  engine::Task playAI(PlayerPtr player);
  Player* getNextPlayer(int curPlayerID, bool skipNext) override;
  Player* getNextPlayerEx(int curPlayerID, bool skipNext);
  void startTimer(int playerSeat);
  void stopTimer(int whichPlayer);
  void stopTimerForOthers(int curIndex);
  void onPlayTimerAboutToEnd(int id);
  void onPlayTimeOutEx(int playerSeat);
  void onPlayTimeOut(int playerID) override;
  void invokeSetTurnOnTimeout();
  void setTurnOver(int playerSeat, bool isSkipNextPlayer);
  void setTurnFinish();
  void hideAllPassButtons();
  void onPassByplayer();
  void showPlayDirection();
  void onPlayDirRotationComplete();
  Timer* timerOf(int seat) const;
  // The turn's clock: the deadline lives in mTable; the seat whose clock
  // runs (-1: none) is checked against it once a frame, and its ring drawn.
  table::TableState mTable;
  int mClockSeat = -1;
  // The table's clock: the device's, plus the time the app spent in the
  // background, which counts against the running turn.
  double tableNow() const;
  void watchTurnClock();
  double turnSecondsLeft() const override { return mTurnLeft; }

  // --- the local game through the table model (TableModel.cpp): every move
  // is applied to mTable, and what it says happened is what the table shows.
  // Online the room's one order of moves decides, and the model is not yet
  // asked.
  bool modelled() const;
  bool offline() const;
  // The model from what the table holds (hands, piles, colour, rank,
  // direction, whose turn), for a table set up by hand.
  void modelFromTable();
  bool passTurnByRules() override;

  // --- playing and effects
  void onCardSelected(engine::GameObject* cardObj);
  void dropACard(int playerSeatId, Card& card) override;
  void onCardDropComplete(int index);
  void onColorSelected(int color);
  void applyOwnColour(int color) override;
  void onColorChangedByOther(int color) override;
  void showColorPicker();
  void hideColorPicker();
  void showColorChangeAnim();
  void hideColorChangeAnim();
  engine::Color getDroppedColor() const;
  void showWildCardAnim();
  void hideWildCardAnim();
  void showSkipAnimation(int playerSeatIndex);
  void hideSkipAnim();
  void showPlusCardAnimation(int playerIndex, const std::string& image);
  void hidePlusCardAnim();

  // --- drawing and refill
  void onPlayerDeckTap();
  void onOtherPlayerDeckTap(int whichPlayer) override;
  void onOwnTakeRelayed() override;
  void onOwnMoveRefused() override;
  void onOwnTurnPlayedFor() override;
  void notifyCardTaken();
  void showTakeFromDeck();
  void hideTakeFromDeck();
  void onNewCardTakenByPlayer();
  Card* onAddNewCard(int pIndex);
  engine::Task DealNumOfCards(int howMany, int toPlayer, bool sendFinish, bool isPlusF);
  // Moves cards from under the pile's top two back under the draw pile:
  // `count` of them, or (count < 0) all of them.
  engine::Task onDeckEmpty(int count = -1) override;

  // --- the ZEPO call
  void showAnnounceZEPO();
  void announceZEPO(int playerIndex);
  void makeZEPOAnnouncement(int playerSeat) override;
  void onPlayerHitZepo();
  void showBLEFinfo();
  void hideBLEFinfo();
  void showTimeOutCatchInfo();
  void hideTimeOutCatchInfo();
  void onCatch(int playerSeat) override;
  // A seat's call bubble goes once its hand holds anything but one card.
  void refreshZepoBubble(int seat);
  void hideZepoBubbles();

  // --- game over, dialogs and the next game
  void onGameOver() override;
  void showResult(const std::vector<int>& winOrder) override;
  void playWinSound();
  void playLoseSound();
  void onContinueGame();
  // The result screen's Play again after a random match: a new room of the
  // same size is sought at once.
  void onPlayAgainRandom();
  bool mSeeksRandomRoom = false;  // this table was opened to seek a random room
  void resetForNewGame() override;
  void onPlayAgainAsked(int memberNumber) override;
  // Seconds a player who has not pressed Continue keeps the result after
  // another asked for a new game.
  static constexpr int kRematchCountdown = 10;
  void rematchCountdownTick();
  void createNewCards();
  void onQuitGame();
  void onBackPressed();
  void showMenuDlg();
  void hideMenuDlg();
  void onShowQuitDlg();
  void showQuitDlg();
  void hideQuitDlg();
  void onQuitDlgHideComplete();
  void onQuitGameYes();
  void onQuitGameNo();
  void showInterstitialAds();
  void onBgSoundStateChanged(bool val);

  // --- matchmaking's dialogs and notices
  void updateNotificationText(const std::string& text);
  void onJoinPrivateRoomFalied() override;
  void onConnectionLost() override;
  void showConnectProblem(const std::string& why) override;
  static constexpr double kConnectProblemSeconds = 6;
  // How long the last opponent's departure shows before the game ends.
  static constexpr double kOpponentLeftNoticeSeconds = 2;
  void onFindNewPlayer();
  void onPrivateRoomCreated(const std::string& roomCode) override;
  void showPrivateRoomShareDlg();
  void sharePrivateRoom();
  void hidePrivateRoomShareDlg();
  void hidePrivateRoomShareDlgEx() override;
  // --- departures during the game
  void onPlayerDisconnected(int playerID) override;
  // `who`: the name of the player who left, in the dialog's title.
  void showPlayerLeftDlg(const std::string& message, const std::string& who = "");
  // The result takes the departure dialog's place.
  void hidePlayerLeftDlg();
  void showPlayerLeft(int seatId);
  int getActivePlayersCount() const;
  void onForceEndGame();
  // --- links that drop and come back (AwayNotices.cpp)
  void showMemberAway(int memberNumber, bool away) override;
  void showReconnecting(bool on) override;
  bool isSettled() const override;
  // Hands by member number, both piles in order, colour, rank, direction
  // and whose turn: equal on every member of a room between moves.
  std::string tableDigest() const;
  // Dialog controls: the title screen (leaving any room first), or this
  // table once more with the same game-mode settings.
  void leaveToTitle();
  // The title's code field again, holding the code that found no room.
  void retypeRoomCode();
  void reloadTable();

  // Each frame looks for the back key, and for the turn's time while it runs;
  // otherwise input wakes a window.
  bool needsFrames() const override { return mClockSeat >= 0; }

  // --- helpers shared by the files
  int numSeated() const { return static_cast<int>(mPlayers.size()); }
  Player* playerAtSeat(int seat) const override;
  Player* playerById(int memberNumber) const override;
  Deck* deck() const;
  void runOnTable(engine::Task task) override { startCoroutine(std::move(task)); }
  TableObserver* observer() const { return mObserver; }
  TableSound& sound();
  // Dialog convention: switch the layer on and grow its "dlg" panel, or
  // shrink it and then switch the layer off.
  void showDialog(engine::GameObject& layer, float seconds, const char* panel = "dlg");
  void hideDialog(engine::GameObject& layer, float seconds, std::function<void()> then = {},
                  const char* panel = "dlg");
  void scaleIn(engine::GameObject& o, float seconds);
  void scaleOut(engine::GameObject& o, float seconds, float delay = 0);

 protected:
  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void start() override;
  void update(float dt) override;
  void onAppPause(bool paused) override;

 private:
  void bindNamedMethods();
  void setUpSeatProfiles();
  // A downloaded picture into a seat's "fb" holder; it becomes the texture
  // of whoever holds member `memberNumber` at that seat when it arrives.
  engine::Task loadSeatPicture(int seat, int memberNumber, std::string url);
  void setTurnOverNow(int playerSeat);
  // Applies a local move; false (with a debug line) when the rules refuse it.
  bool applyToModel(const table::Move& m, const char* what, std::vector<table::Event>* events = nullptr);
  // A local deal: who gets which card, and the card opened, as the model dealt them.
  std::vector<table::Event> mDealShown;
  bool mModelled = false;  // this game runs on mTable
  Card* cardObjectOf(int id) const;
  // What the last moves gave that the table has still to show: the seat and
  // count of a penalty, a seat caught, and the card a move laid.
  struct Shown {
    int penaltySeat = -1, penaltyCount = 0;
    int caughtSeat = -1;
    int laid = -1;
    int drew = 0;
  } mShown;
  void beginModelTurn();
  engine::Task modelTurnAfterCatch();
  void timeOutByModel(int seat);
  // The colour chosen (by the picker, a computer or the time-out) shown.
  void showColourChosen(int color);
  engine::Task catchDelayThenNext();
  std::vector<engine::Subscription> mSubs;
  TableObserver* mObserver = nullptr;
  std::unique_ptr<TableSound> mSound;
  double mBackgroundSeconds = 0, mPausedAt = 0;
  // What the ring shows: the time left of the running turn, as of the last
  // frame, or of the one that ran out; a full turn after any stop.
  float mTurnLeft = static_cast<float>(table::kTurnSeconds);
  int mDropIndex = 0;          // seat that laid the flying card
  bool mTimedOutDuringTake = false;
  bool mOwnTurnPlayedByTimer = false;  // this turn of ours ran out and was played for us
  bool mColourSent = false;  // online: the local colour is on its way
  // Online: our colour came back while our wild or +4 was still in flight;
  // it is applied when the card lands. -1: none waits.
  int mOwnColourWaiting = -1;
  bool applyWaitingColour();
  void applyColour(int color);
  bool mGameOverRan = false;
  bool mContinuePressed = false;  // our player asked for the rematch
  int mRematchCountdown = 0;      // seconds left on the result, 0: none running
  std::string mRematchAsker;
  void showRematchNotice();
  // Sequences that are still changing the table: the deal, cards in
  // flight to the pile, penalty deals.
  int mDealing = 0, mInFlight = 0;
  // Counts a sequence while it lives: a coroutine ended early ends it too.
  struct Busy {
    int& n;
    explicit Busy(int& c) : n(c) { ++n; }
    ~Busy() { --n; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
  };
};

}  // namespace zepo
