#pragma once
#include <deque>
#include <memory>
#include <string>

#include "engine/Device.h"
#include "online/RoomClient.h"
#include "online/net/HostPort.h"

namespace zepo::net {

// The room service in a browser page: a WebSocket of the page (ws:// or
// wss://, the certificate checked by the browser) to zepo-roomd, the same
// frames as the desktop's client. Events reach the listener on the main
// loop, at the end of a frame, bounded as the desktop's are.
//
// A page cannot send WebSocket pings: an Ack that repeats the last one goes
// out each heartbeat instead, so the server hears from a quiet member; a
// dead server is noticed when the browser closes the socket.
class BrowserRoomService : public RoomClient {
 public:
  BrowserRoomService(engine::Device& d, ServerAddress server);
  ~BrowserRoomService() override;

  void connect(const std::string& version, const std::string& nickname) override;

  // From the page's socket (the zepo_ws_* entry points).
  void opened(int socket);
  void message(int socket, std::string_view bytes);
  void closed(int socket, int code, const std::string& reason, bool clean);

  static constexpr size_t kMaxUnsentBytes = 1 << 20;
  static constexpr size_t kMaxBacklogEvents = 1024;
  static constexpr size_t kMaxBacklogBytes = 4u << 20;

 protected:
  void post(room::Request request) override;
  void closeTransport() override;
  bool moveTransport(const std::string& address) override;
  bool canReopen() const override { return true; }
  bool reopenTransport() override;

 private:
  void open(const ServerAddress& where);
  void shut();
  void fail(const std::string& cause, bool lost, bool final = false);
  void keepTicking();
  void beginActivity();
  void endActivity();

  engine::Device& mDevice;
  ServerAddress mServer, mCurrent;
  int mSocket = 0;  // the page's socket id; 0: none
  bool mOpen = false;
  std::deque<std::string> mUnsent;  // until the socket opens
  size_t mUnsentBytes = 0;
  int64_t mLastAck = 0;
  double mNextBeat = 0;
  bool mTicking = false, mCounted = false;
  struct Backlog {
    size_t events = 0, bytes = 0;
  };
  std::shared_ptr<Backlog> mBacklog = std::make_shared<Backlog>();
  std::shared_ptr<BrowserRoomService*> mSelf;
};

}  // namespace zepo::net
