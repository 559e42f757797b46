/*
 * Runs Redis calls one at a time on a worker thread. Callers queue jobs under the mutex; run takes
 * them in order, and execute connects if needed, sends the command and copies the answer for the
 * job's callback. The connection, script hashes and retry state have no lock: ping uses them
 * before start, the worker thread after it, and the destructor once that thread has ended. A
 * failed link goes through broken, which drops the connection and starts a pause in which calls
 * fail without touching the network.
 */
#include "roomd/RedisWorker.h"

#include <hiredis/hiredis.h>

#include <algorithm>

namespace zepo::roomd {

namespace {

// Splits into whole seconds and leftover microseconds: 1.5 s gives 1 and 500000. A deadline
// already passed gives a negative duration, which becomes 1 ms.
timeval toTimeval(std::chrono::steady_clock::duration d) {
  // Never zero: hiredis reads a zero time-out as "wait forever".
  const auto us = std::max<long long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(d).count());
  timeval tv;
  tv.tv_sec = static_cast<time_t>(us / 1000000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1000000);
  return tv;
}

std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

// Copies a reply, within a budget of bytes and elements; false past it.
bool copy(const redisReply* r, RedisReply& out, size_t& bytes, size_t& elements, int depth) {
  if (!r) {
    out = RedisReply::failure("no reply");
    return true;
  }
  if (depth > 8) return false;
  switch (r->type) {
    case REDIS_REPLY_INTEGER:
      out.type = RedisReply::Type::Integer;
      out.integer = r->integer;
      return true;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
    case REDIS_REPLY_ERROR:
      // One budget covers the whole reply, nested levels included, and is checked before the copy.
      if (r->len > bytes) return false;
      bytes -= r->len;
      out.type = r->type == REDIS_REPLY_ERROR ? RedisReply::Type::Error : RedisReply::Type::String;
      out.str.assign(r->str, r->len);
      return true;
    case REDIS_REPLY_ARRAY:
      // Counted before the resize, so an oversized array allocates nothing here. An array holding
      // two arrays of three costs 2 + 3 + 3 = 8.
      if (r->elements > elements) return false;
      elements -= r->elements;
      out.type = RedisReply::Type::Array;
      out.elements.resize(r->elements);
      for (size_t i = 0; i < r->elements; ++i)
        if (!copy(r->element[i], out.elements[i], bytes, elements, depth + 1)) return false;
      return true;
    default:
      out.type = RedisReply::Type::Nil;
      return true;
  }
}

// Lengths travel beside the pointers, so an argument may hold spaces or zero bytes. Null means the
// connection failed, with the reason in the context; any other reply is the caller's to free.
redisReply* commandArgv(redisContext* c, const std::vector<std::string>& argv) {
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (auto& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  return static_cast<redisReply*>(redisCommandArgv(c, static_cast<int>(argv.size()), ptrs.data(), lens.data()));
}

// An IPv6 host gets brackets to keep its colons apart from the port: "::1" and 6379 give
// "[::1]:6379".
std::string hostPort(const RedisAddress& a) {
  return (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

RedisWorker::RedisWorker(RedisSettings s) : mSet(std::move(s)) {}

// Queued jobs still run before the join returns, so whatever their callbacks use must outlive this
// call. The context is freed last, when the worker can no longer be using it.
RedisWorker::~RedisWorker() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
  }
  mCv.notify_all();
  if (mThread.joinable()) mThread.join();
  if (mCtx) redisFree(mCtx);
}

// Hashes go with the connection, as the next server may not have the scripts. An empty mLastError
// marks a working link, so only the first failure of an outage is logged. With a 0.5 s retry, a
// failure at 10.0 s refuses calls until 10.5 s.
void RedisWorker::broken(const std::string& why) {
  if (mCtx) {
    redisFree(mCtx);
    mCtx = nullptr;
  }
  mShas.clear();
  if (mLastError.empty()) log(3, why + "; lobby calls fail at once until it answers again");
  mLastError = why;
  mRetryAt = Clock::now() + seconds(mSet.retrySeconds);
}

// Tries each sentinel at most once, starting at mSentinelAt: with three and a start of 1, the
// order is 1, 2, 0. The error is filled in first and means something only when the result is
// false.
bool RedisWorker::discover(RedisAddress& to, std::string& err, Clock::time_point deadline) {
  err = "no sentinel answered for " + mSet.masterName;
  const size_t n = mSet.sentinels.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t at = (mSentinelAt + i) % n;
    const RedisAddress& s = mSet.sentinels[at];
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    // The next try starts past one that failed: a hung sentinel must not
    // use up every try's time.
    mSentinelAt = (at + 1) % n;
    // Connecting and answering share this limit, so a longer deadline, such as ping's two seconds,
    // leaves time for the next sentinel.
    const auto until = std::min(deadline, Clock::now() + seconds(mSet.requestSeconds));
    redisContext* c = redisConnectWithTimeout(s.host.c_str(), s.port, toTimeval(until - Clock::now()));
    if (!c || c->err) {
      if (c) redisFree(c);
      continue;
    }
    redisSetTimeout(c, toTimeval(until - Clock::now()));
    redisReply* r = commandArgv(c, {"SENTINEL", "get-master-addr-by-name", mSet.masterName});
    // Two short strings, the second a port; anything else is not an answer.
    bool ok = false;
    if (r && r->type == REDIS_REPLY_ARRAY && r->elements == 2 && r->element[0]->type == REDIS_REPLY_STRING &&
        r->element[1]->type == REDIS_REPLY_STRING && r->element[0]->len > 0 && r->element[0]->len <= 255 &&
        r->element[1]->len > 0 && r->element[1]->len <= 5) {
      const std::string host(r->element[0]->str, r->element[0]->len), port(r->element[1]->str, r->element[1]->len);
      // With at most five digits, stol can neither throw nor overflow; 99999 gets past this test
      // and fails the range check.
      if (std::all_of(port.begin(), port.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        const long p = std::stol(port);
        if (p > 0 && p < 65536) {
          to = {host, static_cast<uint16_t>(p)};
          ok = true;
        }
      }
    } else if (r && r->type != REDIS_REPLY_NIL) {
      log(1, "sentinel " + hostPort(s) + ": unreadable answer for " + mSet.masterName);
    }
    if (r) freeReplyObject(r);
    redisFree(c);
    if (ok) {
      // Undoes the step forward, so the next lookup begins with the sentinel that answered.
      mSentinelAt = at;
      return true;
    }
  }
  return false;
}

bool RedisWorker::ensureConnected(std::string& err, Clock::time_point deadline) {
  if (mCtx && mCtx->err == 0) return true;
  if (mCtx) broken("redis: " + std::string(mCtx->errstr));
  // Also catches a break recorded just above: broken has moved mRetryAt ahead, so this call fails
  // and a later one reconnects.
  if (Clock::now() < mRetryAt) {
    err = mLastError;
    return false;
  }
  RedisAddress to = mSet.server;
  if (!mSet.sentinels.empty() && !discover(to, err, deadline)) {
    broken(err);
    return false;
  }
  const std::string where = hostPort(to);
  mCtx = redisConnectWithTimeout(to.host.c_str(), to.port, toTimeval(deadline - Clock::now()));
  if (!mCtx || mCtx->err) {
    err = "cannot reach redis at " + where + (mCtx ? ": " + std::string(mCtx->errstr) : "");
    broken(err);
    return false;
  }
  // A connection counts once Redis answers on it; through Sentinel, only a
  // primary counts (a demoted one may still be reachable).
  redisSetTimeout(mCtx, toTimeval(deadline - Clock::now()));
  const bool sentinel = !mSet.sentinels.empty();
  // PING must bring back a status; an error reply, such as a demand for a password, doesn't count
  // as connected.
  redisReply* r = commandArgv(mCtx, {sentinel ? "ROLE" : "PING"});
  const bool ok = r && (sentinel ? r->type == REDIS_REPLY_ARRAY && r->elements > 0 &&
                                       r->element[0]->type == REDIS_REPLY_STRING &&
                                       std::string(r->element[0]->str, r->element[0]->len) == "master"
                                 : r->type == REDIS_REPLY_STATUS);
  if (r) freeReplyObject(r);
  if (!ok) {
    err = "redis at " + where + (sentinel ? " is not the primary" : " does not answer");
    broken(err);
    return false;
  }
  if (sentinel && where != mPrimary) log(2, "redis primary of " + mSet.masterName + " is " + where);
  mPrimary = where;
  if (!mLastError.empty()) log(3, "redis at " + where + " answers again");
  mLastError.clear();
  // The first connection sets only mEverConnected; later ones raise the flag that run turns into
  // the reconnect callback.
  if (mEverConnected) mReconnected = true;
  mEverConnected = true;
  return true;
}

bool RedisWorker::ping(std::string& err, double s) {
  RedisReply r = execute({"PING"}, Clock::now() + seconds(s));
  if (r.error()) err = r.str;
  return !r.error();
}

void RedisWorker::start() {
  if (!mThread.joinable()) mThread = std::thread([this] { run(); });
}

void RedisWorker::push(Job job) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mJobs.push_back(std::move(job));
  }
  mCv.notify_one();
}

// A Request's deadline is fixed here, so its time in the queue counts; a Background job gets its
// bound in run.
void RedisWorker::command(std::vector<std::string> argv, Done done, Kind kind) {
  Job j{std::move(argv), nullptr, {}, std::move(done), {}};
  if (kind == Kind::Request) j.deadline = Clock::now() + seconds(mSet.requestSeconds);
  push(std::move(j));
}

// Flattens to the order EVALSHA wants after the hash: two keys and one argument become "2", key,
// key, argument. The job keeps the script's address, not its text, so the string must outlive the
// job and stay unchanged.
void RedisWorker::eval(const std::string& script, std::vector<std::string> keys, std::vector<std::string> args,
                       Done done, Kind kind) {
  std::vector<std::string> rest;
  rest.reserve(1 + keys.size() + args.size());
  rest.push_back(std::to_string(keys.size()));
  for (auto& k : keys) rest.push_back(std::move(k));
  for (auto& a : args) rest.push_back(std::move(a));
  Job j{std::move(rest), &script, {}, std::move(done), {}};
  if (kind == Kind::Request) j.deadline = Clock::now() + seconds(mSet.requestSeconds);
  push(std::move(j));
}

void RedisWorker::evalLater(const std::string& script, LazyArgs rest, Done done) {
  push({{}, &script, std::move(rest), std::move(done), {}});
}

RedisReply RedisWorker::execute(const std::vector<std::string>& argv, Clock::time_point deadline) {
  // A request that expired in the queue ends here, before any connection attempt.
  if (Clock::now() >= deadline) return RedisReply::failure("redis: no answer within the bound");
  std::string err;
  if (!ensureConnected(err, deadline)) return RedisReply::failure(err);
  redisSetTimeout(mCtx, toTimeval(deadline - Clock::now()));
  auto* r = commandArgv(mCtx, argv);
  if (!r) {
    // Copied first, because broken frees the context that holds the text.
    const std::string why = "redis: " + std::string(mCtx->errstr);
    broken(why);
    return RedisReply::failure(why);
  }
  RedisReply out;
  size_t bytes = kMaxReplyBytes, elements = kMaxReplyElements;
  const bool fits = copy(r, out, bytes, elements, 0);
  freeReplyObject(r);
  if (!fits) {
    // The connection stays up: the reply was read in full, so the next answer still matches its
    // command.
    log(1, "redis reply to " + argv.front() + " over the size cap; refused");
    return RedisReply::failure("redis: reply over the size cap");
  }
  // A primary that became a replica (or one still starting): find the primary again.
  if (out.error() && (startsWith(out.str, "READONLY") || startsWith(out.str, "MASTERDOWN") ||
                      startsWith(out.str, "LOADING")))
    broken("redis: " + out.str);
  return out;
}

RedisReply RedisWorker::runScript(const std::string& script, const std::vector<std::string>& rest,
                                  Clock::time_point deadline) {
  // The second pass is for a script Redis has lost: NOSCRIPT erases the hash, and the next turn
  // loads it again under the same deadline.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = mShas.find(&script);
    if (it == mShas.end()) {
      RedisReply loaded = execute({"SCRIPT", "LOAD", script}, deadline);
      if (loaded.error()) return loaded;
      if (loaded.type != RedisReply::Type::String) return RedisReply::failure("redis: no script hash");
      it = mShas.emplace(&script, loaded.str).first;
    }
    // Takes a copy of the hash, since execute may clear mShas if the link breaks.
    std::vector<std::string> argv{"EVALSHA", it->second};
    argv.insert(argv.end(), rest.begin(), rest.end());
    RedisReply r = execute(argv, deadline);
    if (!(r.error() && startsWith(r.str, "NOSCRIPT"))) return r;
    mShas.erase(&script);  // Redis restarted or flushed its scripts
  }
  return RedisReply::failure("redis keeps losing the script");
}

void RedisWorker::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mMutex);
      mCv.wait(lock, [&] { return mStopping || !mJobs.empty(); });
      if (mJobs.empty()) return;  // stopping, and all done
      job = std::move(mJobs.front());
      mJobs.pop_front();
    }
    const auto deadline = job.deadline ? *job.deadline : Clock::now() + seconds(mSet.requestSeconds);
    RedisReply r;
    if (job.lazy) {
      auto rest = job.lazy();
      // No arguments means nothing to send; the callback isn't called either.
      if (!rest) continue;
      job.argv = std::move(*rest);
    }
    r = job.script ? runScript(*job.script, job.argv, deadline) : execute(job.argv, deadline);
    // Runs without the mutex, so a callback may queue more jobs.
    if (job.done) job.done(std::move(r));
    // Checked after the job's own callback, so the caller sees its answer before the reconnect
    // handler runs. The flag is cleared first, leaving a later reconnection free to raise it
    // again.
    if (mReconnected) {
      mReconnected = false;
      if (mOnReconnect) mOnReconnect();
    }
  }
}

}  // namespace zepo::roomd
