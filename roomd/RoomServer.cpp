#include "roomd/RoomServer.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <future>
#include <malloc.h>
#include <time.h>

#include "online/net/TlsFiles.h"
#include "online/net/Wire.h"
#include "online/room/Overload.h"
#include "roomd/ServerImpl.h"
#include "roomd/UsableCores.h"

namespace zepo::roomd {

namespace wire = net::wire;

namespace {
std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
}  // namespace

RoomServer::Impl::Impl(ServerOptions o) : opt(std::move(o)), rooms(opt.limits) {
  unsigned n = opt.threads;
  if (n == 0) n = std::min(usableCores(), 16u);
  for (unsigned i = 1; i < n; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
  for (unsigned i = 0; i < n; ++i) workers.push_back(std::make_unique<Worker>(*this, i, i == 0 ? ioc : *loops[i - 1]));
  staging.resize(n);
}

double RoomServer::Impl::now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void RoomServer::Impl::log(int level, const std::string& line) const {
  if (opt.log) opt.log->log(static_cast<spdlog::level::level_enum>(level), line);
}

void RoomServer::Impl::noteLag(double seconds) {
  if (seconds < opt.busyLagSeconds) return;
  setBusy("event loop " + std::to_string(static_cast<int>(seconds * 1000)) + " ms late");
}

void RoomServer::Impl::setBusy(const std::string& why) {
  // Busy for a second past the last late turn, so the state does not flap.
  const double until = now() + 1.0;
  double was = busyUntil.load(std::memory_order_relaxed);
  while (was < until && !busyUntil.compare_exchange_weak(was, until, std::memory_order_relaxed)) {
  }
  if (was < now()) log(3, why + ": busy");
}

// --- workers

Worker::Worker(RoomServer::Impl& s, size_t i, asio::io_context& ctx)
    : srv(s), index(i), ioc(&ctx), lagTimer(ctx), stallTimer(ctx) {}

void Worker::watchStalled() {
  if (stallWatched) return;
  stallWatched = true;
  stallTimer.expires_after(std::chrono::milliseconds(2));
  stallTimer.async_wait([this](beast::error_code ec) {
    stallWatched = false;
    if (ec || srv.stopping) return;
    if (srv.roomsBehind()) return watchStalled();
    std::vector<std::shared_ptr<Session>> go;
    go.swap(stalled);
    for (auto& s : go) s->resume();
  });
}

bool Worker::push(std::vector<Item>& items) {
  const size_t n = items.size();
  bool wakeUp = false;
  {
    std::lock_guard<std::mutex> l(m);
    if (inbox.empty()) {
      inbox.swap(items);
    } else {
      for (auto& it : items) inbox.push_back(std::move(it));
    }
    wakeUp = !std::exchange(drainPosted, true);
  }
  pending += n;
  pushed.fetch_add(n, std::memory_order_relaxed);
  items.clear();
  return wakeUp;
}

void Worker::wake() {
  asio::post(*ioc, [this] { drain(); });
}

void CoreLock::unlock() {
  if (!mLock.owns_lock()) return;
  mSrv.pushStaged();
  if (mDefer) {
    mDefer->insert(mDefer->end(), mSrv.wakes.begin(), mSrv.wakes.end());
    mSrv.wakes.clear();
    mLock.unlock();
    return;
  }
  thread_local std::vector<Worker*> wakes;
  wakes.swap(mSrv.wakes);
  mLock.unlock();
  for (Worker* w : wakes) w->wake();
  wakes.clear();
}

void RoomServer::Impl::hand(room::ClientId id, std::vector<room::Request>& requests, bool gone) {
  if (workers.size() == 1) {
    // One I/O thread: it runs the rooms itself.
    CoreLock l(*this);
    for (auto& r : requests) handle(id, std::move(r));
    if (gone) leave(id);
    return;
  }
  bool wake = false;
  backlog += requests.size() + (gone ? 1 : 0);
  {
    std::lock_guard<std::mutex> l(handMutex);
    if (handed.empty()) handedSince = std::chrono::steady_clock::now();
    for (auto& r : requests) handed.push_back({id, std::move(r)});
    if (gone) handed.push_back({id, std::nullopt});
    handedAny.store(true, std::memory_order_release);
    wake = std::exchange(coreSleeping, false);
  }
  if (wake) handCv.notify_one();
}

namespace {
// A rooms' thread that has had work lately looks again this often by itself
// instead of being woken for every hand-over: a steady load then costs one
// wake-up a gather, not one a request, for at most this much more latency.
constexpr auto kGather = std::chrono::microseconds(500);
// Nothing handed for this long: it sleeps until it is woken.
constexpr auto kIdleAfter = std::chrono::milliseconds(20);
constexpr auto kWakeEvery = std::chrono::microseconds(100);
}  // namespace

void RoomServer::Impl::coreLoop() {
  std::vector<Handed> batch;
  // Workers given something and not woken yet: woken once nothing more is
  // handed, or kWakeEvery after the last wake-up, so back-to-back turns
  // under load cost one wake-up per worker, not one per turn.
  std::vector<Worker*> toWake;
  auto woke = std::chrono::steady_clock::now();
  auto lastWork = woke - kIdleAfter;
  const auto wakeAll = [&] {
    for (Worker* w : toWake) w->wake();
    toWake.clear();
    woke = std::chrono::steady_clock::now();
  };
  const auto ready = [this] { return !handed.empty() || coreStop; };
  for (;;) {
    std::chrono::steady_clock::time_point since;
    {
      std::unique_lock<std::mutex> l(handMutex);
      if (!ready()) {
        if (std::chrono::steady_clock::now() - lastWork < kIdleAfter) {
          // Dozing: the I/O threads do not wake it, the gather's end does.
          handCv.wait_for(l, kGather, ready);
        } else {
          coreSleeping = true;
          handCv.wait(l, ready);
          coreSleeping = false;
        }
        if (!ready()) continue;
      }
      if (handed.empty()) return;
      batch.swap(handed);
      handedAny.store(false, std::memory_order_relaxed);
      since = handedSince;
    }
    // Requests that waited this long for the rooms: three such turns in a
    // row and the server is busy.
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    coreLateTurns = waited >= opt.busyLagSeconds ? coreLateTurns + 1 : 0;
    if (coreLateTurns >= 3) noteLag(waited);
    // An I/O thread that has not taken what it was given: give it time
    // (meanwhile the backlog grows and the readers wait).
    for (auto& w : workers) {
      if (w->pending.load(std::memory_order_relaxed) <= kMaxPending) continue;
      wakeAll();
      while (w->pending.load(std::memory_order_relaxed) > kMaxPending && !stopping)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto start = std::chrono::steady_clock::now();
    {
      CoreLock l(*this, &toWake);
      for (auto& h : batch) {
        if (h.request) handle(h.id, std::move(*h.request));
        else leave(h.id);
      }
    }
    backlog -= batch.size();
    batch.clear();
    const auto end = std::chrono::steady_clock::now();
    noteWork(start, end);
    lastWork = end;
    if (!handedAny.load(std::memory_order_acquire) || end - woke >= kWakeEvery) wakeAll();
  }
}

void RoomServer::Impl::noteWork(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end) {
  // This thread is the limit of the whole server: once it works nearly all
  // the time, newcomers are refused before those seated feel it (a queue
  // builds only past the full use).
  // Its CPU time counts as well: on a machine that runs other things the
  // thread is put aside in the middle of its work, which refusing players
  // would not mend.
  using namespace std::chrono;
  if (workFrom == steady_clock::time_point{}) {
    workFrom = start;
    workCpu = threadCpuSeconds();
  }
  workSeconds += duration<double>(end - start).count();
  const double span = duration<double>(end - workFrom).count();
  if (span < 0.01) return;
  const double cpu = threadCpuSeconds();
  const double share = workSeconds / span, ran = (cpu - workCpu) / span;
  coreHotTurns = share >= kHotShare && ran >= kHotShare ? coreHotTurns + 1 : 0;
  if (coreHotTurns >= 3) setBusy("rooms' thread at " + std::to_string(static_cast<int>(share * 100)) + " % of its time");
  workFrom = end;
  workCpu = cpu;
  workSeconds = 0;
}

void RoomServer::Impl::pushStaged() {
  for (size_t w = 0; w < staging.size(); ++w)
    if (!staging[w].empty() && workers[w]->push(staging[w])) wakes.push_back(workers[w].get());
}

void Worker::drain() {
  {
    std::lock_guard<std::mutex> l(m);
    draining.swap(inbox);
    drainPosted = false;
  }
  pending -= draining.size();
  for (auto& it : draining) {
    const auto s = local.find(it.to);
    if (s == local.end()) continue;  // gone meanwhile
    const std::shared_ptr<Session> keep = s->second;  // apply may end it
    keep->apply(it);
  }
  draining.clear();
  // Everything handed over in one go leaves in one write per connection.
  for (auto& s : dirty) s->flush();
  dirty.clear();
}


void Worker::lagLoop() {
  // A timer every 10 ms: how late it fires is how late everything on this loop is.
  constexpr auto kTick = std::chrono::milliseconds(10);
  const auto now = std::chrono::steady_clock::now();
  lagDue = now + kTick;
  lagFrom = now;
  lagCpu = threadCpuSeconds();
  lagTimer.expires_at(lagDue);
  lagTimer.async_wait([this](beast::error_code ec) {
    if (ec || srv.stopping) return;
    const auto t = std::chrono::steady_clock::now();
    const double late = std::chrono::duration<double>(t - lagDue).count();
    // Late while working most of the time: the loop has more to do than it
    // gets through. Late while put aside with deliveries waiting: the machine
    // has no more CPU for us, and the players here wait all the same, so no
    // more may come. Late while idle (a test machine running other things)
    // does not count. Three such turns in a row do.
    const double worked = (threadCpuSeconds() - lagCpu) / std::max(1e-6, std::chrono::duration<double>(t - lagFrom).count());
    const uint64_t p = pushed.load(std::memory_order_relaxed);
    const bool hadWork = p != lagPushed;
    lagPushed = p;
    lateTurns = late >= srv.opt.busyLagSeconds && (worked >= 0.5 || hadWork) ? lateTurns + 1 : 0;
    if (lateTurns >= 3) srv.noteLag(late);
    lagLoop();
  });
}

void RoomServer::Impl::accept() {
  // Connections are dealt to the workers in turn.
  Worker& w = *workers[nextWorker++ % workers.size()];
  acceptor.async_accept(*w.ioc, [self = this, &w](beast::error_code ec, tcp::socket socket) {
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
    asio::post(*w.ioc, [self, &w, sock = std::make_shared<tcp::socket>(std::move(socket))]() mutable {
      serveHttp(*self, w, std::move(*sock));
    });
    self->accept();
  });
}

room::ClientId RoomServer::Impl::enter(const std::shared_ptr<Session>& s) {
  const room::ClientId id = nextId++ * workers.size() + s->worker().index;
  sessions.emplace(id, s);
  metrics.connections = sessions.size();
  log(2, "client " + std::to_string(id) + " connected");
  return id;
}

void RoomServer::Impl::leave(room::ClientId id) {
  // A link that died (no close from either side) may come back; one closed
  // on purpose, by the client or by us, does not.
  const auto s = sessions.find(id);
  if (s != sessions.end() && !s->second->closing()) holdClient(id);
  else dropClient(id);
  sessions.erase(id);
  metrics.connections = sessions.size();
  log(2, "client " + std::to_string(id) + " gone");
}

void RoomServer::Impl::handle(room::ClientId id, room::Request r) {
  if (busy()) {
    // Behind already: nobody new is seated. Those in rooms keep their pace.
    const auto kind = std::visit(room::Overload{[](const room::JoinRandom&) { return 0; },
                                                [](const room::JoinRoom&) { return 1; },
                                                [](const room::CreateRoom&) { return 2; }, [](const auto&) { return -1; }},
                                 r);
    const auto h = held.find(id);
    if (kind >= 0 && (h == held.end() || !h->second.busy)) {
      const auto c = rooms.client(id);
      if (c && !c->room) {
        ++metrics.refusedBusy;
        out.push_back({id, room::JoinFailed{static_cast<room::JoinKind>(kind), "server busy"}});
        return deliver();
      }
    }
  }
  if (directory) {
    Held& h = held[id];
    if (h.busy) return h.requests.push_back(std::move(r));
    return route(id, std::move(r));
  }
  rooms.advance(now(), out);
  rooms.handle(id, std::move(r), out);
  deliver();
}

void RoomServer::Impl::refereeTick() {
  if (stopping) return;
  {
    CoreLock lock(*this);
    rooms.advance(now(), out);
    if (!out.empty()) deliver();
  }
  refereeTimer.expires_after(std::chrono::milliseconds(20));
  refereeTimer.async_wait([self = this](beast::error_code ec) {
    if (!ec) self->refereeTick();
  });
}

void RoomServer::Impl::dropClient(room::ClientId id) {
  held.erase(id);
  if (!rooms.isConnected(id)) return;
  const auto before = rooms.client(id);
  rooms.drop(id, out);
  if (directory) updateDirectory(before, std::nullopt);
  deliver();
}

void RoomServer::Impl::holdClient(room::ClientId id) {
  held.erase(id);
  if (!rooms.isConnected(id)) return;
  const auto before = rooms.client(id);
  rooms.hold(id, out);
  if (rooms.isHeld(id)) {
    away[id] = now() + rooms.seatHoldSeconds(id);
    log(2, "client " + std::to_string(id) + " lost its link; its seat is held");
  } else if (directory) {
    updateDirectory(before, std::nullopt);
  }
  deliver();
}

void RoomServer::Impl::closeSession(const std::shared_ptr<Session>& s, uint16_t code, const std::string& reason,
                                    double grace) {
  Worker::Item item;
  item.to = s->id();
  item.close = true;
  item.code = code;
  item.grace = grace;
  item.reason = reason;
  staging[s->worker().index].push_back(std::move(item));
}

void RoomServer::Impl::deliver() {
  // One relayed message goes to many: encode it once.
  const room::MessagePayload* lastPayload = nullptr;
  int32_t lastSender = 0;
  std::shared_ptr<const std::string> lastFrame;
  room::Outbox batch;
  batch.swap(out);
  for (auto& d : batch) {
    Worker::Item item;
    item.to = d.to;
    if (auto* m = std::get_if<room::MessageReceived>(&d.event); m && m->payload) {
      if (m->payload.get() != lastPayload || m->sender != lastSender) {
        lastPayload = m->payload.get();
        lastSender = m->sender;
        lastFrame = std::make_shared<const std::string>(wire::encodeMessage(m->sender, *m->payload));
      }
      item.frame = lastFrame;
    } else {
      item.frame = std::make_shared<const std::string>(wire::encodeEvent(d.event));
    }
    if (std::holds_alternative<room::Connected>(d.event) || std::holds_alternative<room::Resumed>(d.event)) {
      item.connected = true;
    } else if (std::holds_alternative<room::Disconnected>(d.event)) {
      item.close = true;
      item.code = wire::kCloseNormal;
      item.reason = "disconnected";
    } else if (auto* r = std::get_if<room::ConnectRefused>(&d.event)) {
      ++metrics.refusedVersion;
      item.close = true;
      item.code = wire::kClosePolicy;
      item.reason = r->reason;
    }
    staging[workerOf(d.to)].push_back(std::move(item));
  }
  metrics.rooms = rooms.roomCount();
  batch.clear();
  if (out.empty()) out.swap(batch);  // keep the capacity
}

void RoomServer::Impl::sweep() {
  if (stopping) return;
  CoreLock lock(*this);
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
    closeSession(s, wire::kClosePolicy, "silent for longer than the seat hold");
  }
  for (auto& s : unconnected) closeSession(s, wire::kClosePolicy, "no connect request");
  for (auto it = away.begin(); it != away.end();) {
    if (!rooms.isHeld(it->first)) {
      it = away.erase(it);  // back, or gone
    } else if (t > it->second) {
      log(2, "client " + std::to_string(it->first) + " away past its seat hold; counted as left");
      const room::ClientId id = it->first;
      it = away.erase(it);
      dropClient(id);
    } else {
      ++it;
    }
  }
  if (t >= nextAcks) {
    nextAcks = t + 1;
    rooms.acks(out);
    deliver();
  }
  lock.unlock();
  // Once a second at most, after connections ended, and never while busy.
  const uint64_t ended = socketsEnded.load(std::memory_order_relaxed);
  if (ended != trimmedAt && t >= nextTrim && !busy()) {
    trimmedAt = ended;
    nextTrim = t + 1;
    releaseMemory();
  }
  sweepTimer.expires_after(seconds(opt.sweepSeconds));
  sweepTimer.async_wait([self = this](beast::error_code ec) {
    if (!ec) self->sweep();
  });
}

void RoomServer::Impl::releaseMemory() {
  // What ended connections freed sits in the allocator's per-thread arenas,
  // between blocks still in use, and is never handed back by itself: a
  // server past a peak of connections would keep the peak's memory.
#ifdef __GLIBC__
  const auto start = std::chrono::steady_clock::now();
  malloc_trim(0);
  log(1, "memory given back in " +
             std::to_string(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count()) +
             " ms");
#endif
}

std::string RoomServer::Impl::metricsText() {
  metrics.busy = busy() ? 1 : 0;
  return metrics.prometheus();
}

RoomServer::RoomServer(ServerOptions opt) : mImpl(std::make_shared<Impl>(std::move(opt))) {}

RoomServer::~RoomServer() { stop(); }

namespace {
// A certificate's date as OpenSSL prints it ("Jan  4 12:00:00 2027 GMT").
std::string asnTime(const ASN1_TIME* t) {
  BIO* b = BIO_new(BIO_s_mem());
  if (!b) return "?";
  ASN1_TIME_print(b, t);
  char* data = nullptr;
  const long n = BIO_get_mem_data(b, &data);
  std::string out(data, static_cast<size_t>(n > 0 ? n : 0));
  BIO_free(b);
  return out;
}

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
    err = "cannot read the TLS key " + s.opt.tlsKey + ": " + net::tlsFileCause(s.opt.tlsKey, ec, "private key");
    return false;
  }
  ctx->use_certificate_chain_file(s.opt.tlsCert, ec);
  if (ec) {
    err = "cannot read the TLS certificate " + s.opt.tlsCert + ": " +
          net::tlsFileCause(s.opt.tlsCert, ec, "certificate chain");
    return false;
  }
  if (SSL_CTX_check_private_key(ctx->native_handle()) != 1) {
    err = "the TLS key " + s.opt.tlsKey + " does not belong to the certificate " + s.opt.tlsCert;
    return false;
  }
  // Served all the same (a renewal may be on its way), but every client
  // will refuse it: say so where the operator looks.
  if (X509* c = SSL_CTX_get0_certificate(ctx->native_handle())) {
    if (X509_cmp_current_time(X509_get0_notAfter(c)) <= 0)
      s.log(3, "the TLS certificate " + s.opt.tlsCert + " has expired (not after " + asnTime(X509_get0_notAfter(c)) +
                   "); clients will refuse it");
    else if (X509_cmp_current_time(X509_get0_notBefore(c)) >= 0)
      s.log(3, "the TLS certificate " + s.opt.tlsCert + " is not valid yet (not before " +
                   asnTime(X509_get0_notBefore(c)) + "); clients will refuse it");
  }
  s.tls = std::move(ctx);
  return true;
}
}  // namespace

bool RoomServer::start(std::string& err) {
  Impl& s = *mImpl;
  if (!s.guards.empty()) return true;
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
  s.refereeTick();
  // Handlers hold the server by plain pointer: it outlives the threads.
  if (s.workers.size() > 1) s.coreThread = std::thread([impl = mImpl.get()] { impl->coreLoop(); });
  for (auto& w : s.workers) {
    s.guards.push_back(asio::make_work_guard(*w->ioc));
    w->lagLoop();
    w->thread = std::thread([w = w.get()] { w->ioc->run(); });
  }
  return true;
}

uint16_t RoomServer::port() const { return mImpl->boundPort; }

bool RoomServer::running() const { return !mImpl->guards.empty(); }

unsigned RoomServer::threads() const { return static_cast<unsigned>(mImpl->workers.size()); }

bool RoomServer::busy() const { return mImpl->busy(); }

const Metrics& RoomServer::metrics() const { return mImpl->metrics; }

std::string RoomServer::nodeId() const { return mImpl->directory ? mImpl->directory->nodeId() : std::string(); }
std::string RoomServer::advertised() const {
  return mImpl->directory ? mImpl->directory->advertise() : std::string();
}

void RoomServer::stop(double graceSeconds) {
  Impl& s = *mImpl;
  if (s.guards.empty()) return;
  s.stopping = true;
  // The acceptor and the timers belong to worker 0's loop.
  std::promise<void> quiet;
  asio::post(s.ioc, [impl = mImpl.get(), &quiet] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    impl->sweepTimer.cancel();
    impl->refereeTimer.cancel();
    impl->renewTimer.cancel();
    impl->dirSweepTimer.cancel();
    quiet.set_value();
  });
  quiet.get_future().wait();
  {
    CoreLock l(s);
    s.log(2, "closing " + std::to_string(s.sessions.size()) + " connections");
    // Gone from the lobby now, not when the entry runs out.
    if (s.directory) s.directory->leave();
    for (auto& [id, sess] : s.sessions) s.closeSession(sess, wire::kCloseGoingAway, "server shutting down", graceSeconds);
  }
  // Each close ends its session; whatever still runs after the grace (HTTP
  // clients, dead peers) is cut.
  const auto end = std::chrono::steady_clock::now() + seconds(graceSeconds + 0.5);
  for (;;) {
    {
      std::lock_guard<std::mutex> l(s.core);
      if (s.sessions.empty()) break;
    }
    if (std::chrono::steady_clock::now() > end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  s.guards.clear();
  for (auto& w : s.workers) w->ioc->stop();
  for (auto& w : s.workers) w->thread.join();
  if (s.coreThread.joinable()) {
    {
      std::lock_guard<std::mutex> l(s.handMutex);
      s.coreStop = true;
    }
    s.handCv.notify_one();
    s.coreThread.join();
  }
  s.directory.reset();  // runs what is queued for Redis, the leave among it
  for (auto& w : s.workers) {
    w->inbox.clear();
    w->local.clear();
    w->dirty.clear();
    w->stalled.clear();
  }
  s.sessions.clear();
  s.metrics.connections = 0;
}

}  // namespace zepo::roomd
