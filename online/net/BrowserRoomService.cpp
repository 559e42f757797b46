/*
 * Carries the room client's requests and events over a WebSocket that belongs to the browser page.
 * Calls from the page come in through the extern "C" functions at the end, which look up the
 * service by socket id. Decoded events and closed links are then handed to the main queue, so the
 * listener hears them from the main loop. Requests go straight to the socket, or wait in mUnsent
 * until it opens. Queued tasks hold mSelf weakly, and a timer that re-posts itself drives the
 * client's clock while a connection is active.
 */
#include "online/net/BrowserRoomService.h"

#include <emscripten.h>

#include <unordered_map>

#include "net/MainQueue.h"
#include "online/net/Wire.h"

// clang-format off
EM_JS(int, zepo_ws_open, (const char* url), {
  const S = (globalThis.ZepoSockets = globalThis.ZepoSockets || { next: 1, all: new Map() });
  const id = S.next++;
  let ws;
  try { ws = new WebSocket(UTF8ToString(url)); } catch (e) { return 0; }
  ws.binaryType = "arraybuffer";
  S.all.set(id, ws);
  ws.onopen = () => _zepo_ws_opened(id);
  ws.onmessage = (e) => {
    if (!(e.data instanceof ArrayBuffer)) { ws.close(1003, "text frame"); return; }
    const n = e.data.byteLength, p = _malloc(Math.max(1, n));
    HEAPU8.set(new Uint8Array(e.data), p);
    _zepo_ws_message(id, p, n);
    _free(p);
  };
  ws.onclose = (e) => {
    S.all.delete(id);
    const r = allocateUTF8(e.reason || "");
    _zepo_ws_closed(id, e.code, r, e.wasClean ? 1 : 0);
    _free(r);
  };
  return id;
});
EM_JS(int, zepo_ws_send, (int id, const char* data, int len), {
  const ws = globalThis.ZepoSockets && ZepoSockets.all.get(id);
  if (!ws || ws.readyState !== 1) return 0;
  ws.send(HEAPU8.slice(data, data + len));
  return ws.bufferedAmount;
});
// Only onmessage is cleared. The close event still fires and removes the id from the page's map.
EM_JS(void, zepo_ws_close, (int id), {
  const ws = globalThis.ZepoSockets && ZepoSockets.all.get(id);
  if (!ws) return;
  ws.onmessage = null;
  try { ws.close(1000, "bye"); } catch (e) {}
});
// clang-format on

namespace zepo::net {

namespace {

// Sockets by the page's id: the one service each belongs to.
std::unordered_map<int, BrowserRoomService*>& sockets() {
  static std::unordered_map<int, BrowserRoomService*> all;
  return all;
}

}  // namespace

// mSelf points at a cell holding this object's address. The destructor nulls the cell, so a task
// that runs later finds nothing to call.
BrowserRoomService::BrowserRoomService(engine::Device& d, ServerAddress server)
    : mDevice(d), mServer(std::move(server)), mCurrent(mServer), mSelf(std::make_shared<BrowserRoomService*>(this)) {}

BrowserRoomService::~BrowserRoomService() {
  *mSelf = nullptr;
  shut();
  endActivity();
}

// The socket is opened before the base connect, so what that posts has a socket to wait for; post
// drops requests while there is none.
void BrowserRoomService::connect(const std::string& version, const std::string& nickname) {
  if (isActive()) return;
  mLastAck = 0;
  open(mServer);
  beginActivity();
  RoomClient::connect(version, nickname);
  keepTicking();
}

void BrowserRoomService::open(const ServerAddress& where) {
  shut();
  mCurrent = where;
  mSocket = zepo_ws_open(toUrl(where).c_str());
  if (mSocket == 0) {
    // Reported from the main loop, as a failed connect always is.
    std::weak_ptr<BrowserRoomService*> self = mSelf;
    const std::string cause = "cannot open a WebSocket to " + toUrl(where);
    mainQueue(mDevice).post([self, cause] {
      if (auto s = self.lock(); s && *s) (*s)->fail(cause, true);
    });
    return;
  }
  // The page runs its socket callbacks only after this code has returned to it, so registering
  // after the open misses none.
  sockets()[mSocket] = this;
}

// The id leaves the map before the close, so the close event that follows finds no owner and is
// not taken for a lost link.
void BrowserRoomService::shut() {
  if (mSocket) {
    sockets().erase(mSocket);
    zepo_ws_close(mSocket);
  }
  mSocket = 0;
  mOpen = false;
  mUnsent.clear();
  mUnsentBytes = 0;
}

void BrowserRoomService::opened(int socket) {
  if (socket != mSocket) return;
  mOpen = true;
  while (!mUnsent.empty()) {
    zepo_ws_send(mSocket, mUnsent.front().data(), static_cast<int>(mUnsent.front().size()));
    mUnsent.pop_front();
  }
  mUnsentBytes = 0;
}

// Decodes at once, because the page frees the bytes when this returns.
void BrowserRoomService::message(int socket, std::string_view bytes) {
  if (socket != mSocket) return;
  wire::DecodeError err;
  auto e = wire::decodeEvent(bytes, err);
  if (!e) return fail("unreadable frame from the server: " + err.reason, true);
  auto& b = *mBacklog;
  const size_t cost = bytes.size() + sizeof(room::Event);
  // Checked before counting: with 1024 events still queued, the next one ends the link.
  if (b.events + 1 > kMaxBacklogEvents || b.bytes + cost > kMaxBacklogBytes)
    return fail("protocol fault of the server: it sends more than the game can take in", true);
  ++b.events;
  b.bytes += cost;
  std::weak_ptr<BrowserRoomService*> self = mSelf;
  // The task shares the backlog, so its counts can go down even when the service is gone. An event
  // from a socket since replaced is dropped.
  mainQueue(mDevice).post([self, ev = std::move(*e), backlog = mBacklog, cost, socket] {
    --backlog->events;
    backlog->bytes -= cost;
    if (auto s = self.lock(); s && *s && (*s)->mSocket == socket) (*s)->receive(ev);
  });
}

void BrowserRoomService::closed(int socket, int code, const std::string& reason, bool clean) {
  if (socket != mSocket) return;
  sockets().erase(mSocket);
  mSocket = 0;
  // A clean close with code 1000 is final; code 1006, or an unclean close, leaves a resume
  // possible.
  mOpen = false;
  // A close frame from the server is on purpose: no resume.
  const bool byServer = clean && code != 1006;
  const std::string cause = byServer ? "closed by the server (" + std::to_string(code) + " " + reason.substr(0, 120) + ")"
                                     : "connection to " + toUrl(mCurrent) + " lost";
  std::weak_ptr<BrowserRoomService*> self = mSelf;
  mainQueue(mDevice).post([self, cause, byServer] {
    if (auto s = self.lock(); s && *s) (*s)->fail(cause, true, byServer);
  });
}

// The socket goes first, so anything transportLost posts on the old link is dropped. While the
// client is reconnecting, the activity stays counted.
void BrowserRoomService::fail(const std::string& cause, bool lost, bool final) {
  shut();
  if (lost) transportLost(cause, final);
  if (!reconnecting()) endActivity();
}

void BrowserRoomService::post(room::Request request) {
  if (!mSocket) return;
  // Remembered so that the heartbeat can repeat it.
  if (auto* a = std::get_if<room::Ack>(&request)) mLastAck = a->received;
  std::string frame = wire::encodeRequest(request);
  if (mOpen) {
    // The send returns the bytes the browser still holds unsent; more than 1 MiB counts as a lost
    // link.
    if (static_cast<size_t>(zepo_ws_send(mSocket, frame.data(), static_cast<int>(frame.size()))) > kMaxUnsentBytes)
      fail("the server does not take our requests", true);
    return;
  }
  mUnsentBytes += frame.size();
  if (mUnsentBytes > kMaxUnsentBytes) return fail("the server does not take our requests", true);
  mUnsent.push_back(std::move(frame));
}

void BrowserRoomService::closeTransport() {
  shut();
  endActivity();
}

bool BrowserRoomService::moveTransport(const std::string& address) {
  // The scheme and path stay those this page came with.
  ServerAddress a = mServer;
  std::string err;
  // parseHostPort lets port 0 through, but nothing can be reached there.
  if (!parseHostPort(address, a.host, a.port, err) || a.port == 0) return false;
  open(a);
  return true;
}

bool BrowserRoomService::reopenTransport() {
  open(mCurrent);
  beginActivity();
  return true;
}

// mTicking keeps a single timer chain. It is cleared before the activity check, so a later connect
// can start a new chain.
void BrowserRoomService::keepTicking() {
  if (mTicking) return;
  mTicking = true;
  std::weak_ptr<BrowserRoomService*> self = mSelf;
  mainQueue(mDevice).postAfter(0.25, [self] {
    auto s = self.lock();
    if (!s || !*s) return;
    BrowserRoomService& b = **s;
    b.mTicking = false;
    if (!b.isActive()) return;
    const double now = b.mDevice.time();
    b.tick(now);
    if (b.mOpen && now >= b.mNextBeat) {
      b.mNextBeat = now + 1;
      b.post(room::Ack{b.mLastAck});
    }
    b.keepTicking();
  });
}

// mCounted pairs each begin with one end, however often either is called.
void BrowserRoomService::beginActivity() {
  if (mCounted) return;
  mCounted = true;
  mDevice.beginNetActivity();
}

void BrowserRoomService::endActivity() {
  if (!mCounted) return;
  mCounted = false;
  mDevice.endNetActivity();
}

}  // namespace zepo::net

extern "C" {

EMSCRIPTEN_KEEPALIVE void zepo_ws_opened(int id) {
  auto& all = zepo::net::sockets();
  if (auto it = all.find(id); it != all.end()) it->second->opened(id);
}

EMSCRIPTEN_KEEPALIVE void zepo_ws_message(int id, const char* data, int len) {
  auto& all = zepo::net::sockets();
  auto it = all.find(id);
  if (it == all.end()) return;
  if (len < 0 || static_cast<size_t>(len) > zepo::net::wire::kMaxFrameBytes) {
    // The close event comes later, so the id is still registered for the call below. Passing clean
    // as false makes this a lost link, not a final close.
    zepo_ws_close(id);
    it->second->closed(id, 1009, "frame too large", false);
    return;
  }
  it->second->message(id, std::string_view(data, static_cast<size_t>(len)));
}

EMSCRIPTEN_KEEPALIVE void zepo_ws_closed(int id, int code, const char* reason, int clean) {
  auto& all = zepo::net::sockets();
  if (auto it = all.find(id); it != all.end()) it->second->closed(id, code, reason ? reason : "", clean != 0);
}
}
