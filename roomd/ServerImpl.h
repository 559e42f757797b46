#pragma once
// Inside the server: shared by the acceptor, the HTTP endpoints and the
// WebSocket sessions. Sockets live on the I/O threads (workers); the rooms,
// the lobby and the directory are one state under one lock (`core`), taken
// by the rooms' thread (or the one I/O thread), the sweep and the cluster's
// answers.
#include <utility>  // before Asio: Boost 1.74 needs std::exchange declared
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <deque>
#include <thread>
#include <unordered_map>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "roomd/RateLimit.h"
#include "roomd/RoomServer.h"
#include "roomd/ServerStream.h"

namespace zepo::roomd {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

class Session;
struct Worker;

// One I/O thread: its own event loop, and an inbox through which the rooms
// hand it what its connections are to send. Everything a session does runs
// on its worker's thread.
struct Worker {
  struct Item {
    room::ClientId to = 0;  // looked up on the worker: the rooms never touch a session
    std::shared_ptr<const std::string> frame;  // none: only the close
    bool close = false;
    bool connected = false;  // the frame is Connected
    uint16_t code = 0;
    double grace = 5;
    std::string reason;
  };
  Worker(RoomServer::Impl& srv, size_t index, asio::io_context& ctx);
  // Called with the rooms' lock held, so items of every worker are pushed in
  // the rooms' order and reach each client in that order. True: the worker
  // is to be woken (once the lock is let go).
  bool push(std::vector<Item>& items);
  void wake();
  void drain();
  void lagLoop();

  RoomServer::Impl& srv;
  size_t index;
  asio::io_context* ioc;
  std::thread thread;
  std::mutex m;
  std::vector<Item> inbox, draining;
  // This worker's sessions by client id (this thread only).
  std::unordered_map<room::ClientId, std::shared_ptr<Session>> local;
  bool drainPosted = false;
  // Sessions with frames appended since their last write (this thread only).
  std::vector<std::shared_ptr<Session>> dirty;
  asio::steady_timer lagTimer;
  // Connections that wait for the rooms to catch up before reading again,
  // and the timer that looks every few milliseconds whether they have.
  std::vector<std::shared_ptr<Session>> stalled;
  asio::steady_timer stallTimer;
  bool stallWatched = false;
  void watchStalled();
  // Items pushed and not drained yet (read by the rooms' thread).
  std::atomic<size_t> pending{0};
  // Items pushed ever, and as the lag timer last saw it: whether the loop
  // had deliveries to make while it was late.
  std::atomic<uint64_t> pushed{0};
  uint64_t lagPushed = 0;
  std::chrono::steady_clock::time_point lagDue, lagFrom;
  double lagCpu = 0;  // the thread's CPU seconds at lagFrom
  int lateTurns = 0;
};

struct RoomServer::Impl : std::enable_shared_from_this<RoomServer::Impl> {
  explicit Impl(ServerOptions o);

  ServerOptions opt;
  // Connections (HTTP exchanges and sessions) ended so far. Before the
  // loops: a handler they destroy at the end may end one.
  std::atomic<uint64_t> socketsEnded{0};
  // Set when the server speaks TLS (ServerOptions::tlsCert).
  std::unique_ptr<asio::ssl::context> tls;
  // The loops of workers 1 and on. They go last: what is left in worker 0's
  // loop at the end (an accept) may hold a socket of theirs.
  std::vector<std::unique_ptr<asio::io_context>> loops;
  asio::io_context ioc{1};  // worker 0's loop: the acceptor and the timers live here
  std::vector<std::unique_ptr<Worker>> workers;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  tcp::acceptor acceptor{ioc};
  asio::steady_timer sweepTimer{ioc};
  asio::steady_timer refereeTimer{ioc};  // the clock of refereed tables
  size_t nextWorker = 0;  // the acceptor's thread only
  std::atomic<bool> stopping{false};
  // Seconds (steady clock) until which the server counts as busy.
  std::atomic<double> busyUntil{0};
  uint16_t boundPort = 0;
  Metrics metrics;
  // As the last giving back of memory saw socketsEnded: see releaseMemory.
  uint64_t trimmedAt = 0;
  double nextTrim = 0;
  void releaseMemory();

  // --- with several I/O threads, one more thread runs the rooms: the I/O
  // threads hand it what they read and never wait for one another on the
  // rooms' lock (a lock held by a thread the machine has put aside would
  // stall them all).
  struct Handed {
    room::ClientId id;
    std::optional<room::Request> request;  // none: the connection is gone
  };
  std::thread coreThread;
  std::mutex handMutex;
  std::condition_variable handCv;
  std::vector<Handed> handed;
  std::chrono::steady_clock::time_point handedSince;
  bool coreStop = false;
  // The rooms' thread is woken by a hand-over only once it has been idle for
  // a while; until then it dozes in short timed waits and looks by itself.
  bool coreSleeping = false;  // under handMutex
  std::atomic<bool> handedAny{false};
  std::atomic<size_t> backlog{0};  // requests handed and not yet handled
  // Past these, the I/O threads stop reading until the rooms have caught
  // up, and the rooms wait for an I/O thread to take what it was given:
  // memory stays bounded however far the load is past what can be done.
  static constexpr size_t kMaxBacklog = 10000, kMaxPending = 100000;
  bool roomsBehind() const { return backlog.load(std::memory_order_relaxed) > kMaxBacklog; }
  int coreLateTurns = 0;
  // The share of its time the rooms' thread spends on requests, per turn of
  // 10 ms; three turns at kHotShare or more in a row and the server is busy.
  static constexpr double kHotShare = 0.9;
  std::chrono::steady_clock::time_point workFrom{};
  double workSeconds = 0, workCpu = 0;
  int coreHotTurns = 0;
  void noteWork(std::chrono::steady_clock::time_point start, std::chrono::steady_clock::time_point end);
  // Hands one connection's requests (and its end) to the rooms, in order.
  void hand(room::ClientId id, std::vector<room::Request>& requests, bool gone);
  void coreLoop();

  // --- the rooms and whatever goes with them: under `core`, from any thread.
  std::mutex core;
  room::Rooms rooms;
  std::unordered_map<room::ClientId, std::shared_ptr<Session>> sessions;
  room::ClientId nextId = 1;
  room::Outbox out;  // reused between requests
  // Per worker, what this taking of the lock has for it: handed over in one
  // go when the lock is let go, one push and at most one wake-up per worker.
  std::vector<std::vector<Worker::Item>> staging;
  std::vector<Worker*> wakes;  // workers given items under this taking of the lock
  // A client id names its worker, so a delivery needs no lookup here.
  size_t workerOf(room::ClientId id) const { return static_cast<size_t>(id % workers.size()); }
  void pushStaged();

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
  // Members whose link went without a leave, and when their seat hold ends.
  std::unordered_map<room::ClientId, double> away;
  double nextAcks = 0;

  double now() const;
  bool busy() const { return now() < busyUntil.load(std::memory_order_relaxed); }
  void noteLag(double seconds);
  void setBusy(const std::string& why);
  void accept();
  void sweep();
  void refereeTick();
  // With `core` held from here on.
  // A new WebSocket session is open; it gets its client id.
  room::ClientId enter(const std::shared_ptr<Session>& s);
  // The session's connection is over; its seat goes with it.
  void leave(room::ClientId id);
  // Stages `out` for the sessions it names and empties it.
  void deliver();
  void handle(room::ClientId id, room::Request r);
  // The connection is gone without a Disconnect: its seat goes.
  void dropClient(room::ClientId id);
  // The link went without a close: a resumable member's seat is held.
  void holdClient(room::ClientId id);
  // Asks the session's worker to close it.
  void closeSession(const std::shared_ptr<Session>& s, uint16_t code, const std::string& reason, double grace = 5);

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

// The rooms' lock. Staged items go into the workers' inboxes before it is
// let go, so in the rooms' order; the workers are woken after, so no
// wake-up is paid for inside it.
class CoreLock {
 public:
  // `defer`: the workers to wake are added there instead, for the caller to
  // wake later (the rooms' thread, which has more to give them at once).
  explicit CoreLock(RoomServer::Impl& s, std::vector<Worker*>* defer = nullptr)
      : mSrv(s), mDefer(defer), mLock(s.core) {}
  ~CoreLock() { unlock(); }
  void unlock();
  CoreLock(const CoreLock&) = delete;
  CoreLock& operator=(const CoreLock&) = delete;

 private:
  RoomServer::Impl& mSrv;
  std::vector<Worker*>* mDefer;
  std::unique_lock<std::mutex> mLock;
};

// The first request on a fresh connection: an upgrade becomes a Session,
// anything else is answered as plain HTTP and the connection is closed.
// Runs on the worker that owns the socket.
void serveHttp(RoomServer::Impl& srv, Worker& w, tcp::socket socket);

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(const std::shared_ptr<RoomServer::Impl>& srv, Worker& w, ServerStream&& stream);
  ~Session();
  void start(http::request<http::string_body> req);
  // Queues a frame; it goes out with whatever else is queued at the next flush.
  void send(const std::string& frame);
  // Starts a write of everything queued, unless one is out already.
  void flush();
  // Sends a close with `code` and `reason` once queued frames are out; cut
  // after a grace time if the peer does not answer.
  void close(uint16_t code, const std::string& reason, double grace = 5);
  // Reads again after waiting for the rooms.
  void resume();
  // Refuses a frame: an Error event, then the close.
  void refuse(uint16_t code, const std::string& reason);
  // What the rooms handed this session's worker for it.
  void apply(Worker::Item& item);
  Worker& worker() const { return mWorker; }
  room::ClientId id() const { return mId; }
  // Read from the rooms' side too, hence atomic.
  double lastHeard() const { return mLastHeard.load(std::memory_order_relaxed); }
  bool connected() const { return mConnected.load(std::memory_order_relaxed); }
  void setConnected() { mConnected.store(true, std::memory_order_relaxed); }
  bool closing() const { return mClosing.load(std::memory_order_relaxed); }
  bool markDirty() { return !std::exchange(mDirty, true); }

 private:
  void read();
  void onRead(beast::error_code ec, size_t bytes);
  // Takes every whole frame in the buffer; false once the connection is to be cut.
  bool parse(std::vector<room::Request>& requests);
  void onMessage(std::string_view frame, bool binary, std::vector<room::Request>& requests, double now);
  void onWritten(beast::error_code ec);
  void endSend();
  void tlsGoodbye();
  void cut();
  void finish();
  size_t queued() const { return mOut.size() + mWire.size(); }

  std::weak_ptr<RoomServer::Impl> mSrv;
  RoomServer::Impl* mRaw;
  Worker& mWorker;
  std::unique_ptr<websocket::stream<ServerStream>> mHandshake;  // until the stream is ours
  std::optional<ServerStream> mStream;  // TCP, or TLS over it
  std::string mIn;  // bytes read and not yet taken
  size_t mInUsed = 0, mNeed = 0;
  uint64_t mSkip = 0;  // payload bytes still to drop
  std::string mMsg;  // the message being put together from its fragments
  bool mInMessage = false, mMsgBinary = false;
  uint64_t mDiscarded = 0;  // bytes dropped after the close started
  std::vector<room::Request> mRequests;
  std::string mOut, mWire;  // queued frames, and the write that is out
  uint64_t mOutFrames = 0, mOutPayload = 0, mWireFrames = 0, mWirePayload = 0;
  room::ClientId mId = 0;
  RateLimit mRate;
  std::atomic<double> mLastHeard{0};
  std::atomic<bool> mConnected{false}, mClosing{false};
  bool mReading = false, mReadPaused = false, mWriting = false, mFinished = false, mDirty = false;
  bool mCloseQueued = false, mWireHasClose = false, mCloseWritten = false, mPeerClosed = false;
  bool mTlsEnding = false, mGoodbye = false;
  asio::steady_timer mCutTimer;
};

}  // namespace zepo::roomd
