#include "online/net/Wire.h"
#include "roomd/ServerImpl.h"

namespace zepo::roomd {

namespace wire = net::wire;

Session::Session(const std::shared_ptr<RoomServer::Impl>& srv, net::MaybeTlsStream&& stream)
    : mSrv(srv),
      mRaw(srv.get()),
      mWs(std::move(stream)),
      mRate(srv->opt.rateLimit, srv->opt.rateBurst),
      mCutTimer(srv->ioc) {
  mLastHeard = srv->now();
}

void Session::start(http::request<http::string_body> req) {
  websocket::stream_base::timeout t{};
  t.handshake_timeout = std::chrono::seconds(5);  // the opening and the closing handshakes
  t.idle_timeout = websocket::stream_base::none();  // silence is the seat hold's business
  t.keep_alive_pings = false;
  mWs.set_option(t);
  // Parts of a message past the cap are read and dropped after the refusal;
  // this only bounds how long that may go on.
  mWs.read_message_max(16 * wire::kMaxFrameBytes);
  mWs.auto_fragment(false);
  mWs.binary(true);
  // Heartbeats are WebSocket pings; Beast answers them, we note the peer lives.
  mWs.control_callback([this](websocket::frame_type, beast::string_view) { mLastHeard = mRaw->now(); });
  mWs.async_accept(req, [self = shared_from_this()](beast::error_code ec) {
    auto srv = self->mSrv.lock();
    if (ec || !srv || srv->stopping) return;
    self->mId = srv->enter(self);
    self->read();
  });
}

void Session::read() {
  // A message is read in parts, never more than one byte past the cap, so an
  // oversize one can be refused with a reason before the close.
  const size_t room = wire::kMaxFrameBytes + 1 - std::min(mBuffer.size(), wire::kMaxFrameBytes);
  mWs.async_read_some(mBuffer, room, [self = shared_from_this()](beast::error_code ec, size_t n) { self->onRead(ec, n); });
}

void Session::onRead(beast::error_code ec, size_t bytes) {
  auto srv = mSrv.lock();
  if (!srv) return;
  if (ec) {
    finish();
    return;
  }
  const double now = srv->now();
  mLastHeard = now;
  srv->metrics.bytesIn += bytes;
  const bool oversize = mBuffer.size() > wire::kMaxFrameBytes;
  if (oversize && !mClosing) {
    ++srv->metrics.refusedTooBig;
    refuse(wire::kCloseTooBig, "frame over " + std::to_string(wire::kMaxFrameBytes) + " bytes");
  }
  if (!mWs.is_message_done() || oversize) {
    // The rest of a message: keep it only while it may still fit.
    if (mClosing) mBuffer.consume(mBuffer.size());
    if (!mFinished) read();
    return;
  }
  ++srv->metrics.messagesIn;
  const std::string_view frame(static_cast<const char*>(mBuffer.data().data()), mBuffer.size());
  if (mClosing) {
    // On the way out: what the peer still sends is read and dropped.
  } else if (!mWs.got_binary()) {
    ++srv->metrics.refusedNotBinary;
    refuse(wire::kCloseProtocol, "frames are binary msgpack");
  } else if (!mRate.take(now)) {
    ++srv->metrics.refusedFlood;
    refuse(wire::kClosePolicy, "flood: over " + std::to_string(static_cast<int>(srv->opt.rateLimit)) + " frames a second");
  } else {
    wire::DecodeError err;
    auto d = wire::decodeRequest(frame, err);
    if (!d) {
      if (err.kind == wire::DecodeError::Kind::UnknownOperation) ++srv->metrics.refusedUnknownOp;
      else ++srv->metrics.refusedMalformed;
      refuse(wire::kCloseProtocol, err.reason);
    } else if (std::holds_alternative<room::Connect>(d->request) && d->protocol != wire::kProtocolVersion) {
      ++srv->metrics.refusedVersion;
      const std::string why = "protocol version " + std::to_string(d->protocol) + " not spoken here (this server speaks " +
                              std::to_string(wire::kProtocolVersion) + ")";
      send(std::make_shared<const std::string>(wire::encodeEvent(room::ConnectRefused{why})));
      close(wire::kClosePolicy, why);
    } else {
      srv->handle(mId, std::move(d->request));
    }
  }
  mBuffer.consume(mBuffer.size());
  if (!mFinished) read();
}

void Session::refuse(uint16_t code, const std::string& reason) {
  auto srv = mSrv.lock();
  if (!srv || mClosing) return;
  srv->log(3, "client " + std::to_string(mId) + " refused: " + reason);
  send(std::make_shared<const std::string>(wire::encodeEvent(room::Error{reason})));
  close(code, reason);
}

void Session::send(std::shared_ptr<const std::string> frame) {
  auto srv = mSrv.lock();
  if (!srv || mFinished || mCloseSent) return;
  if (mQueued + frame->size() > srv->opt.maxQueuedBytes) {
    if (mClosing) return;
    ++srv->metrics.refusedSlowReader;
    srv->log(3, "client " + std::to_string(mId) + " does not read its events; closed");
    // Keep only the frame being written; the close follows it.
    while (mQueue.size() > (mWriting ? 1u : 0u)) {
      mQueued -= mQueue.back()->size();
      mQueue.pop_back();
    }
    close(wire::kCloseOverloaded, "events not read");
    return;
  }
  mQueued += frame->size();
  mQueue.push_back(std::move(frame));
  if (!mWriting) write();
}

void Session::write() {
  if (mQueue.empty()) {
    if (mClosing && !mCloseSent && !mFinished) {
      mCloseSent = true;
      mWs.async_close(mCloseReason, [self = shared_from_this()](beast::error_code) {});
    }
    return;
  }
  mWriting = true;
  // The handler holds the frame: the queue may be emptied while it is written.
  auto frame = mQueue.front();
  mWs.async_write(asio::buffer(*frame), [self = shared_from_this(), frame](beast::error_code ec, size_t n) {
    self->mWriting = false;
    auto srv = self->mSrv.lock();
    if (!srv || self->mFinished) return;
    if (ec) {
      beast::error_code ignored;
      beast::get_lowest_layer(self->mWs).socket().close(ignored);
      return;
    }
    ++srv->metrics.messagesOut;
    srv->metrics.bytesOut += n;
    self->mQueued -= self->mQueue.front()->size();
    self->mQueue.pop_front();
    self->write();
  });
}

void Session::close(uint16_t code, const std::string& reason, double grace) {
  if (mClosing || mFinished) return;
  mClosing = true;
  // A close frame's reason holds at most 123 bytes.
  mCloseReason = websocket::close_reason(static_cast<websocket::close_code>(code), reason.substr(0, 120));
  if (!mWriting) write();
  mCutTimer.expires_after(std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(grace)));
  mCutTimer.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->mFinished) return;
    beast::error_code ignored;
    beast::get_lowest_layer(self->mWs).socket().close(ignored);
  });
}

void Session::finish() {
  if (mFinished) return;
  mFinished = true;
  mCutTimer.cancel();
  mQueue.clear();
  mQueued = 0;
  if (auto srv = mSrv.lock(); srv && mId) srv->leave(mId);
}

}  // namespace zepo::roomd
