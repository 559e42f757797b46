/*
 * Keeps one client's session with a room server, turning game calls into requests and server
 * events into listener callbacks. Derived classes carry the traffic through post(),
 * closeTransport() and reopenTransport(). mState gates what may be sent, mPending remembers which
 * join or create awaits its answer, and mInRoom tells whether the room fields hold. Counted
 * requests are numbered and kept until acknowledged, so that a lost link can be resumed without
 * gaps: transportLost() starts this, tick() paces the attempts and resumed() sends again what the
 * server lacks. connect() comes first, and tick() must keep running because it supplies the clock.
 */
#include "online/RoomClient.h"

#include <algorithm>

#include "online/room/Overload.h"

namespace zepo {

namespace {
using room::Overload;

// Clearing detached matters to setMemberProperties(), which edits a detached member's table freely
// but holds a room member to the rules of the session.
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
  mJoinOrCreate = false;
  // Must precede the first request(): numbers left from an earlier session would make later
  // acknowledgements and resumes point at the wrong requests.
  resetCounts();
  // Connect and EnableResume go straight to post(), so they take no number and are never kept for
  // sending again.
  post(room::Connect{version, nickname});
  if (canReopen()) post(room::EnableResume{});
  if (mBackgroundTimeout != 60) request(room::SetSeatHold{mBackgroundTimeout});
}

void RoomClient::joinRandomRoom(const room::Properties& expected, int expectedMaxPlayers) {
  if (mState != State::Connected) return;
  mPending = Pending::Random;
  request(room::JoinRandom{expected, expectedMaxPlayers});
}

void RoomClient::joinRandomOrCreateRoom(const room::Properties& expected, int expectedMaxPlayers, const std::string& name,
                                        const room::RoomOptions& options) {
  // Without the server's word in Connected that it can join or create in one step, this is a plain
  // random join. The name and options are then unused, and a caller who still wants a room must
  // create it after onJoinRandomFailed().
  if (!mJoinOrCreate) return joinRandomRoom(expected, expectedMaxPlayers);
  if (mState != State::Connected) return;
  mPending = Pending::Random;
  mAskedName = name;
  request(room::JoinRandom{expected, expectedMaxPlayers, room::CreateRoom{name, options}});
}

void RoomClient::createRoom(const std::string& name, const room::RoomOptions& options) {
  if (mState != State::Connected) return;
  mPending = Pending::Create;
  // The answer is matched against this name: JoinedRoom with another name is ignored unless the
  // pending request is a random join.
  mAskedName = name;
  request(room::CreateRoom{name, options});
}

void RoomClient::joinRoom(const std::string& name) {
  if (mState != State::Connected) return;
  mPending = Pending::ByName;
  mAskedName = name;
  request(room::JoinRoom{name});
}

void RoomClient::setRoomOpen(bool open) {
  // mOpen is left alone here; it changes when RoomFlagsChanged comes back, so it holds what the
  // server last reported.
  if (mState == State::Connected && mInRoom) request(room::SetRoomFlags{open, std::nullopt});
}

void RoomClient::setRoomVisible(bool visible) {
  if (mState == State::Connected && mInRoom) request(room::SetRoomFlags{std::nullopt, visible});
}

RoomMemberPtr RoomClient::memberNumbered(int number) const {
  for (auto& m : mMembers)
    if (m->number == number) return m;
  return nullptr;
}

RoomMemberPtr RoomClient::localMember() const { return mInRoom ? memberNumbered(mLocalNumber) : nullptr; }
RoomMemberPtr RoomClient::masterMember() const { return mInRoom ? memberNumbered(mMasterNumber) : nullptr; }

// Must run after each change of mMasterNumber or of the list, since the isMaster flags are derived
// from both.
void RoomClient::markMaster() {
  for (auto& m : mMembers) m->isMaster = m->number == mMasterNumber;
}

// Merges the keys into the table: given keys are added or overwritten, the others stay. For the
// local member the change shows at once, before the server has answered.
void RoomClient::setMemberProperties(RoomMember& member, const room::Properties& properties) {
  if (member.detached) {
    for (auto& [k, v] : properties) member.customProperties[k] = v;
    return;
  }
  auto local = localMember();
  // Compares the object, not the number, so a record kept from an earlier room is refused even if
  // its number equals the present local one. Outside a room local is null and the call does
  // nothing.
  if (local.get() != &member) return;  // another member's table is not ours to change
  for (auto& [k, v] : properties) {
    member.customProperties[k] = v;
    // This copy outlives the room, as clearRoom() does not touch it, and follow() uses it to give
    // the whole table to the next node.
    mLocalProperties[k] = v;
  }
  if (mState == State::Connected) request(room::SetMemberProperties{properties});
}

void RoomClient::setLocalProperties(const room::Properties& properties) {
  if (auto local = localMember()) return setMemberProperties(*local, properties);
  for (auto& [k, v] : properties) mLocalProperties[k] = v;
  if (mState == State::Connected) request(room::SetMemberProperties{properties});
}

void RoomClient::send(const std::string& name, room::Args args, room::Target target, int member) {
  if (mState == State::Connected && mInRoom) request(room::SendMessage{name, std::move(args), target, member});
}

void RoomClient::leaveRoom() {
  // The room stays in place until LeftRoom arrives; members and messages are still handled
  // meanwhile.
  if (mState == State::Connected && mInRoom) request(room::LeaveRoom{});
}

void RoomClient::disconnect() {
  if (mState == State::Idle || mState == State::Closing) return;
  if (mReconnecting) {
    // No link to say goodbye on: the seat hold ends the membership.
    mReconnecting = false;
    // finish() clears mInRoom, so it has to be read first.
    const bool was = mInRoom;
    finish();
    if (was && mListener) mListener->onLeftRoom();
    return;
  }
  // From here receive() acts on LeftRoom and Disconnected alone. Disconnected brings the state to
  // Idle; should the link break earlier, transportLost() does so.
  mState = State::Closing;
  request(room::Disconnect{});
}

void RoomClient::setBackgroundTimeout(double seconds) {
  mBackgroundTimeout = seconds;
  if (mState == State::Connected || mState == State::Connecting) request(room::SetSeatHold{seconds});
}

void RoomClient::clearRoom() {
  mInRoom = false;
  mMembers.clear();
  mRoomName.clear();
  mRoomProperties.clear();
  mLocalNumber = mMasterNumber = 0;
  // Without a token transportLost() does not try to resume, so a link lost outside a room ends the
  // session.
  mToken.clear();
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
  // A redirect can also answer a Resume. Room, token and counts are kept then, because the same
  // session goes on at the other address; the join below starts a new one with fresh counts.
  if (mReconnecting) {
    // The node reached does not have the room: resume where it is.
    if (mMoves >= kMaxMoves || !moveTransport(r.address)) return giveUp("cannot follow the redirect to " + r.address);
    ++mMoves;
    post(room::Resume{mRoomName, mToken, mReceived, mVersion});
    return;
  }
  const Pending kind = mPending;
  // A create is not followed, nor is a redirect that no join is waiting for.
  const bool joining = kind == Pending::Random || kind == Pending::ByName;
  if (mState != State::Connected || mInRoom || !joining) return;
  // With a limit of 3, the redirects met at mMoves 0, 1 and 2 are followed and the fourth fails
  // the join. The count returns to 0 once the join is answered.
  if (mMoves >= kMaxMoves || !moveTransport(r.address)) {
    mPending = Pending::None;
    mMoving = false;
    return joinFailed(kind, "cannot follow the redirect to " + r.address);
  }
  ++mMoves;
  // mPending keeps the kind the game asked for while this flag is set, and the new node's
  // Connected and JoinedLobby are not passed on.
  mMoving = true;
  mAskedName = r.room;
  // Drops the requests kept for the old node, whose numbers mean nothing in the new session; the
  // seat hold and member table are therefore sent afresh below.
  resetCounts();
  post(room::Connect{mVersion, mNickname});
  if (canReopen()) post(room::EnableResume{});
  if (mBackgroundTimeout != 60) request(room::SetSeatHold{mBackgroundTimeout});
  if (!mLocalProperties.empty()) request(room::SetMemberProperties{mLocalProperties});
  request(room::JoinRoom{r.room});
}

// Ends the session without telling the listener. Callers save what they need of mInRoom, mState or
// mMoving beforehand and make their callback afterwards, so the game finds an Idle client and may
// call connect() from within it.
void RoomClient::finish() {
  // Set before closeTransport(), so that an event or a loss reported during the closing is ignored
  // by receive() and transportLost().
  mState = State::Idle;
  mReconnecting = mAttemptOut = false;
  mCatchUp = -1;
  mPending = Pending::None;
  mMoving = false;
  clearRoom();
  closeTransport();
}

void RoomClient::receive(const room::Event& event) {
  RoomListener* l = mListener;
  // Counted before the state is looked at, so ignored events count too. The total is what Ack and
  // Resume report, and a skipped event would shift it against the server's count.
  if (room::counted(event)) ++mReceived;
  // While closing only the end of the room and of the connection matter.
  if (mState == State::Closing && !std::holds_alternative<room::LeftRoom>(event) &&
      !std::holds_alternative<room::Disconnected>(event))
    return;
  if (mState == State::Idle) return;
  // A return inside a handler leaves that handler, not receive(); the catch-up check after the
  // visit still runs.
  std::visit(Overload{
                 [&](const room::Connected& e) {
                   // Taken from the new node even during a move, since nodes may differ in what
                   // they offer.
                   mJoinOrCreate = e.joinOrCreate;
                   mReferee = e.referee;
                   if (mMoving) return;  // the game was told once, on the first node
                   mState = State::Connected;
                   if (l) l->onConnected();
                 },
                 [&](const room::ConnectRefused& e) {
                   if (mReconnecting) return giveUp("the server refused to resume: " + e.reason);
                   // finish() resets mMoving. During a move the game has already heard
                   // onConnected(), so a refusal must reach it as a lost connection, not as a
                   // failed connect.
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
                   // A random join accepts any room name, as the server chooses the room; the
                   // other kinds need the name asked for.
                   const bool asked = !mInRoom && mPending != Pending::None &&
                                      (mPending == Pending::Random || e.name == mAskedName);
                   if (!asked) {
                     if (l) l->onServiceNote("ignored joined room " + e.name + ": not asked for");
                     return;
                   }
                   // Everything is checked before a room field is written. With maxPlayers 4, five
                   // members are a fault, and so is a maxPlayers of 0. This size check also bounds
                   // the pairwise search for duplicate numbers below.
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
                   mRoomProperties = e.properties;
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
                   // Holds the record alive for the callback after the list has let it go. The
                   // listener therefore sees a member list without the departed one.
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
                   // Replaces the whole table, unlike setMemberProperties(): a key missing from
                   // the event disappears.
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
                 [&](const room::Disconnected&) {
                   // This is the end disconnect() asked for, so it is not reported as a lost
                   // connection.
                   if (mState == State::Closing) return finish();
                   // Not asked for: the server ended the session (as when the
                   // seat was taken over on another link). No resume.
                   transportLost("the server ended the session", true);
                 },
                 [&](const room::Error& e) {
                   if (l) l->onServiceError(e.reason);
                 },
                 [&](const room::Redirect& e) { follow(e); },
                 [&](const room::ResumeToken& e) {
                   if (mInRoom) mToken = e.token;
                 },
                 [&](const room::Resumed& e) { resumed(e); },
                 [&](const room::Acked& e) {
                   // An acknowledgement covers everything up to its number. With 5, 6 and 7 kept,
                   // received 6 drops 5 and 6. The queue is in rising order, so stopping at the
                   // first higher index is enough.
                   while (!mUnacked.empty() && mUnacked.front().index <= e.received) {
                     mUnackedBytes -= mUnacked.front().bytes;
                     mUnacked.pop_front();
                   }
                 },
                 [&](const room::MemberAway& e) {
                   auto m = mInRoom ? memberNumbered(e.number) : nullptr;
                   // A repeated MemberAway is dropped, so the listener hears one call for each
                   // change.
                   if (!m || m->away) return;
                   m->away = true;
                   if (l) l->onMemberAway(m);
                 },
                 [&](const room::MemberBack& e) {
                   auto m = mInRoom ? memberNumbered(e.number) : nullptr;
                   if (!m || !m->away) return;
                   m->away = false;
                   if (l) l->onMemberBack(m);
                 },
             },
             event);
  // Ends the catch-up begun in resumed(). Resuming at 40 received with 43 sent, the game hears
  // onReconnected() after the third missed event; with nothing missed, right after the Resumed
  // event itself.
  if (mCatchUp >= 0 && mReceived >= mCatchUp && mState == State::Connected) {
    mCatchUp = -1;
    if (l) l->onReconnected();
  }
}

namespace {
// Roughly what a request costs to keep, for the client's bound in bytes.
size_t requestBytes(const room::Request& r) {
  size_t n = sizeof(room::Request);
  if (auto* m = std::get_if<room::SendMessage>(&r)) {
    n += m->name.size();
    for (auto& a : m->args)
      std::visit(Overload{
                     [&](int32_t) { n += 4; },
                     [&](const std::vector<int32_t>& v) { n += 4 * v.size(); },
                     [&](const std::string& s) { n += s.size(); },
                     [&](const room::MemberRecord& rec) {
                       n += 16 + rec.nickname.size();
                       for (auto& [k, v] : rec.properties) n += k.size() + 8;
                     },
                 },
                 a);
  } else if (auto* p = std::get_if<room::SetMemberProperties>(&r)) {
    for (auto& [k, v] : p->properties) n += k.size() + 8 + (std::holds_alternative<std::string>(v) ? std::get<std::string>(v).size() : 0);
  }
  return n;
}
}  // namespace

// The way out for requests that may need sending again. While reconnecting, a counted request is
// only kept, and resumed() posts it later in its turn; an uncounted one is dropped, as is any
// request on a transport that cannot reopen.
void RoomClient::request(room::Request r) {
  if (!room::counted(r) || !canReopen()) {
    if (!mReconnecting) post(std::move(r));
    return;
  }
  ++mSent;
  const size_t bytes = requestBytes(r);
  mUnacked.push_back({mSent, r, bytes});
  mUnackedBytes += bytes;
  // Lets the oldest go first and notes the last number lost. A request larger than the byte bound
  // pushes out everything, itself included; it is still posted if the link is up, but can no
  // longer be sent again.
  while (mUnacked.size() > kMaxUnackedRequests || mUnackedBytes > kMaxUnackedBytes) {
    mForgotten = mUnacked.front().index;
    mUnackedBytes -= mUnacked.front().bytes;
    mUnacked.pop_front();
  }
  if (!mReconnecting) post(std::move(r));
}

void RoomClient::resetCounts() {
  mSent = mReceived = mAcked = 0;
  mUnacked.clear();
  mUnackedBytes = 0;
  mForgotten = 0;
  mToken.clear();
  mCatchUp = -1;
}

// Holds the clock for the whole class: mLostAt, mNextTry and mResumedAt are taken from the last
// mNow, so they are as exact as the ticks are frequent.
void RoomClient::tick(double now) {
  mNow = now;
  // mResumedAt counts while mCatchUp is set. A second loss of the link resets mCatchUp, and this
  // limit then starts over with the next resume.
  if (mCatchUp >= 0 && now - mResumedAt > kCatchUpSeconds)
    return giveUp("protocol fault of the server: the events a resume claimed did not come within " +
                  std::to_string(static_cast<int>(kCatchUpSeconds)) + " s");
  if (mReconnecting) {
    // Checked before the next attempt, and even while one is out. With a hold of 60 and a loss at
    // 100, a tick at 160 still goes on and a later one gives up.
    if (now - mLostAt > mBackgroundTimeout) return giveUp(mLostCause + "; the seat hold ran out");
    if (!mAttemptOut && now >= mNextTry) tryReopen();
    return;
  }
  // At most one Ack a second, and none when nothing new came. It carries the running total, not
  // the difference, so a later Ack makes up for an earlier one.
  if (mState != State::Connected || !canReopen() || now < mNextAck) return;
  mNextAck = now + 1;
  if (mReceived == mAcked) return;
  mAcked = mReceived;
  post(room::Ack{mReceived});
}

void RoomClient::tryReopen() {
  ++mTries;
  // At once, then a quarter second, doubling up to every second.
  mNextTry = mNow + std::min(1.0, 0.25 * static_cast<double>(1 << std::min(mTries - 1, 3)));
  if (!reopenTransport()) return;
  // Keeps tick() from starting another attempt over this one; transportLost() clears it when the
  // attempt fails. If the transport could not be opened it stays false, and mNextTry alone sets
  // the pace.
  mAttemptOut = true;
  mMoves = 0;
  post(room::Resume{mRoomName, mToken, mReceived, mVersion});
}

void RoomClient::resumed(const room::Resumed& e) {
  RoomListener* l = mListener;
  if (!mReconnecting) {
    if (l) l->onServiceNote("ignored a resume not asked for");
    return;
  }
  // The server must have at least everything let go here. With mSent 10 and mForgotten 4, received
  // 7 leads to 8, 9 and 10 being sent again, while received 3 would leave a hole at 4. A number
  // above mSent was never sent.
  if (e.received < mForgotten || e.received > mSent) return giveUp("cannot resume: requests the server lacks were let go");
  if (e.sent < mReceived || e.sent - mReceived > kMaxMissedEvents)
    return giveUp("protocol fault of the server: a resume that claims " + std::to_string(e.sent) +
                  " events sent, " + std::to_string(mReceived) + " received");
  mToken = e.token;
  mReconnecting = mAttemptOut = false;
  mMoves = 0;
  while (!mUnacked.empty() && mUnacked.front().index <= e.received) {
    mUnackedBytes -= mUnacked.front().bytes;
    mUnacked.pop_front();
  }
  // What the server lacks goes again, in order, once.
  for (auto& u : mUnacked) post(u.request);
  mCatchUp = e.sent;  // the missed events follow; current once they are in
  mResumedAt = mNow;
}

void RoomClient::giveUp(const std::string& cause) {
  RoomListener* l = mListener;
  finish();
  if (l) l->onConnectionLost(cause);
}

void RoomClient::roomGone(const std::string& cause) {
  RoomListener* l = mListener;
  // Read before finish() clears it: a client in a room hears that the room is gone, any other that
  // the connection is lost.
  const bool wasInRoom = mInRoom;
  finish();
  if (!l) return;
  if (wasInRoom) l->onRoomGone(cause);
  else l->onConnectionLost(cause);
}

// A server at fault would be at fault again after a resume: the connection is lost.
void RoomClient::protocolFault(const std::string& what) { transportLost("protocol fault of the server: " + what, true); }

// With final false, a client in a room that holds a token and can reopen its transport tries to
// resume. Otherwise the session ends, and the callback depends on how far it had come.
void RoomClient::transportLost(const std::string& cause, bool final) {
  RoomListener* l = mListener;
  const State was = mState;
  const bool wasInRoom = mInRoom;
  // Makes a late or repeated report harmless once the session has ended.
  if (was == State::Idle) return;
  if (mReconnecting) {
    // That attempt failed; the next waits its turn in tick().
    mAttemptOut = false;
    if (final) giveUp(cause);
    return;
  }
  if (!final && was == State::Connected && mInRoom && !mToken.empty() && canReopen()) {
    mReconnecting = true;
    mAttemptOut = false;
    mCatchUp = -1;
    mLostAt = mNow;
    mTries = 0;
    mLostCause = cause;
    if (l) l->onReconnecting();
    // The listener may have called disconnect() in onReconnecting(), which clears the flag and
    // ends the session; an attempt must not follow then.
    if (mReconnecting) tryReopen();
    return;
  }
  // The state and room membership were copied above because this wipes both, and the choice of
  // callback below rests on them.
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
