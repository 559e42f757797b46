#include "online/net/NetRoomService.h"

#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <deque>
#include <future>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <thread>

#include "online/net/HostPort.h"
#include "online/net/TlsFiles.h"
#include "online/net/MaybeTlsStream.h"
#include "online/net/Wire.h"
#include "net/MainQueue.h"

namespace zepo::net {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace ssl = asio::ssl;

namespace {
constexpr const char* kUnreachable = "the server cannot be reached";

std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// TLS 1.2 or later; the peer's certificate must chain to a trusted authority.
std::unique_ptr<ssl::context> clientTls(const NetRoomSettings& s, std::string& err) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
  ctx->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                   ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  beast::error_code ec;
  ctx->set_default_verify_paths(ec);  // also reads SSL_CERT_FILE and SSL_CERT_DIR
  if (ec) err = "cannot read the system's trust store: " + ec.message();
  if (!s.caFile.empty()) {
    ctx->load_verify_file(s.caFile, ec);
    if (ec)
      err = "cannot read the authorities in " + s.caFile + ": " + tlsFileCause(s.caFile, ec, "list of certificates");
  }
  ctx->set_verify_mode(ssl::verify_peer);
  return ctx;
}

// The same, as the player is told it on screen.
std::string refusedCertificateForPlayer(long result) {
  switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "the server's certificate is for another name";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "the server's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "the server's certificate is not valid yet";
    default:
      return "the server's certificate is not trusted";
  }
}

// Why the server's certificate was not taken, in words a player can act on.
std::string refusedCertificate(long result, const std::string& host) {
  switch (result) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
      return "the server's certificate is not for " + host;
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "the server's certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "the server's certificate is not valid yet";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
      return "the server's certificate is not signed by an authority this client trusts";
    default:
      return std::string("the server's certificate does not verify: ") + X509_verify_cert_error_string(result);
  }
}

// Host[:port] for the Host header: the port only when not the scheme's own.
std::string hostHeader(const NetRoomSettings& s) {
  std::string h = s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
  if (s.port != (s.tls ? 443 : 80)) h += ":" + std::to_string(s.port);
  return h;
}
}  // namespace

void applyAddress(NetRoomSettings& s, const ServerAddress& a) {
  s.tls = a.tls;
  s.host = a.host;
  s.port = a.port;
  s.path = a.path;
}

// Everything on the I/O thread. What the main loop must see is posted to the
// device's main queue, guarded by the service's liveness token.
struct NetRoomService::Link : std::enable_shared_from_this<Link> {
  Link(NetRoomSettings s, std::shared_ptr<MainQueue::State> q, std::weak_ptr<NetRoomService*> self, int beats,
       uint64_t g)
      : settings(std::move(s)),
        queue(std::move(q)),
        owner(std::move(self)),
        limit(beats),
        gen(g),
        tls(settings.tls ? clientTls(settings, tlsError) : nullptr),
        ws(tls ? MaybeTlsStream(ioc, *tls) : MaybeTlsStream(ioc)) {
    if (ws.next_layer().tls()) {
      SSL* h = ws.next_layer().tls()->native_handle();
      // The name (or address) the certificate must be for; SNI for names.
      X509_VERIFY_PARAM* param = SSL_get0_param(h);
      X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      beast::error_code ec;
      asio::ip::make_address(settings.host, ec);
      if (!ec) {
        X509_VERIFY_PARAM_set1_ip_asc(param, settings.host.c_str());
      } else {
        X509_VERIFY_PARAM_set1_host(param, settings.host.c_str(), 0);
        SSL_set_tlsext_host_name(h, settings.host.c_str());
      }
    }
  }

  NetRoomSettings settings;
  std::shared_ptr<MainQueue::State> queue;
  std::weak_ptr<NetRoomService*> owner;
  std::atomic<int> limit;
  const uint64_t gen;

  asio::io_context ioc{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{ioc.get_executor()};
  tcp::resolver resolver{ioc};
  std::string tlsError;
  std::string threadError;  // the I/O thread's own set-up failed
  std::unique_ptr<ssl::context> tls;  // wss:// only
  websocket::stream<MaybeTlsStream> ws;
  beast::flat_buffer buffer;
  asio::steady_timer heartbeat{ioc};
  asio::steady_timer cut{ioc};
  std::deque<std::string> out;
  std::thread thread;
  std::promise<void> ran;
  std::future<void> runEnded = ran.get_future();
  bool open = false, writing = false, closing = false, ended = false, pingOut = false, heard = true;
  int missed = 0;
  size_t outBytes = 0;
  static constexpr size_t kMaxUnsentBytes = 1 << 20;
  // Events handed to the main loop and not yet run there. An honest room
  // sends a few a frame (each member's sends are rate-limited by the
  // server); a server that sends far faster than the game takes them in is
  // at fault, and is cut off rather than let the queue grow without end.
  // The count also bounds the work one frame may find waiting.
  struct Backlog {
    std::atomic<size_t> events{0}, bytes{0};
  };
  std::shared_ptr<Backlog> backlog = std::make_shared<Backlog>();
  static constexpr size_t kMaxBacklogEvents = 1024;
  static constexpr size_t kMaxBacklogBytes = 4u << 20;

  void start() {
    thread = std::thread([self = shared_from_this()] {
      if (self->settings.onIoThread) self->threadError = self->settings.onIoThread();
      self->ioc.run();
      self->ran.set_value();
    });
    asio::post(ioc, [self = shared_from_this()] { self->resolve(); });
  }

  // To the main loop: an event, or the end of the connection.
  void toMain(std::function<void(NetRoomService&)> fn) {
    queue->post([owner = owner, gen = gen, fn = std::move(fn)] {
      if (auto o = owner.lock(); o && *o && (*o)->mLinkGen == gen) fn(**o);
    });
  }
  // `final`: the server closed the link on purpose (a close frame): no resume.
  // `forPlayer`: why no server was reached, as the screen says it.
  void end(const std::string& cause, bool lost, bool final = false, const std::string& forPlayer = "",
           bool goingAway = false) {
    if (ended) return;
    ended = true;
    open = false;
    heartbeat.cancel();
    cut.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    work.reset();
    toMain([cause, lost, final, forPlayer, goingAway](NetRoomService& s) {
      s.linkEnded(cause, lost, final, forPlayer, goingAway);
    });
    // Nothing on this thread matters now. A failed WebSocket handshake
    // leaves its timer armed, which would keep the loop (and the main
    // thread, waiting in stopLink) going for seconds; what is still queued
    // runs in stopLink's poll.
    ioc.stop();
  }

  std::string where() const { return toUrl({settings.tls, settings.host, settings.port, settings.path}); }

  void resolve() {
    if (!tlsError.empty()) return end(tlsError, true, false, "the file of trusted authorities cannot be read");
    if (!threadError.empty()) return end(threadError, true);
    beast::get_lowest_layer(ws).expires_after(seconds(settings.connectTimeoutSeconds));
    resolver.async_resolve(settings.host, std::to_string(settings.port),
                           [self = shared_from_this()](beast::error_code ec, tcp::resolver::results_type r) {
                             if (ec)
                               return self->end("cannot resolve " + self->settings.host + ": " + ec.message(), true,
                                                false, kUnreachable);
                             if (self->closing) return self->end("closed", false);
                             beast::get_lowest_layer(self->ws).async_connect(
                                 r, [self](beast::error_code ec, const tcp::endpoint&) { self->connected(ec); });
                           });
  }

  void connected(beast::error_code ec) {
    if (ec) return end("cannot connect to " + where() + ": " + ec.message(), true, false, kUnreachable);
    if (closing) return end("closed", false);
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().set_option(tcp::no_delay(true), ignored);
    if (auto* t = ws.next_layer().tls()) {
      // The connect's deadline still runs: it bounds the TLS handshake too.
      t->async_handshake(ssl::stream_base::client, [self = shared_from_this()](beast::error_code ec) {
        if (ec) {
          const long v = SSL_get_verify_result(self->ws.next_layer().tls()->native_handle());
          if (v != X509_V_OK)
            return self->end("refused " + self->where() + ": " + refusedCertificate(v, self->settings.host), true,
                             false, refusedCertificateForPlayer(v));
          return self->end("TLS handshake with " + self->where() + " failed: " + ec.message(), true, false,
                           "the server does not answer secure connections");
        }
        if (self->closing) return self->end("closed", false);
        self->upgrade();
      });
      return;
    }
    upgrade();
  }

  void upgrade() {
    beast::get_lowest_layer(ws).expires_never();
    websocket::stream_base::timeout t{};
    t.handshake_timeout = seconds(settings.connectTimeoutSeconds);
    t.idle_timeout = websocket::stream_base::none();  // the heartbeats judge silence
    t.keep_alive_pings = false;
    ws.set_option(t);
    ws.read_message_max(wire::kMaxFrameBytes);
    ws.binary(true);
    ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) heard = true;
    });
    ws.async_handshake(hostHeader(settings), settings.path, [self = shared_from_this()](beast::error_code ec) {
      if (ec)
        return self->end("no room server at " + self->where() + ": " + ec.message(), true, false,
                         "no game server answers at that address");
      self->open = true;
      self->read();
      self->beat();
      self->write();
    });
  }

  void read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) {
        std::string cause = "connection closed: " + ec.message();
        const bool closedByServer = ec == websocket::error::closed;
        if (closedByServer)
          cause = "closed by the server (" + std::to_string(self->ws.reason().code) + " " +
                  std::string(self->ws.reason().reason.c_str()) + ")";
        return self->end(cause, !self->closing, closedByServer, "",
                         closedByServer && self->ws.reason().code == wire::kCloseGoingAway);
      }
      self->heard = true;
      const size_t bytes = self->buffer.size() + sizeof(room::Event);
      wire::DecodeError err;
      auto e = wire::decodeEvent(
          std::string_view(static_cast<const char*>(self->buffer.data().data()), self->buffer.size()), err);
      self->buffer.consume(self->buffer.size());
      // The server's faults end the session: no resume into the same server.
      if (!e) return self->end("unreadable frame from the server: " + err.reason, !self->closing, true);
      auto& b = *self->backlog;
      if (b.events + 1 > kMaxBacklogEvents || b.bytes + bytes > kMaxBacklogBytes)
        return self->end("protocol fault of the server: it sends more than the game can take in", !self->closing, true);
      ++b.events;
      b.bytes += bytes;
      self->toMain([ev = std::move(*e), backlog = self->backlog, bytes](NetRoomService& s) {
        --backlog->events;
        backlog->bytes -= bytes;
        s.receive(ev);
      });
      self->read();
    });
  }

  void beat() {
    heartbeat.expires_after(seconds(settings.heartbeatSeconds));
    heartbeat.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (ec || self->ended) return;
      if (self->heard) {
        self->missed = 0;
      } else if (++self->missed >= self->limit.load()) {
        return self->end("missed " + std::to_string(self->missed) + " heartbeats", true);
      }
      self->heard = false;
      if (!self->pingOut && !self->closing) {
        self->pingOut = true;
        self->ws.async_ping({}, [self](beast::error_code) { self->pingOut = false; });
      }
      self->beat();
    });
  }

  void enqueue(std::string frame) {
    if (ended || closing) return;
    // A server that stops reading must not make us hold requests forever.
    outBytes += frame.size();
    if (outBytes > kMaxUnsentBytes) return end("the server does not take our requests", true);
    out.push_back(std::move(frame));
    if (open && !writing) write();
  }

  void write() {
    if (writing || ended) return;
    if (out.empty()) {
      if (closing && open) {
        open = false;
        writing = true;
        ws.async_close(websocket::close_code::normal, [self = shared_from_this()](beast::error_code) {
          self->writing = false;
          self->end("closed", false);
        });
      }
      return;
    }
    writing = true;
    ws.async_write(asio::buffer(out.front()), [self = shared_from_this()](beast::error_code ec, size_t) {
      self->writing = false;
      if (ec) return self->end("connection lost while sending: " + ec.message(), !self->closing);
      self->outBytes -= self->out.front().size();
      self->out.pop_front();
      self->write();
    });
  }

  // Closes after what is queued has gone; cut after a second whatever happens.
  void shut() {
    if (ended || closing) return;
    closing = true;
    if (open) write();
    else if (!writing) {
      // Still opening: the resolve/connect/handshake step sees `closing`,
      // or the cut below ends it.
    }
    cut.expires_after(std::chrono::seconds(1));
    cut.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->end("closed", false);
    });
  }
};

NetRoomService::NetRoomService(engine::Device& d, NetRoomSettings settings)
    : mDevice(d), mSettings(std::move(settings)), mSelf(std::make_shared<NetRoomService*>(this)) {}

NetRoomService::~NetRoomService() {
  *mSelf = nullptr;
  stopLink();
  endActivity();
}

void NetRoomService::stopLink() {
  if (!mLink) return;
  asio::post(mLink->ioc, [l = mLink] { l->shut(); });
  // The cut ends the link within a second. A close that still has not
  // completed by then (seen under load, the socket already shut) must not
  // hold the main thread: stop the loop outright.
  if (mLink->thread.joinable() && mLink->runEnded.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
    mLink->ioc.stop();
  if (mLink->thread.joinable()) mLink->thread.join();
  // Work posted after the thread ended still holds the link; let it go.
  mLink->ioc.restart();
  mLink->ioc.poll();
  mLink.reset();
}

void NetRoomService::connect(const std::string& version, const std::string& nickname) {
  if (isActive()) return;
  if (mSettings.beforeConnect) mSettings.beforeConnect();
  mProblem.clear();
  startLink(mSettings);
  beginActivity();
  RoomClient::connect(version, nickname);
  keepTicking();
}

void NetRoomService::keepTicking() {
  if (mTicking) return;
  mTicking = true;
  std::weak_ptr<NetRoomService*> self = mSelf;
  mainQueue(mDevice).postAfter(0.25, [self] {
    auto s = self.lock();
    if (!s || !*s) return;
    NetRoomService& n = **s;
    n.mTicking = false;
    if (!n.isActive()) return;
    n.tick(n.mDevice.time());
    n.keepTicking();
  });
}

bool NetRoomService::reopenTransport() {
  if (mSettings.beforeConnect && mSettings.beforeConnect()) {
    // Whoever hosted the room's server has gone, and the room with it: no
    // use knocking for the seat hold.
    roomGone("the room's server has gone; this process hosts it now");
    return false;
  }
  startLink(mCurrent);
  beginActivity();
  return true;
}

void NetRoomService::beginActivity() {
  if (mCounted) return;
  mCounted = true;
  mDevice.beginNetActivity();
}

void NetRoomService::startLink(NetRoomSettings settings) {
  stopLink();  // the previous connection's, ended or about to
  mCurrent = settings;
  mLink = std::make_shared<Link>(std::move(settings), mainQueue(mDevice).state(), mSelf, missedHeartbeatLimit(),
                                 ++mLinkGen);
  mLink->start();
}

bool NetRoomService::moveTransport(const std::string& address) {
  // The scheme, path and trusted authorities stay those this client came with.
  NetRoomSettings s = mSettings;
  std::string err;
  if (!parseHostPort(address, s.host, s.port, err) || s.port == 0) return false;
  startLink(std::move(s));
  return true;
}

void NetRoomService::setMissedHeartbeatLimit(int beats) {
  RoomClient::setMissedHeartbeatLimit(beats);
  if (mLink) mLink->limit = beats;
}

void NetRoomService::post(room::Request request) {
  if (!mLink) return;
  asio::post(mLink->ioc, [l = mLink, frame = wire::encodeRequest(request)]() mutable { l->enqueue(std::move(frame)); });
}

void NetRoomService::closeTransport() {
  if (mLink) asio::post(mLink->ioc, [l = mLink] { l->shut(); });
  endActivity();
}

void NetRoomService::linkEnded(const std::string& cause, bool lost, bool final, const std::string& forPlayer,
                               bool goingAway) {
  if (!forPlayer.empty()) mProblem = forPlayer;
  // The server we host when nobody does went away with the process that
  // hosted it, and our room with it: this process takes over the hosting.
  if (lost && goingAway && inRoom() && mSettings.beforeConnect && mSettings.beforeConnect()) {
    roomGone(cause + "; this process hosts the room server now");
    endActivity();
    return;
  }
  if (lost) transportLost(cause, final);
  // Trying to resume is network activity too.
  if (!reconnecting()) endActivity();
}

void NetRoomService::endActivity() {
  if (!mCounted) return;
  mCounted = false;
  mDevice.endNetActivity();
}

}  // namespace zepo::net
