#pragma once
// One Redis connection (hiredis, blocking) on a worker thread of its own.
// Commands run in the order given; each answer goes to its callback on the
// worker thread, which hands it on to whoever waits (the server posts it
// back to its own thread).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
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

class RedisWorker {
 public:
  using Done = std::function<void(RedisReply)>;
  RedisWorker(std::string host, uint16_t port, double timeoutSeconds = 2);
  // Runs what is queued (each command within the time-out), then ends.
  ~RedisWorker();
  RedisWorker(const RedisWorker&) = delete;
  RedisWorker& operator=(const RedisWorker&) = delete;

  // One round trip now, on the caller's thread, before the worker starts
  // (start-up checks that Redis is there).
  bool ping(std::string& err);
  void start();

  void command(std::vector<std::string> argv, Done done = {});
  // A Lua script with its keys and arguments, passed apart from the script
  // text (never spliced into it). Loaded once and run by its hash; loaded
  // again should Redis have lost it.
  void eval(const std::string& script, std::vector<std::string> keys, std::vector<std::string> args, Done done = {});

 private:
  struct Job {
    std::vector<std::string> argv;
    const std::string* script = nullptr;  // set: argv holds EVALSHA's keys and args
    Done done;
  };
  void run();
  RedisReply execute(const std::vector<std::string>& argv);
  RedisReply runScript(const std::string& script, const std::vector<std::string>& rest);
  bool ensureConnected(std::string& err);

  std::string mHost;
  uint16_t mPort;
  double mTimeout;
  redisContext* mCtx = nullptr;
  // After a failed connect, commands fail at once until then: an unreachable
  // Redis must not pile up work behind one time-out each.
  std::chrono::steady_clock::time_point mRetryAt{};
  std::string mLastError;
  std::unordered_map<const std::string*, std::string> mShas;  // script text -> its hash in Redis
  std::mutex mMutex;
  std::condition_variable mCv;
  std::deque<Job> mJobs;
  bool mStopping = false;
  std::thread mThread;
};

}  // namespace zepo::roomd
