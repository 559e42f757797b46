#include "online/RoomClient.h"

#include <algorithm>

#include "online/room/Overload.h"

namespace zepo {

namespace {
using room::Overload;

RoomMemberPtr recordOf(const room::MemberRecord& r, int localNumber) {
  auto m = std::make_shared<RoomMember>();
  m->number = r.number;
  m->nickname = r.nickname;
  m->customProperties = r.properties;
  m->isLocal = r.number == localNumber;
  m->detached = false;
  return m;
}
}  // namespace

void RoomClient::connect(const std::string& version, const std::string& nickname) {
  if (mState != State::Idle) return;
  mState = State::Connecting;
  mVersion = version;
  mNickname = nickname;
  mPending = Pending::None;
  mMoving = false;
  mMoves = 0;
  post(room::Connect{version, nickname});
  if (mBackgroundTimeout != 60) post(room::SetSeatHold{mBackgroundTimeout});
}

void RoomClient::joinRandomRoom(const room::Properties& expected, int expectedMaxPlayers) {
  if (mState != State::Connected) return;
  mPending = Pending::Random;
  post(room::JoinRandom{expected, expectedMaxPlayers});
}

void RoomClient::createRoom(const std::string& name, const room::RoomOptions& options) {
  if (mState != State::Connected) return;
  mPending = Pending::Create;
  mAskedName = name;
  post(room::CreateRoom{name, options});
}

void RoomClient::joinRoom(const std::string& name) {
  if (mState != State::Connected) return;
  mPending = Pending::ByName;
  mAskedName = name;
  post(room::JoinRoom{name});
}

void RoomClient::setRoomOpen(bool open) {
  if (mState == State::Connected && mInRoom) post(room::SetRoomFlags{open, std::nullopt});
}

void RoomClient::setRoomVisible(bool visible) {
  if (mState == State::Connected && mInRoom) post(room::SetRoomFlags{std::nullopt, visible});
}

RoomMemberPtr RoomClient::memberNumbered(int number) const {
  for (auto& m : mMembers)
    if (m->number == number) return m;
  return nullptr;
}

RoomMemberPtr RoomClient::localMember() const { return mInRoom ? memberNumbered(mLocalNumber) : nullptr; }
RoomMemberPtr RoomClient::masterMember() const { return mInRoom ? memberNumbered(mMasterNumber) : nullptr; }

void RoomClient::markMaster() {
  for (auto& m : mMembers) m->isMaster = m->number == mMasterNumber;
}

void RoomClient::setMemberProperties(RoomMember& member, const room::Properties& properties) {
  if (member.detached) {
    for (auto& [k, v] : properties) member.customProperties[k] = v;
    return;
  }
  auto local = localMember();
  if (local.get() != &member) return;  // another member's table is not ours to change
  for (auto& [k, v] : properties) {
    member.customProperties[k] = v;
    mLocalProperties[k] = v;
  }
  if (mState == State::Connected) post(room::SetMemberProperties{properties});
}

void RoomClient::setLocalProperties(const room::Properties& properties) {
  if (auto local = localMember()) return setMemberProperties(*local, properties);
  for (auto& [k, v] : properties) mLocalProperties[k] = v;
  if (mState == State::Connected) post(room::SetMemberProperties{properties});
}

void RoomClient::send(const std::string& name, room::Args args, room::Target target, int member) {
  if (mState == State::Connected && mInRoom) post(room::SendMessage{name, std::move(args), target, member});
}

void RoomClient::leaveRoom() {
  if (mState == State::Connected && mInRoom) post(room::LeaveRoom{});
}

void RoomClient::disconnect() {
  if (mState == State::Idle || mState == State::Closing) return;
  mState = State::Closing;
  post(room::Disconnect{});
}

void RoomClient::setBackgroundTimeout(double seconds) {
  mBackgroundTimeout = seconds;
  if (mState == State::Connected || mState == State::Connecting) post(room::SetSeatHold{seconds});
}

void RoomClient::clearRoom() {
  mInRoom = false;
  mMembers.clear();
  mRoomName.clear();
  mLocalNumber = mMasterNumber = 0;
}

void RoomClient::joinFailed(Pending kind, const std::string& reason) {
  RoomListener* l = mListener;
  if (!l) return;
  switch (kind) {
    case Pending::Random: l->onJoinRandomFailed(reason); break;
    case Pending::ByName: l->onJoinRoomFailed(reason); break;
    case Pending::Create: l->onCreateRoomFailed(reason); break;
    case Pending::None: break;
  }
}

// The game's join goes on at another node: a fresh session there that
// carries this one's version, nickname, seat hold and member table, then
// the join by name. The game hears nothing of the move but the join's end.
void RoomClient::follow(const room::Redirect& r) {
  constexpr int kMaxMoves = 3;  // nodes whose directories disagree must not bounce us forever
  const Pending kind = mPending;
  const bool joining = kind == Pending::Random || kind == Pending::ByName;
  if (mState != State::Connected || mInRoom || !joining) return;
  if (mMoves >= kMaxMoves || !moveTransport(r.address)) {
    mPending = Pending::None;
    mMoving = false;
    return joinFailed(kind, "cannot follow the redirect to " + r.address);
  }
  ++mMoves;
  mMoving = true;
  mAskedName = r.room;
  post(room::Connect{mVersion, mNickname});
  if (mBackgroundTimeout != 60) post(room::SetSeatHold{mBackgroundTimeout});
  if (!mLocalProperties.empty()) post(room::SetMemberProperties{mLocalProperties});
  post(room::JoinRoom{r.room});
}

void RoomClient::finish() {
  mState = State::Idle;
  mPending = Pending::None;
  mMoving = false;
  clearRoom();
  closeTransport();
}

void RoomClient::receive(const room::Event& event) {
  RoomListener* l = mListener;
  // While closing only the end of the room and of the connection matter.
  if (mState == State::Closing && !std::holds_alternative<room::LeftRoom>(event) &&
      !std::holds_alternative<room::Disconnected>(event))
    return;
  if (mState == State::Idle) return;
  std::visit(Overload{
                 [&](const room::Connected&) {
                   if (mMoving) return;  // the game was told once, on the first node
                   mState = State::Connected;
                   if (l) l->onConnected();
                 },
                 [&](const room::ConnectRefused& e) {
                   const bool moving = mMoving;
                   finish();
                   if (!l) return;
                   if (moving) l->onConnectionLost("refused by the node redirected to: " + e.reason);
                   else l->onFailedToConnect(e.reason);
                 },
                 [&](const room::JoinedLobby&) {
                   if (!mMoving && l) l->onJoinedLobby();
                 },
                 [&](const room::JoinedRoom& e) {
                   const bool asked = !mInRoom && mPending != Pending::None &&
                                      (mPending == Pending::Random || e.name == mAskedName);
                   if (!asked) {
                     if (l) l->onServiceNote("ignored joined room " + e.name + ": not asked for");
                     return;
                   }
                   if (e.maxPlayers < 1 || e.maxPlayers > kMaxRoomMembers ||
                       e.members.size() > static_cast<size_t>(e.maxPlayers))
                     return protocolFault("a room of " + std::to_string(e.members.size()) + " members, at most " +
                                          std::to_string(e.maxPlayers));
                   for (size_t i = 0; i < e.members.size(); ++i)
                     for (size_t j = 0; j < i; ++j)
                       if (e.members[i].number == e.members[j].number)
                         return protocolFault("member " + std::to_string(e.members[i].number) + " twice in a room");
                   mPending = Pending::None;
                   mMoving = false;
                   mMoves = 0;
                   mInRoom = true;
                   mRoomName = e.name;
                   mMaxPlayers = e.maxPlayers;
                   mOpen = e.open;
                   mVisible = e.visible;
                   mLocalNumber = e.localNumber;
                   mMasterNumber = e.masterNumber;
                   mMembers.clear();
                   for (auto& r : e.members) mMembers.push_back(recordOf(r, mLocalNumber));
                   markMaster();
                   if (l) l->onJoinedRoom();
                 },
                 [&](const room::JoinFailed& e) {
                   // After a move the join by name stands for what the game asked.
                   const Pending asked = mMoving ? mPending
                                         : e.kind == room::JoinKind::Random ? Pending::Random
                                         : e.kind == room::JoinKind::ByName ? Pending::ByName
                                                                             : Pending::Create;
                   mPending = Pending::None;
                   mMoving = false;
                   mMoves = 0;
                   joinFailed(asked, e.reason);
                 },
                 [&](const room::MemberJoined& e) {
                   if (!mInRoom) return;
                   // The list is bounded by the room's maximum, so each join costs the same.
                   if (memberNumbered(e.member.number))
                     return protocolFault("member " + std::to_string(e.member.number) + " joined twice");
                   if (mMembers.size() >= static_cast<size_t>(mMaxPlayers))
                     return protocolFault("a member joined a full room of " + std::to_string(mMaxPlayers));
                   auto m = recordOf(e.member, mLocalNumber);
                   mMembers.push_back(m);
                   markMaster();
                   if (l) l->onMemberJoined(m);
                 },
                 [&](const room::MemberLeft& e) {
                   if (!mInRoom) return;
                   // The new master is in place before anyone hears of the departure.
                   mMasterNumber = e.masterNumber;
                   markMaster();
                   auto m = memberNumbered(e.number);
                   std::erase_if(mMembers, [&](const RoomMemberPtr& p) { return p->number == e.number; });
                   if (m) {
                     m->isMaster = false;
                     if (l) l->onMemberLeft(m);
                   }
                 },
                 [&](const room::MemberPropertiesChanged& e) {
                   auto m = mInRoom ? memberNumbered(e.number) : nullptr;
                   if (!m) return;
                   m->customProperties = e.properties;
                   if (l) l->onMemberPropertiesChanged(m);
                 },
                 [&](const room::RoomFlagsChanged& e) {
                   mOpen = e.open;
                   mVisible = e.visible;
                 },
                 [&](const room::MessageReceived& e) {
                   if (mInRoom && l && e.payload) l->onMessage(e.payload->name, e.payload->args, e.sender);
                 },
                 [&](const room::LeftRoom&) {
                   const bool was = mInRoom;
                   clearRoom();
                   if (was && l) l->onLeftRoom();
                 },
                 [&](const room::Disconnected&) { finish(); },
                 [&](const room::Error& e) {
                   if (l) l->onServiceError(e.reason);
                 },
                 [&](const room::Redirect& e) { follow(e); },
             },
             event);
}

void RoomClient::protocolFault(const std::string& what) { transportLost("protocol fault of the server: " + what); }

void RoomClient::transportLost(const std::string& cause) {
  RoomListener* l = mListener;
  const State was = mState;
  const bool wasInRoom = mInRoom;
  if (was == State::Idle) return;
  finish();
  if (was == State::Connecting) {
    if (l) l->onFailedToConnect(cause);
  } else if (was == State::Connected) {
    if (l) l->onConnectionLost(cause);
  } else if (wasInRoom && l) {
    l->onLeftRoom();  // asked to leave and disconnect; the way out ended early
  }
}

}  // namespace zepo
