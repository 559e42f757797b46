#include "roomd/RoomServer.h"

#include <spdlog/spdlog.h>

#include "online/net/Wire.h"
#include "roomd/ServerImpl.h"

namespace zepo::roomd {

namespace wire = net::wire;

namespace {
std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}
}  // namespace

RoomServer::Impl::Impl(ServerOptions o) : opt(std::move(o)), rooms(opt.limits) {}

double RoomServer::Impl::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RoomServer::Impl::log(int level, const std::string& line) const {
  if (opt.log) opt.log->log(static_cast<spdlog::level::level_enum>(level), line);
}

void RoomServer::Impl::accept() {
  acceptor.async_accept([self = this](beast::error_code ec, tcp::socket socket) {
    if (self->stopping) return;
    if (ec) {
      if (ec == asio::error::operation_aborted) return;
      // Out of descriptors and the like: try again shortly rather than spin.
      self->log(4, "accept: " + ec.message());
      auto t = std::make_shared<asio::steady_timer>(self->ioc, std::chrono::milliseconds(50));
      t->async_wait([self, t](beast::error_code) {
        if (!self->stopping) self->accept();
      });
      return;
    }
    socket.set_option(tcp::no_delay(true), ec);
    serveHttp(*self, std::move(socket));
    self->accept();
  });
}

room::ClientId RoomServer::Impl::enter(const std::shared_ptr<Session>& s) {
  const room::ClientId id = nextId++;
  sessions.emplace(id, s);
  metrics.connections = sessions.size();
  log(2, "client " + std::to_string(id) + " connected");
  return id;
}

void RoomServer::Impl::leave(room::ClientId id) {
  dropClient(id);
  sessions.erase(id);
  metrics.connections = sessions.size();
  log(2, "client " + std::to_string(id) + " gone");
  if (stopping && sessions.empty()) ioc.stop();
}

void RoomServer::Impl::handle(room::ClientId id, room::Request r) {
  if (directory) {
    Held& h = held[id];
    if (h.busy) return h.requests.push_back(std::move(r));
    return route(id, std::move(r));
  }
  rooms.handle(id, std::move(r), out);
  deliver();
}

void RoomServer::Impl::dropClient(room::ClientId id) {
  held.erase(id);
  if (!rooms.isConnected(id)) return;
  const auto before = rooms.client(id);
  rooms.drop(id, out);
  if (directory) updateDirectory(before, std::nullopt);
  deliver();
}

void RoomServer::Impl::deliver() {
  // One relayed message goes to many: encode it once.
  const room::MessagePayload* lastPayload = nullptr;
  int32_t lastSender = 0;
  std::shared_ptr<const std::string> lastFrame;
  room::Outbox batch;
  batch.swap(out);
  for (auto& d : batch) {
    auto it = sessions.find(d.to);
    if (it == sessions.end()) continue;
    Session& s = *it->second;
    std::shared_ptr<const std::string> frame;
    if (auto* m = std::get_if<room::MessageReceived>(&d.event); m && m->payload) {
      if (m->payload.get() != lastPayload || m->sender != lastSender) {
        lastPayload = m->payload.get();
        lastSender = m->sender;
        lastFrame = std::make_shared<const std::string>(wire::encodeMessage(m->sender, *m->payload));
      }
      frame = lastFrame;
    } else {
      frame = std::make_shared<const std::string>(wire::encodeEvent(d.event));
    }
    s.send(std::move(frame));
    if (std::holds_alternative<room::Connected>(d.event)) {
      s.setConnected();
    } else if (std::holds_alternative<room::Disconnected>(d.event)) {
      s.close(wire::kCloseNormal, "disconnected");
    } else if (auto* r = std::get_if<room::ConnectRefused>(&d.event)) {
      ++metrics.refusedVersion;
      s.close(wire::kClosePolicy, r->reason);
    }
  }
  metrics.rooms = rooms.roomCount();
  batch.clear();
  if (out.empty()) out.swap(batch);  // keep the capacity
}

void RoomServer::Impl::sweep() {
  if (stopping) return;
  const double t = now();
  std::vector<std::shared_ptr<Session>> silent, unconnected;
  for (auto& [id, s] : sessions) {
    if (s->closing()) continue;
    if (s->connected()) {
      if (rooms.isConnected(id) && t - s->lastHeard() > rooms.seatHoldSeconds(id)) silent.push_back(s);
    } else if (t - s->lastHeard() > opt.connectSeconds) {
      unconnected.push_back(s);
    }
  }
  for (auto& s : silent) {
    log(2, "client " + std::to_string(s->id()) + " silent past its seat hold; counted as left");
    dropClient(s->id());
    s->close(wire::kClosePolicy, "silent for longer than the seat hold");
  }
  for (auto& s : unconnected) s->close(wire::kClosePolicy, "no connect request");
  sweepTimer.expires_after(seconds(opt.sweepSeconds));
  sweepTimer.async_wait([self = this](beast::error_code ec) {
    if (!ec) self->sweep();
  });
}

std::string RoomServer::Impl::metricsText() { return metrics.prometheus(); }

RoomServer::RoomServer(ServerOptions opt) : mImpl(std::make_shared<Impl>(std::move(opt))) {}

RoomServer::~RoomServer() { stop(); }

namespace {
// TLS 1.2 or later with the chain and key of the options; false with `err`.
bool loadTls(RoomServer::Impl& s, std::string& err) {
  if (s.opt.tlsCert.empty() != s.opt.tlsKey.empty()) {
    err = "TLS needs both a certificate and its key";
    return false;
  }
  if (s.opt.tlsCert.empty()) return true;
  auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                   asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                   asio::ssl::context::single_dh_use);
  beast::error_code ec;
  // The key first: a certificate that does not match it then shows in the check below.
  ctx->use_private_key_file(s.opt.tlsKey, asio::ssl::context::pem, ec);
  if (ec) {
    err = "cannot read the TLS key " + s.opt.tlsKey + ": " + ec.message();
    return false;
  }
  ctx->use_certificate_chain_file(s.opt.tlsCert, ec);
  if (ec) {
    err = "cannot read the TLS certificate " + s.opt.tlsCert + ": " + ec.message();
    return false;
  }
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
    err = "the TLS key " + s.opt.tlsKey + " does not belong to the certificate " + s.opt.tlsCert;
    return false;
  }
  s.tls = std::move(ctx);
  return true;
}
}  // namespace

bool RoomServer::start(std::string& err) {
  Impl& s = *mImpl;
  if (s.thread.joinable()) return true;
  if (!s.tls && !loadTls(s, err)) return false;
  beast::error_code ec;
  const auto addr = asio::ip::make_address(s.opt.address, ec);
  if (ec) {
    err = "not an address: " + s.opt.address;
    return false;
  }
  const tcp::endpoint ep(addr, s.opt.port);
  s.acceptor.open(ep.protocol(), ec);
  if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(ep, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    err = "cannot listen on " + s.opt.address + ":" + std::to_string(s.opt.port) + ": " + ec.message();
    beast::error_code ignored;
    s.acceptor.close(ignored);
    return false;
  }
  s.boundPort = s.acceptor.local_endpoint().port();
  if (s.opt.cluster && !s.startCluster(err)) {
    beast::error_code ignored;
    s.acceptor.close(ignored);
    return false;
  }
  s.accept();
  s.sweep();
  // Handlers hold the server by plain pointer: it outlives the thread.
  s.thread = std::thread([impl = mImpl.get()] { impl->ioc.run(); });
  return true;
}

uint16_t RoomServer::port() const { return mImpl->boundPort; }

bool RoomServer::running() const { return mImpl->thread.joinable(); }

const Metrics& RoomServer::metrics() const { return mImpl->metrics; }

std::string RoomServer::nodeId() const { return mImpl->directory ? mImpl->directory->nodeId() : std::string(); }
std::string RoomServer::advertised() const {
  return mImpl->directory ? mImpl->directory->advertise() : std::string();
}

void RoomServer::stop(double graceSeconds) {
  Impl& s = *mImpl;
  if (!s.thread.joinable()) return;
  asio::post(s.ioc, [impl = mImpl.get(), graceSeconds] {
    impl->stopping = true;
    impl->log(2, "closing " + std::to_string(impl->sessions.size()) + " connections");
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    impl->sweepTimer.cancel();
    if (impl->directory) {
      // Gone from the lobby now, not when the entry runs out.
      impl->renewTimer.cancel();
      impl->dirSweepTimer.cancel();
      impl->directory->leave();
    }
    auto all = impl->sessions;
    if (all.empty()) impl->ioc.stop();
    for (auto& [id, sess] : all) sess->close(wire::kCloseGoingAway, "server shutting down", graceSeconds);
    // Whatever still runs after the grace (HTTP clients, dead peers) is cut.
    auto t = std::make_shared<asio::steady_timer>(impl->ioc, seconds(graceSeconds + 0.5));
    t->async_wait([impl, t](beast::error_code) { impl->ioc.stop(); });
  });
  s.thread.join();
  s.directory.reset();  // runs what is queued for Redis, the leave among it
  s.sessions.clear();
  s.metrics.connections = 0;
}

}  // namespace zepo::roomd
