#pragma once
#include <deque>
#include <string>
#include <vector>

#include "online/RoomService.h"

namespace zepo {

// The client half shared by every transport that reaches the room
// semantics: it turns operations into requests and the events that come
// back into the member records, flags and listener calls. A transport
// implements post() and calls receive() with each event, on the main
// thread, and transportLost() when its connection dies; it closes its
// connection when closeTransport() is called.
class RoomClient : public RoomService {
 public:
  void setListener(RoomListener* l) override { mListener = l; }
  // Transports that must open a connection first override this, start
  // opening, and call RoomClient::connect; requests posted meanwhile wait.
  void connect(const std::string& version, const std::string& nickname) override;
  bool isConnected() const override { return mState == State::Connected; }
  bool inRoom() const override { return mInRoom; }

  void joinRandomRoom(const room::Properties& expected, int expectedMaxPlayers) override;
  void joinRandomOrCreateRoom(const room::Properties& expected, int expectedMaxPlayers, const std::string& name,
                              const room::RoomOptions& options) override;
  void createRoom(const std::string& name, const room::RoomOptions& options) override;
  // The server said it makes the room of a random join that finds none.
  bool serverJoinsOrCreates() const { return mJoinOrCreate; }
  bool serverReferees() const override { return mReferee; }
  void joinRoom(const std::string& name) override;
  void setRoomOpen(bool open) override;
  void setRoomVisible(bool visible) override;
  std::string roomName() const override { return mRoomName; }
  room::Properties roomProperties() const override { return mRoomProperties; }
  bool roomOpen() const override { return mOpen; }
  bool roomVisible() const override { return mVisible; }
  int roomMaxPlayers() const { return mMaxPlayers; }

  std::vector<RoomMemberPtr> members() const override { return mMembers; }
  RoomMemberPtr localMember() const override;
  RoomMemberPtr masterMember() const override;
  bool isMasterClient() const override { return mInRoom && mLocalNumber == mMasterNumber; }
  void setMemberProperties(RoomMember& member, const room::Properties& properties) override;
  void setLocalProperties(const room::Properties& properties) override;

  void send(const std::string& name, room::Args args, room::Target target, int member = 0) override;
  void leaveRoom() override;
  void disconnect() override;

  void setMissedHeartbeatLimit(int beats) override { mMissedHeartbeats = beats; }
  void setBackgroundTimeout(double seconds) override;
  int missedHeartbeatLimit() const { return mMissedHeartbeats; }
  double backgroundTimeout() const { return mBackgroundTimeout; }

  // --- the transport's side
  void receive(const room::Event& event);
  // The connection died. In a room with a resume token the client tries to
  // resume, unless `final`: the server let the seat go already, or it broke
  // the protocol (it would again on the resumed link).
  void transportLost(const std::string& cause, bool final = false);
  // The transport's clock (seconds), at least every quarter second while
  // active: acks and the reconnect attempts run from here.
  void tick(double now);
  // Between connect() and the end of the connection, asked or not.
  bool isActive() const { return mState != State::Idle; }
  bool reconnecting() const { return mReconnecting; }
  // Bounds on the requests kept until the server has acked them.
  static constexpr size_t kMaxUnackedRequests = 512;
  static constexpr size_t kMaxUnackedBytes = 256 * 1024;
  // The server keeps at most this many events for a member: a resume that
  // claims more missed events than that is the server's fault.
  static constexpr int64_t kMaxMissedEvents = 512;
  // The missed events follow the resume at once; a server that has not
  // sent them by then never will.
  static constexpr double kCatchUpSeconds = 10;

 protected:
  virtual void post(room::Request request) = 0;
  virtual void closeTransport() {}
  // Told to go to another node ("host:port"): drop the current connection
  // without a word to the listener and open one there. False: cannot.
  virtual bool moveTransport(const std::string& address) {
    (void)address;
    return false;
  }
  // Transports that can open a fresh connection to the node the room is on
  // say so: the client then asks for resume tokens.
  virtual bool canReopen() const { return false; }
  // Opens that fresh connection (the Resume follows at once); false when it
  // cannot now (counts as a failed attempt).
  virtual bool reopenTransport() { return false; }
  // The room cannot be resumed because its server is gone: the client ends
  // and the listener hears onRoomGone.
  void roomGone(const std::string& cause);

 private:
  enum class State { Idle, Connecting, Connected, Closing };
  enum class Pending { None, Random, ByName, Create };
  void clearRoom();
  void follow(const room::Redirect& r);
  void joinFailed(Pending kind, const std::string& reason);
  void finish();
  RoomMemberPtr memberNumbered(int number) const;
  void markMaster();

  RoomListener* mListener = nullptr;
  State mState = State::Idle;
  bool mInRoom = false;
  std::string mRoomName;
  room::Properties mRoomProperties;
  int mMaxPlayers = 0;
  bool mOpen = false, mVisible = false;
  std::vector<RoomMemberPtr> mMembers;
  int mLocalNumber = 0, mMasterNumber = 0;
  room::Properties mLocalProperties;  // kept across rooms, as the server keeps them
  // What a move to another node must carry: the session and the join asked for.
  std::string mVersion, mNickname;
  Pending mPending = Pending::None;
  std::string mAskedName;  // the room a create or a join by name asked for
  // The largest room a client takes: the game's rooms hold four at most, a
  // server's sixteen. A member list past it, or past the room's own
  // maximum, is the server's fault.
  static constexpr int kMaxRoomMembers = 64;
  void protocolFault(const std::string& what);
  // Counts and keeps a request until acked; posts it unless the link is away.
  void request(room::Request r);
  void resetCounts();
  void tryReopen();
  void giveUp(const std::string& cause);
  void resumed(const room::Resumed& e);
  std::string mToken;  // never logged
  int64_t mSent = 0, mReceived = 0, mAcked = 0;  // requests posted, events taken, the last Ack
  struct Unacked {
    int64_t index;
    room::Request request;
    size_t bytes;
  };
  std::deque<Unacked> mUnacked;
  size_t mUnackedBytes = 0;
  int64_t mForgotten = 0;  // requests up to this one were let go unacked
  bool mReconnecting = false, mAttemptOut = false;
  int64_t mCatchUp = -1;  // after a resume: the event count at which we are current
  double mResumedAt = 0;
  double mNow = 0, mLostAt = 0, mNextTry = 0, mNextAck = 0;
  int mTries = 0;
  std::string mLostCause;
  bool mMoving = false;  // between a redirect and the join's answer on the new node
  int mMoves = 0;
  bool mJoinOrCreate = false;  // from the server's Connected
  bool mReferee = false;       // from the server's Connected
  int mMissedHeartbeats = 5;
  double mBackgroundTimeout = 60;
};

}  // namespace zepo
