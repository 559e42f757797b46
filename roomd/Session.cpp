#include "online/net/Wire.h"
#include "roomd/ServerImpl.h"
#include "roomd/WsFrame.h"

namespace zepo::roomd {

namespace wire = net::wire;

namespace {
// Reads ask for at least this much room; a frame that needs more gets it.
constexpr size_t kReadChunk = 2048;
// After the close starts, what the peer still sends is dropped, up to this.
constexpr uint64_t kDiscardCap = 16 * wire::kMaxFrameBytes;
// A buffer grown for a big frame is given back once empty.
constexpr size_t kKeepBytes = 16 * 1024;

void giveBack(std::string& s, size_t keep) {
  if (s.capacity() <= kKeepBytes) return;
  std::string fresh;
  fresh.reserve(keep);
  s.swap(fresh);
}
}  // namespace

Session::Session(const std::shared_ptr<RoomServer::Impl>& srv, Worker& w, ServerStream&& stream)
    : mSrv(srv),
      mRaw(srv.get()),
      mWorker(w),
      mHandshake(std::make_unique<websocket::stream<ServerStream>>(std::move(stream))),
      mRate(srv->opt.rateLimit, srv->opt.rateBurst),
      mCutTimer(*w.ioc) {
  mLastHeard = srv->now();
}

Session::~Session() {
  if (auto srv = mSrv.lock()) srv->socketsEnded.fetch_add(1, std::memory_order_relaxed);
}

void Session::start(http::request<http::string_body> req) {
  // Beast answers the opening handshake; the frames after it are ours, so
  // that many of them can share one read and one write.
  websocket::stream_base::timeout t{};
  t.handshake_timeout = std::chrono::seconds(5);
  t.idle_timeout = websocket::stream_base::none();  // silence is the seat hold's business
  t.keep_alive_pings = false;
  mHandshake->set_option(t);
  mHandshake->async_accept(req, [self = shared_from_this()](beast::error_code ec) {
    auto srv = self->mSrv.lock();
    if (ec || !srv) return;
    self->mStream.emplace(std::move(self->mHandshake->next_layer()));
    self->mHandshake.reset();
    {
      std::lock_guard<std::mutex> l(srv->core);
      if (!srv->stopping) self->mId = srv->enter(self);
    }
    if (!self->mId) {
      beast::error_code ignored;
      self->mStream->socket().close(ignored);
      return;
    }
    self->mWorker.local.emplace(self->mId, self);
    self->read();
  });
}

void Session::resume() {
  if (!mFinished) read();
}

void Session::read() {
  if (mReading || mFinished || mTlsEnding) return;
  if (!mClosing && queued() > mRaw->opt.pauseQueuedBytes) {
    // Its events are not getting out: take nothing more from it for now.
    mReadPaused = true;
    return;
  }
  mReadPaused = false;
  if (mInUsed == 0) giveBack(mIn, kReadChunk);
  const size_t want = std::max(mInUsed + kReadChunk, mNeed);
  if (mIn.size() < want) mIn.resize(want);
  mReading = true;
  mStream->async_read_some(asio::buffer(mIn.data() + mInUsed, mIn.size() - mInUsed),
                        [self = shared_from_this()](beast::error_code ec, size_t n) {
                          self->mReading = false;
                          self->onRead(ec, n);
                        });
}

void Session::onRead(beast::error_code ec, size_t bytes) {
  auto srv = mSrv.lock();
  if (!srv || mFinished) return;
  if (ec && mTlsEnding && !mGoodbye) return tlsGoodbye();
  if (ec) return finish();
  mInUsed += bytes;
  mLastHeard = srv->now();
  mRequests.clear();
  const bool keep = parse(mRequests);
  // Every request this read brought, in one hand-over.
  if (!mRequests.empty()) srv->hand(mId, mRequests, false);
  mRequests.clear();
  flush();
  if (!keep) return cut();
  if (srv->roomsBehind() && !mClosing) {
    // The rooms are behind: this connection waits with its worker's others
    // until they have caught up, rather than pile up more.
    mWorker.stalled.push_back(shared_from_this());
    mWorker.watchStalled();
    return;
  }
  read();
}

bool Session::parse(std::vector<room::Request>& requests) {
  Metrics& m = mRaw->metrics;
  const double now = mRaw->now();
  size_t at = 0;
  mNeed = 0;
  bool keep = true;
  while (at < mInUsed) {
    const size_t left = mInUsed - at;
    if (mPeerClosed) {
      // Nothing follows a close.
      at = mInUsed;
      break;
    }
    if (mSkip) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(mSkip, left));
      at += n;
      mSkip -= n;
      mDiscarded += n;
      if (mDiscarded > kDiscardCap) {
        keep = false;
        break;
      }
      continue;
    }
    ws::Header h;
    const char* why = "";
    const auto p = ws::parseHeader(std::string_view(mIn.data() + at, left), h, &why);
    if (p == ws::Parse::NeedMore) break;
    if (p == ws::Parse::Bad) {
      // The stream cannot be followed past this: refuse, and read no more frames.
      ++m.refusedMalformed;
      refuse(wire::kCloseProtocol, why);
      mPeerClosed = true;
      at = mInUsed;
      break;
    }
    const bool control = h.opcode >= ws::Close;
    const bool dataOk = control || (h.opcode == ws::Continuation) == mInMessage;
    if (!dataOk) {
      ++m.refusedMalformed;
      refuse(wire::kCloseProtocol, "fragments out of order");
      mPeerClosed = true;
      at = mInUsed;
      break;
    }
    const bool first = !control && h.opcode != ws::Continuation;
    if (!control) {
      if (!mClosing && (first ? 0 : mMsg.size()) + h.length > wire::kMaxFrameBytes) {
        ++m.refusedTooBig;
        refuse(wire::kCloseTooBig, "frame over " + std::to_string(wire::kMaxFrameBytes) + " bytes");
      }
      if (mClosing) {
        // On the way out: what the peer still sends is read and dropped.
        at += h.size;
        mSkip = h.length;
        mInMessage = !h.fin;
        mMsg.clear();
        continue;
      }
    }
    const uint64_t whole = h.size + h.length;
    if (left < whole) {
      mNeed = static_cast<size_t>(whole);  // the frame starts the buffer once the rest moves down
      break;
    }
    if (first) {
      mInMessage = true;
      mMsgBinary = h.opcode == ws::Binary;
      mMsg.clear();
    }
    char* payload = mIn.data() + at + h.size;
    const size_t n = static_cast<size_t>(h.length);
    ws::unmask(payload, n, h.mask, 0);
    at += static_cast<size_t>(whole);
    if (h.opcode == ws::Ping) {
      if (!mCloseQueued) ws::appendFrame(mOut, ws::Pong, std::string_view(payload, n));
    } else if (h.opcode == ws::Close) {
      mPeerClosed = true;
      if (!mCloseQueued) {
        // A sound close is answered with its own code (none given: none
        // sent back); a broken one with the reason it is refused.
        const ws::CloseAnswer a = ws::answerClose(std::string_view(payload, n));
        mClosing = true;
        mCloseQueued = true;
        if (*a.why) {
          ++m.refusedMalformed;
          mRaw->log(3, "client " + std::to_string(mId) + " refused: " + a.why);
          ws::appendFrame(mOut, ws::Close, ws::closePayload(a.code, a.why));
        } else {
          ws::appendFrame(mOut, ws::Close, std::string_view(payload, std::min<size_t>(n, 2)));
        }
      }
      if (mCloseWritten) endSend();
    } else if (h.opcode != ws::Pong) {
      mMsg.append(payload, n);
      m.bytesIn += n;
      if (h.fin) {
        mInMessage = false;
        onMessage(mMsg, mMsgBinary, requests, now);
        mMsg.clear();
        giveBack(mMsg, 0);
      }
    }
  }
  if (at > 0) {
    std::memmove(mIn.data(), mIn.data() + at, mInUsed - at);
    mInUsed -= at;
  }
  return keep;
}

void Session::onMessage(std::string_view frame, bool binary, std::vector<room::Request>& requests, double now) {
  RoomServer::Impl& srv = *mRaw;
  ++srv.metrics.messagesIn;
  if (mClosing) return;
  if (!binary) {
    ++srv.metrics.refusedNotBinary;
    return refuse(wire::kCloseProtocol, "frames are binary msgpack");
  }
  if (!mRate.take(now)) {
    ++srv.metrics.refusedFlood;
    return refuse(wire::kClosePolicy, "flood: over " + std::to_string(static_cast<int>(srv.opt.rateLimit)) + " frames a second");
  }
  wire::DecodeError err;
  auto d = wire::decodeRequest(frame, err);
  if (!d) {
    if (err.kind == wire::DecodeError::Kind::UnknownOperation) ++srv.metrics.refusedUnknownOp;
    else ++srv.metrics.refusedMalformed;
    return refuse(wire::kCloseProtocol, err.reason);
  }
  const bool opening = std::holds_alternative<room::Connect>(d->request) || std::holds_alternative<room::Resume>(d->request);
  if (opening && (d->protocol < wire::kOldestProtocol || d->protocol > wire::kProtocolVersion)) {
    ++srv.metrics.refusedVersion;
    const std::string why = "protocol version " + std::to_string(d->protocol) + " not spoken here (this server speaks " +
                            std::to_string(wire::kOldestProtocol) + " to " + std::to_string(wire::kProtocolVersion) + ")";
    send(wire::encodeEvent(room::ConnectRefused{why}));
    return close(wire::kClosePolicy, why);
  }
  if (std::holds_alternative<room::Connect>(d->request) && !connected() && srv.busy()) {
    // Behind already: a newcomer is sent away with a reason it can act on.
    ++srv.metrics.refusedBusy;
    send(wire::encodeEvent(room::ConnectRefused{"server busy"}));
    return close(wire::kCloseOverloaded, "server busy");
  }
  requests.push_back(std::move(d->request));
}

void Session::refuse(uint16_t code, const std::string& reason) {
  if (mClosing) return;
  mRaw->log(3, "client " + std::to_string(mId) + " refused: " + reason);
  send(wire::encodeEvent(room::Error{reason}));
  close(code, reason);
}

void Session::send(const std::string& frame) {
  if (mFinished || mCloseQueued) return;
  RoomServer::Impl& srv = *mRaw;
  if (queued() + frame.size() > srv.opt.maxQueuedBytes) {
    ++srv.metrics.refusedSlowReader;
    srv.log(3, "client " + std::to_string(mId) + " does not read its events; closed");
    // Keep only the write that is out; the close follows it, and nothing
    // more is queued, so the queue's memory goes now.
    std::string().swap(mOut);
    mOutFrames = mOutPayload = 0;
    close(wire::kCloseOverloaded, "events not read");
    return;
  }
  ws::appendFrame(mOut, ws::Binary, frame);
  ++mOutFrames;
  mOutPayload += frame.size();
}

void Session::apply(Worker::Item& item) {
  if (mFinished) return;
  if (item.connected) setConnected();
  if (item.frame) send(*item.frame);
  if (item.close) close(item.code, item.reason, item.grace);
  if (markDirty()) mWorker.dirty.push_back(shared_from_this());
}

void Session::flush() {
  mDirty = false;
  if (mWriting || mOut.empty() || mFinished) return;
  // Everything queued goes in one write.
  mWire.swap(mOut);
  mOut.clear();
  mWireFrames = std::exchange(mOutFrames, 0);
  mWirePayload = std::exchange(mOutPayload, 0);
  mWireHasClose = mCloseQueued && !mCloseWritten;
  mWriting = true;
  asio::async_write(*mStream, asio::buffer(mWire),
                    [self = shared_from_this()](beast::error_code ec, size_t) { self->onWritten(ec); });
}

void Session::onWritten(beast::error_code ec) {
  mWriting = false;
  if (mFinished) return;
  if (ec) return cut();
  Metrics& m = mRaw->metrics;
  m.messagesOut += mWireFrames;
  m.bytesOut += mWirePayload;
  mWire.clear();
  giveBack(mWire, 0);
  if (mWireHasClose) {
    mCloseWritten = true;
    if (mPeerClosed) endSend();
    return;
  }
  flush();
  if (mReadPaused && queued() <= mRaw->opt.pauseQueuedBytes / 2) read();
}

void Session::close(uint16_t code, const std::string& reason, double grace) {
  if (mCloseQueued || mFinished) return;
  mClosing = true;
  mCloseQueued = true;
  ws::appendFrame(mOut, ws::Close, ws::closePayload(code, reason));
  flush();
  // Whatever the peer sends now is dropped, so nothing holds the reading back.
  if (mReadPaused) read();
  mCutTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(grace)));
  mCutTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->cut();
  });
}

void Session::endSend() {
  // Both closes are through: end our side; the peer ends its own, and the
  // read that sees that finishes the session.
  beast::error_code ignored;
  if (mStream->tls()) {
    // TLS says goodbye itself (close_notify), with no read out meanwhile:
    // the read is cancelled and its end starts the goodbye.
    mTlsEnding = true;
    if (mReading) mStream->socket().cancel(ignored);
    else tlsGoodbye();
    return;
  }
  mStream->socket().shutdown(tcp::socket::shutdown_send, ignored);
}

void Session::tlsGoodbye() {
  if (mGoodbye || mFinished) return;
  mGoodbye = true;
  mStream->tls()->async_shutdown([self = shared_from_this()](beast::error_code) { self->cut(); });
}

void Session::cut() {
  if (mFinished) return;
  beast::error_code ignored;
  if (mStream) mStream->socket().close(ignored);
  // A read that is out ends with the close and finishes; none: finish now.
  if (!mReading) finish();
}

void Session::finish() {
  if (mFinished) return;
  mFinished = true;
  mCutTimer.cancel();
  mOut.clear();
  beast::error_code ignored;
  if (mStream) mStream->socket().close(ignored);
  if (!mId) return;
  mWorker.local.erase(mId);
  if (auto srv = mSrv.lock()) {
    mRequests.clear();
    srv->hand(mId, mRequests, true);
  }
}

}  // namespace zepo::roomd
