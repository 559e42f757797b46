#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Device.h"
#include "online/RoomClient.h"

namespace zepo::net {

struct NetRoomSettings {
  std::string host = "127.0.0.1";
  uint16_t port = 7420;
  // wss://: TLS, the server's certificate checked against the system's
  // trust store (and `caFile`, when given) and against `host`.
  bool tls = false;
  std::string path = "/";
  // A PEM file of authorities trusted besides the system's (a private CA).
  std::string caFile;
  // A WebSocket ping goes out this often; the missed-heartbeat limit counts them.
  double heartbeatSeconds = 1.0;
  double connectTimeoutSeconds = 5.0;
  // Runs on the main thread as each connect and each attempt to resume
  // begins (the app makes sure the server it expects is there). True: this
  // process has just begun hosting that server, so the one the room was on
  // is gone, and the room with it.
  std::function<bool()> beforeConnect;
  // Runs first on each connection's I/O thread, before its socket opens (a
  // test puts each member's link in a network namespace of its own). A
  // non-empty answer is why the link cannot open: it ends unopened.
  std::function<std::string()> onIoThread;
};

// The settings of an address parsed by parseServerAddress.
struct ServerAddress;
void applyAddress(NetRoomSettings& s, const ServerAddress& a);

// The room service over the network: a WebSocket client of zepo-roomd with
// its I/O on a thread of its own. Events and callbacks reach the listener
// on the main loop, at the end of a frame. While it connects or is
// connected it counts as the device's network activity.
class NetRoomService : public RoomClient {
 public:
  NetRoomService(engine::Device& d, NetRoomSettings settings);
  ~NetRoomService() override;

  void connect(const std::string& version, const std::string& nickname) override;
  void setMissedHeartbeatLimit(int beats) override;
  std::string problemForPlayer() const override { return mProblem; }

  struct Link;

 protected:
  void post(room::Request request) override;
  void closeTransport() override;
  bool moveTransport(const std::string& address) override;
  bool canReopen() const override { return true; }
  bool reopenTransport() override;

 private:
  void linkEnded(const std::string& cause, bool lost, bool final, const std::string& forPlayer,
                 bool goingAway = false);
  void stopLink();
  void startLink(NetRoomSettings settings);
  void endActivity();
  void beginActivity();
  // The client's clock, every quarter second while it is active.
  void keepTicking();

  engine::Device& mDevice;
  NetRoomSettings mSettings;
  std::shared_ptr<Link> mLink;
  // Which link is current: what an earlier one still posts is dropped.
  uint64_t mLinkGen = 0;
  // Work posted to the main loop checks this first: the service may be gone.
  std::shared_ptr<NetRoomService*> mSelf;
  bool mCounted = false;
  bool mTicking = false;
  // The node the room is on: where a resume goes.
  NetRoomSettings mCurrent;
  std::string mProblem;
};

}  // namespace zepo::net
