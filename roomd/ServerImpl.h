#pragma once
// Inside the server: shared by the acceptor, the HTTP endpoints and the
// WebSocket sessions. Everything here runs on the server thread.
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <deque>
#include <thread>
#include <unordered_map>

#include "online/net/MaybeTlsStream.h"
#include "roomd/RateLimit.h"
#include "roomd/RoomServer.h"

namespace zepo::roomd {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class Session;

struct RoomServer::Impl : std::enable_shared_from_this<RoomServer::Impl> {
  explicit Impl(ServerOptions o);

  ServerOptions opt;
  // Set when the server speaks TLS (ServerOptions::tlsCert).
  std::unique_ptr<asio::ssl::context> tls;
  asio::io_context ioc{1};
  tcp::acceptor acceptor{ioc};
  asio::steady_timer sweepTimer{ioc};
  std::thread thread;
  room::Rooms rooms;
  Metrics metrics;
  std::unordered_map<room::ClientId, std::shared_ptr<Session>> sessions;
  room::ClientId nextId = 1;
  bool stopping = false;
  uint16_t boundPort = 0;
  room::Outbox out;  // reused between requests

  // --- in a cluster (see ClusterRouting.cpp); none on a single node
  std::unique_ptr<Directory> directory;
  asio::steady_timer renewTimer{ioc}, dirSweepTimer{ioc};
  // A client whose join waits for the directory: what it sends meanwhile
  // waits too, so its requests keep their order.
  struct Held {
    bool busy = false;
    std::deque<room::Request> requests;
  };
  std::unordered_map<room::ClientId, Held> held;

  double now() const;
  void accept();
  void sweep();
  // A new WebSocket session is open; it gets its client id.
  room::ClientId enter(const std::shared_ptr<Session>& s);
  // The session's connection is over; its seat goes with it.
  void leave(room::ClientId id);
  // Delivers `out` to the sessions it names and empties it.
  void deliver();
  void handle(room::ClientId id, room::Request r);
  // The connection is gone without a Disconnect: its seat goes.
  void dropClient(room::ClientId id);

  // Cluster side.
  bool startCluster(std::string& err);
  void route(room::ClientId id, room::Request r);
  void handleHere(room::ClientId id, room::Request r, const std::optional<room::Rooms::ClientView>& before);
  void updateDirectory(const std::optional<room::Rooms::ClientView>& before,
                       const std::optional<room::Rooms::ClientView>& after);
  void redirect(room::ClientId id, const Directory::Place& p);
  void resume(room::ClientId id);
  bool stillHere(room::ClientId id) const;
  void renewLoop();
  void dirSweepLoop();
  std::string metricsText();
  void log(int level, const std::string& line) const;
};

// The first request on a fresh connection: an upgrade becomes a Session,
// anything else is answered as plain HTTP and the connection is closed.
void serveHttp(RoomServer::Impl& srv, tcp::socket socket);

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(const std::shared_ptr<RoomServer::Impl>& srv, net::MaybeTlsStream&& stream);
  void start(http::request<http::string_body> req);
  void send(std::shared_ptr<const std::string> frame);
  // Sends a close with `code` and `reason` once queued frames are out; cut
  // after a grace time if the peer does not answer.
  void close(uint16_t code, const std::string& reason, double grace = 5);
  // Refuses a frame: an Error event, then the close.
  void refuse(uint16_t code, const std::string& reason);
  room::ClientId id() const { return mId; }
  double lastHeard() const { return mLastHeard; }
  bool connected() const { return mConnected; }
  void setConnected() { mConnected = true; }
  bool closing() const { return mClosing; }

 private:
  void read();
  void onRead(beast::error_code ec, size_t bytes);
  void write();
  void finish();

  std::weak_ptr<RoomServer::Impl> mSrv;
  RoomServer::Impl* mRaw;
  websocket::stream<net::MaybeTlsStream> mWs;
  beast::flat_buffer mBuffer;
  std::deque<std::shared_ptr<const std::string>> mQueue;
  size_t mQueued = 0;
  room::ClientId mId = 0;
  RateLimit mRate;
  double mLastHeard = 0;
  bool mWriting = false, mClosing = false, mCloseSent = false, mFinished = false, mConnected = false;
  websocket::close_reason mCloseReason;
  asio::steady_timer mCutTimer;
};

}  // namespace zepo::roomd
