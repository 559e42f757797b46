#pragma once
#include <memory>
#include <string>
#include <vector>

#include "members/RoomMember.h"
#include "online/room/Protocol.h"

namespace zepo {

// What the room service tells its user, on the main thread between frames.
class RoomListener {
 public:
  virtual ~RoomListener() = default;
  virtual void onConnected() {}
  virtual void onFailedToConnect(const std::string& /*cause*/) {}
  virtual void onConnectionLost(const std::string& /*cause*/) {}
  // The room itself is gone with the server it was on (whoever hosted that
  // server has quit): every other member has left it too.
  virtual void onRoomGone(const std::string& cause) { onConnectionLost(cause); }
  virtual void onJoinedLobby() {}
  // The creator of a room is its master.
  virtual void onJoinedRoom() {}
  virtual void onJoinRoomFailed(const std::string& /*reason*/) {}
  virtual void onJoinRandomFailed(const std::string& /*reason*/) {}
  virtual void onCreateRoomFailed(const std::string& /*reason*/) {}
  virtual void onMemberJoined(const RoomMemberPtr& /*member*/) {}
  // When the master left, the role has passed to a remaining member already.
  virtual void onMemberLeft(const RoomMemberPtr& /*member*/) {}
  // Also when the client asked to leave and disconnect at once.
  virtual void onLeftRoom() {}
  virtual void onMemberPropertiesChanged(const RoomMemberPtr& /*member*/) {}
  // A named message; `sender` is the member number the service stamped.
  virtual void onMessage(const std::string& /*name*/, const room::Args& /*args*/, int /*sender*/) {}
  // The service refused a request (a cap, a rule); nothing changed.
  virtual void onServiceError(const std::string& /*reason*/) {}
  // An event the client set aside (one the game never asked for): a debug line.
  virtual void onServiceNote(const std::string& /*note*/) {}
  // Our own link dropped while in a room; the client is trying to resume.
  virtual void onReconnecting() {}
  // Resumed: the member records and everything missed have been delivered already.
  virtual void onReconnected() {}
  // Another member's link dropped; its seat is held for the seat hold.
  virtual void onMemberAway(const RoomMemberPtr& /*member*/) {}
  virtual void onMemberBack(const RoomMemberPtr& /*member*/) {}
};

// The room service as the multiplayer component uses it. Three transports:
// offline (never connected), the in-process hub, the network client.
class RoomService {
 public:
  virtual ~RoomService() = default;
  virtual void setListener(RoomListener* l) = 0;

  // Only clients that give equal version strings meet. After connecting the
  // client joins the default lobby by itself.
  virtual void connect(const std::string& version, const std::string& nickname) = 0;
  // False as soon as a disconnect is asked for.
  virtual bool isConnected() const = 0;
  virtual bool inRoom() const = 0;

  virtual void joinRandomRoom(const room::Properties& expected, int expectedMaxPlayers) = 0;
  // A random join that, finding no room, makes this one and enters it as
  // its master in the same step (two seekers at once then meet). A service
  // that cannot do that takes it as a plain random join: its failure comes
  // back as onJoinRandomFailed, and the caller makes the room itself.
  virtual void joinRandomOrCreateRoom(const room::Properties& expected, int expectedMaxPlayers,
                                      const std::string& /*name*/, const room::RoomOptions& /*options*/) {
    joinRandomRoom(expected, expectedMaxPlayers);
  }
  virtual void createRoom(const std::string& name, const room::RoomOptions& options) = 0;
  virtual void joinRoom(const std::string& name) = 0;
  // Master only.
  virtual void setRoomOpen(bool open) = 0;
  virtual void setRoomVisible(bool visible) = 0;
  virtual std::string roomName() const = 0;
  // The room's own properties, as its creator set them and the join saw them.
  virtual room::Properties roomProperties() const { return {}; }
  virtual bool roomOpen() const = 0;
  virtual bool roomVisible() const = 0;

  virtual std::vector<RoomMemberPtr> members() const = 0;
  virtual RoomMemberPtr localMember() const = 0;
  virtual RoomMemberPtr masterMember() const = 0;
  virtual bool isMasterClient() const = 0;
  // Sets entries of a member's table. The local member's are published to
  // the room; a detached record only changes itself; other members' records
  // are not ours to change.
  virtual void setMemberProperties(RoomMember& member, const room::Properties& properties) = 0;
  // Sets entries of the local member's table outside a room too: a room
  // joined later learns them with the member itself.
  virtual void setLocalProperties(const room::Properties& properties) = 0;

  virtual void send(const std::string& name, room::Args args, room::Target target, int member = 0) = 0;
  virtual void leaveRoom() = 0;
  virtual void disconnect() = 0;

  // Missed heartbeats after which the connection counts as lost.
  virtual void setMissedHeartbeatLimit(int beats) = 0;
  // How long the server holds this member's seat while it is silent (the app
  // in the background).
  virtual void setBackgroundTimeout(double seconds) = 0;
  // Why the last link could not be opened (a certificate refused, no
  // server there), in words for the player; empty when nothing of that.
  virtual std::string problemForPlayer() const { return {}; }
  // The server keeps the table of a room that asks for it (it said so when
  // we connected); a relay, or none, says no.
  virtual bool serverReferees() const { return false; }
};

// Never connected: every mode takes its local fall-back.
class OfflineRoomService : public RoomService {
 public:
  void setListener(RoomListener* l) override { mListener = l; }
  void connect(const std::string&, const std::string&) override {
    if (mListener) mListener->onFailedToConnect("no room service configured");
  }
  bool isConnected() const override { return false; }
  bool inRoom() const override { return false; }
  void joinRandomRoom(const room::Properties&, int) override {}
  void createRoom(const std::string&, const room::RoomOptions&) override {}
  void joinRoom(const std::string&) override {}
  void setRoomOpen(bool) override {}
  void setRoomVisible(bool) override {}
  std::string roomName() const override { return {}; }
  bool roomOpen() const override { return false; }
  bool roomVisible() const override { return false; }
  std::vector<RoomMemberPtr> members() const override { return {}; }
  RoomMemberPtr localMember() const override { return nullptr; }
  RoomMemberPtr masterMember() const override { return nullptr; }
  bool isMasterClient() const override { return false; }
  void setMemberProperties(RoomMember& m, const room::Properties& p) override {
    for (auto& [k, v] : p) m.customProperties[k] = v;
  }
  void setLocalProperties(const room::Properties&) override {}
  void send(const std::string&, room::Args, room::Target, int) override {}
  void leaveRoom() override {}
  void disconnect() override {}
  void setMissedHeartbeatLimit(int) override {}
  void setBackgroundTimeout(double) override {}

 private:
  RoomListener* mListener = nullptr;
};

}  // namespace zepo
