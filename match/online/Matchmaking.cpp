// Connecting, finding or making a room, waiting for it to fill, the
// time-outs, dissolving, and every fall-back to a local game.
#include <string>

#include "cards/Card.h"
#include "cards/Constants.h"
#include "cards/Player.h"
#include "engine/Device.h"
#include "match/online/MultiplayerManager.h"
#include "online/RoomNames.h"

namespace zepo {

namespace {
constexpr const char* kVersion = "v2.3";
constexpr const char* kTestVersion = "v5.98";
// The room service wants a name that is not empty; the players' own names
// travel in the profile message, so this one only has to be there.
constexpr const char* kNickname = "player";
}  // namespace

int MultiplayerManager::memberCount() const { return static_cast<int>(mRoom->members().size()); }

void MultiplayerManager::init() {
  auto& c = Constants::of(device());
  if (c.PLAY_LOCAL) {
    device().log().debug("play loacl");
    onWaitTimeOut();
    return;
  }
  initConnection(isTesting);
  // A service that refused at once has already fallen back to a local game.
  if (!c.PLAY_LOCAL) mainTimer();
}

void MultiplayerManager::initAndCreatePrivateRoom() {
  mGameComp = gameObject().getComponent<OnlineTable>();
  mIsCeatePrivateRoom = true;
  initConnection(isTesting);
  MAIN_TIME_OUT = 120;
  mainTimer();
}

void MultiplayerManager::initAndJoinPrivateRoom() {
  mGameComp = gameObject().getComponent<OnlineTable>();
  initConnection(isTesting);
  MAIN_TIME_OUT = 120;
  mainTimer();
}

void MultiplayerManager::initConnection(bool testing) {
  if (!isConnected()) mRoom->connect(testing ? kTestVersion : kVersion, kNickname);
}

void MultiplayerManager::mainTimer() {
  if (mMainTimer < MAIN_TIME_OUT || mGameStarted) {
    ++mMainTimer;
    invoke(Calls::mainTimer, 1.0);
    return;
  }
  device().log().debug("onPlayTimeOut: " + std::to_string(mMainTimer));
  mMainTimer = 0;
  cancelInvoke(Calls::mainTimer);
  cancelInvoke(Calls::startWaitTimer);
  if (isConnected()) disconnect();
  if (Constants::of(device()).PLAY_WITH_FRIENDS) {
    mGameComp->onConnectionLost();
  } else {
    Constants::of(device()).PLAY_LOCAL = true;
    init();
  }
}

void MultiplayerManager::startWaitTimer() {
  ++mTimer;
  if (mTimer == TIME_OUT) {
    onWaitTimeOut();
    return;
  }
  device().log().debug("......");
  invoke(Calls::startWaitTimer, 1.0);
}

void MultiplayerManager::onWaitTimeOut() {
  cancelInvoke(Calls::mainTimer);
  cancelInvoke(Calls::startWaitTimer);
  mMainTimer = 0;
  mCardCreatedAck = 0;
  if (isConnected() && mRoom->isMasterClient()) {
    mRoom->setRoomOpen(false);
    mRoom->setRoomVisible(false);
    if (memberCount() == MIN_PLAYERS) {
      mGameStarted = true;
      mRoom->send(msg::WaitTimeOver::kName, {}, room::Target::All);
    } else {
      dissolveRoom();
    }
    return;
  }
  createGameWithDummyPlayers();
}

// Every other member is told to leave, one at a time; each then plays a
// local game when its left-room callback comes, and so does the master.
void MultiplayerManager::dissolveRoom() {
  auto self = mRoom->localMember();
  for (auto& m : mRoom->members())
    if (!self || m->number != self->number) mRoom->send(msg::LeaveRoom::kName, {}, room::Target::Member, m->number);
  disconnect();
}

void MultiplayerManager::createGameWithDummyPlayers() {
  // A timed-out attempt that then also hears its room close falls back once.
  if (mGameComp->mIsFakeAIGameStarted) {
    device().log().debug("local table already set up");
    return;
  }
  mGameComp->hideNotification();
  device().log().debug("Local player....");
  std::vector<RoomMemberPtr> members;
  for (int i = 1; i <= MIN_PLAYERS; ++i) {
    device().log().debug("adding fake player");
    members.push_back(RoomMember::computerSeat(i));
    ++numOfFakePlayers;
  }
  mGameComp->updateJoinedPlayers(members);
  mNumOfActivePlayers = static_cast<int32_t>(members.size());
  mGameComp->updateCardIndices(mGameComp->getShuffledCardIndices());
  mGameComp->mIsFakeAIGameStarted = true;
}

void MultiplayerManager::disconnect() {
  cancelInvoke(Calls::mainTimer);
  if (isConnected()) mRoom->disconnect();
}

room::RoomOptions MultiplayerManager::randomRoomOptions() const {
  room::RoomOptions o;
  o.maxPlayers = MIN_PLAYERS;
  o.cleanupBuffered = true;
  o.properties = {{"ZEPO", MIN_PLAYERS}};
  o.lobbyKeys = {"ZEPO"};
  return o;
}

// Finding no room, the server makes ours in the same step, so two players
// who seek at the same moment meet; a service that cannot answers "no room"
// and the room is made after (onJoinRandomFailed).
void MultiplayerManager::connectToRandomRoom() {
  mRoom->joinRandomOrCreateRoom({{"ZEPO", MIN_PLAYERS}}, MIN_PLAYERS, mRandomRoomName(device().clock().deltaTime()),
                                randomRoomOptions());
}

void MultiplayerManager::connectToOrCreateRoom() {
  mRoom->createRoom(mRandomRoomName(device().clock().deltaTime()), randomRoomOptions());
}

void MultiplayerManager::createPrivateRoom() {
  const int players = Constants::of(device()).NUM_OF_PLAYERS;
  // Each retry after a code in use moves on a hundredth per try, so it never
  // asks for a code it has tried, however little the clock has moved.
  mRoomCode = makeRoomCode(mLocalSeconds() + 0.01 * mCreateTries, players);
  room::RoomOptions o;
  o.maxPlayers = players;
  mRoom->createRoom(mRoomCode, o);
}

void MultiplayerManager::joinPrivateRoom() {
  mRoom->joinRoom(Constants::of(device()).PRIVATE_ROOM_CODE.value_or(""));
}

// --- callbacks

void MultiplayerManager::onConnected() {
  device().log().debug("connected");
  mRoom->setMissedHeartbeatLimit(5);
}

void MultiplayerManager::onJoinedLobby() {
  device().log().debug("joined lobby");
  // Before the join, not only after it: the room then tells the others with
  // the member itself, and a room that fills on this join seats a human.
  mRoom->setLocalProperties({{"isRealPlayer", true}});
  if (!Constants::of(device()).PLAY_WITH_FRIENDS) connectToRandomRoom();
  else if (mIsCeatePrivateRoom) createPrivateRoom();
  else joinPrivateRoom();
}

void MultiplayerManager::onJoinRandomFailed(const std::string& reason) {
  device().log().debug("random join failed: " + reason);
  connectToOrCreateRoom();
}

void MultiplayerManager::onCreateRoomFailed(const std::string& reason) {
  device().log().debug("create room failed: " + reason);
  const bool priv = Constants::of(device()).PLAY_WITH_FRIENDS;
  if (++mCreateTries >= (priv ? kPrivateCreateTries : kRandomCreateTries)) return;  // the overall time-out decides
  if (priv) {
    if (mIsCeatePrivateRoom) createPrivateRoom();
  } else {
    connectToOrCreateRoom();
  }
}

void MultiplayerManager::onJoinedRoom() {
  device().log().debug("JoinedRoom...");
  if (auto local = mRoom->localMember()) mRoom->setMemberProperties(*local, {{"isRealPlayer", true}});
  auto& c = Constants::of(device());
  if (c.PLAY_WITH_FRIENDS) {
    if (mIsCeatePrivateRoom) mGameComp->onPrivateRoomCreated(mRoomCode);
    return;
  }
  if (mRoom->isMasterClient()) startWaitTimer();
}

void MultiplayerManager::onJoinRoomFailed(const std::string& reason) {
  device().log().debug("join room failed: " + reason);
  if (Constants::of(device()).JOIN_PVT_ROOM) mGameComp->onJoinPrivateRoomFalied();
}

void MultiplayerManager::onMemberJoined(const RoomMemberPtr& member) {
  device().log().debug("member joined: " + std::to_string(member->number));
  if (memberCount() != MIN_PLAYERS) return;
  if (mRoom->isMasterClient()) {
    if (Constants::of(device()).PLAY_WITH_FRIENDS) mGameComp->hidePrivateRoomShareDlgEx();
    cancelInvoke(Calls::startWaitTimer);
    onWaitTimeOut();
  } else {
    cancelInvoke(Calls::mainTimer);
  }
}

void MultiplayerManager::onMemberLeft(const RoomMemberPtr& member) {
  if (deferWhileCatchingUp([this, member] { onMemberLeft(member); })) return;
  device().log().debug("member left: " + std::to_string(member->number));
  if (mGameStarted) {
    onMemberLeftDuringGame(member->number);
    return;
  }
  if (Constants::of(device()).PLAY_WITH_FRIENDS) {
    mGameComp->onConnectionLost();
    return;
  }
  // A room never starts with a gap: the master breaks it up.
  if (mRoom->isMasterClient()) dissolveRoom();
}

void MultiplayerManager::onFailedToConnect(const std::string& cause) {
  device().log().debug("failed to connect: " + cause);
  auto& c = Constants::of(device());
  const std::string why = mRoom->problemForPlayer();
  if (!mGameStarted && !c.PLAY_WITH_FRIENDS) {
    c.PLAY_LOCAL = true;
    init();
  } else {
    mGameComp->onConnectionLost();
  }
  // After the fall-back: the local game's start clears the notification.
  if (!why.empty() && mGameComp) mGameComp->showConnectProblem(why);
}

// Lost while seeking: the same fall-back as a failed first connect, at once.
void MultiplayerManager::onConnectionLost(const std::string& cause) {
  device().log().debug("connection lost: " + cause);
  cancelInvoke(Calls::startWaitTimer);
  if (mReconnecting || !mBacklog.empty()) {
    // The resume failed: nothing of what waits will be shown.
    mReconnecting = false;
    mBacklog.clear();
    if (mGameComp) mGameComp->showReconnecting(false);
  }
  if (mGameStarted) {
    mGameComp->onConnectionLost();
    return;
  }
  cancelInvoke(Calls::mainTimer);
  mMainTimer = 0;
  auto& c = Constants::of(device());
  if (c.PLAY_WITH_FRIENDS) {
    mGameComp->onConnectionLost();
  } else {
    c.PLAY_LOCAL = true;
    init();
  }
}

void MultiplayerManager::onServiceNote(const std::string& note) { device().log().debug(note); }

void MultiplayerManager::onLeftRoom() {
  device().log().debug("left room");
  cancelInvoke(Calls::startWaitTimer);
  auto& c = Constants::of(device());
  if (mGameStarted || c.PLAY_WITH_FRIENDS) {
    mGameComp->onConnectionLost();
    return;
  }
  c.PLAY_LOCAL = true;
  init();
}

void MultiplayerManager::onServiceError(const std::string& reason) {
  device().log().debug("room service refused: " + reason);
}

void MultiplayerManager::onLeaveRoom() { disconnect(); }

void MultiplayerManager::onAppPause(bool paused) {
  if (!mGameStarted || !isConnected()) return;
  mRoom->setBackgroundTimeout(paused && mGameComp ? mGameComp->turnSecondsLeft() : 60.0);
}

}  // namespace zepo
