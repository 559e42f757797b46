#pragma once
// One Redis connection (hiredis, blocking) on a worker thread of its own.
// Commands run in the order given; each answer goes to its callback on the
// worker thread, which hands it on to whoever waits (the server posts it
// back to its own thread). Safe to call from any thread.
//
// No call waits longer than the request bound, queueing included: a hung
// Redis fails each waiting request within it, and after a failure calls
// fail at once until the next retry, so they never stand in line behind
// one time-out each.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct redisContext;

namespace zepo::roomd {

// A reply copied out of hiredis.
struct RedisReply {
  enum class Type : uint8_t { Nil, Integer, String, Array, Error } type = Type::Nil;
  long long integer = 0;
  std::string str;  // a string, a status or an error's text
  std::vector<RedisReply> elements;
  bool error() const { return type == Type::Error; }
  static RedisReply failure(std::string why) { return {Type::Error, 0, std::move(why), {}}; }
};

struct RedisAddress {
  std::string host;
  uint16_t port = 0;
};

struct RedisSettings {
  RedisAddress server{"127.0.0.1", 6379};
  // Set: the primary is asked of these sentinels (the first that answers)
  // under `masterName`, and asked again whenever the connection fails.
  std::vector<RedisAddress> sentinels;
  std::string masterName;
  // The longest any call may take, from the moment it is asked.
  double requestSeconds = 0.25;
  // After a failure, calls fail at once for this long before Redis is tried again.
  double retrySeconds = 0.5;
};

class RedisWorker {
 public:
  using Done = std::function<void(RedisReply)>;
  using Log = std::function<void(int level, const std::string& line)>;
  // Arguments made when the job runs (from the state of that moment); none: skipped.
  using LazyArgs = std::function<std::optional<std::vector<std::string>>()>;
  enum class Kind : uint8_t {
    Request,     // someone waits: fails once its bound has passed, even still queued
    Background,  // a write nobody waits for: runs when its turn comes, each try bounded
  };

  explicit RedisWorker(RedisSettings s);
  // Runs what is queued (each within the bound), then ends.
  ~RedisWorker();
  RedisWorker(const RedisWorker&) = delete;
  RedisWorker& operator=(const RedisWorker&) = delete;

  // Before start: where debug lines go, and what runs (on the worker thread)
  // each time a connection is made again after one was lost or failed.
  void setLog(Log log) { mLog = std::move(log); }
  void setOnReconnect(std::function<void()> f) { mOnReconnect = std::move(f); }

  // One round trip now, on the caller's thread, before the worker starts
  // (start-up checks that Redis is there), within `seconds`.
  bool ping(std::string& err, double seconds = 2);
  void start();

  void command(std::vector<std::string> argv, Done done = {}, Kind kind = Kind::Background);
  // A Lua script with its keys and arguments, passed apart from the script
  // text (never spliced into it). Loaded once and run by its hash; loaded
  // again should Redis have lost it.
  void eval(const std::string& script, std::vector<std::string> keys, std::vector<std::string> args, Done done = {},
            Kind kind = Kind::Background);
  // The same, with the key count, keys and arguments made as it runs.
  void evalLater(const std::string& script, LazyArgs rest, Done done = {});

  // Bounds on what is read back: a reply past them is refused.
  static constexpr size_t kMaxReplyBytes = 1 << 20;
  static constexpr size_t kMaxReplyElements = 1 << 16;

 private:
  using Clock = std::chrono::steady_clock;
  struct Job {
    std::vector<std::string> argv;
    const std::string* script = nullptr;  // set: argv holds EVALSHA's key count, keys and args
    LazyArgs lazy;
    Done done;
    std::optional<Clock::time_point> deadline;  // a Request's
  };
  void push(Job job);
  void run();
  RedisReply execute(const std::vector<std::string>& argv, Clock::time_point deadline);
  RedisReply runScript(const std::string& script, const std::vector<std::string>& rest, Clock::time_point deadline);
  bool ensureConnected(std::string& err, Clock::time_point deadline);
  bool discover(RedisAddress& to, std::string& err, Clock::time_point deadline);
  void broken(const std::string& why);
  void log(int level, const std::string& line) const {
    if (mLog) mLog(level, line);
  }

  RedisSettings mSet;
  Log mLog;
  std::function<void()> mOnReconnect;
  redisContext* mCtx = nullptr;
  bool mEverConnected = false, mReconnected = false;
  std::string mPrimary;  // "host:port" last connected to
  size_t mSentinelAt = 0;  // the sentinel asked first
  // After a failure, calls fail at once until then: an unreachable or hung
  // Redis must not pile up work behind one time-out each.
  Clock::time_point mRetryAt{};
  std::string mLastError;
  std::unordered_map<const std::string*, std::string> mShas;  // script text -> its hash in Redis
  std::mutex mMutex;
  std::condition_variable mCv;
  std::deque<Job> mJobs;
  bool mStopping = false;
  std::thread mThread;
};

}  // namespace zepo::roomd
