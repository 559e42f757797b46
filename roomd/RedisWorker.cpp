#include "roomd/RedisWorker.h"

#include <hiredis/hiredis.h>

namespace zepo::roomd {

namespace {
timeval toTimeval(double s) {
  timeval tv;
  tv.tv_sec = static_cast<time_t>(s);
  tv.tv_usec = static_cast<suseconds_t>((s - static_cast<double>(tv.tv_sec)) * 1e6);
  return tv;
}

RedisReply copy(const redisReply* r) {
  RedisReply out;
  if (!r) return RedisReply::failure("no reply");
  switch (r->type) {
    case REDIS_REPLY_INTEGER:
      out.type = RedisReply::Type::Integer;
      out.integer = r->integer;
      break;
    case REDIS_REPLY_STRING:
    case REDIS_REPLY_STATUS:
      out.type = RedisReply::Type::String;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ERROR:
      out.type = RedisReply::Type::Error;
      out.str.assign(r->str, r->len);
      break;
    case REDIS_REPLY_ARRAY:
      out.type = RedisReply::Type::Array;
      for (size_t i = 0; i < r->elements; ++i) out.elements.push_back(copy(r->element[i]));
      break;
    default:
      break;  // nil
  }
  return out;
}
}  // namespace

RedisWorker::RedisWorker(std::string host, uint16_t port, double timeoutSeconds)
    : mHost(std::move(host)), mPort(port), mTimeout(timeoutSeconds) {}

RedisWorker::~RedisWorker() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopping = true;
  }
  mCv.notify_all();
  if (mThread.joinable()) mThread.join();
  if (mCtx) redisFree(mCtx);
}

bool RedisWorker::ensureConnected(std::string& err) {
  if (mCtx && mCtx->err == 0) return true;
  if (mCtx) {
    redisFree(mCtx);
    mCtx = nullptr;
    mShas.clear();
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < mRetryAt) {
    err = mLastError;
    return false;
  }
  mCtx = redisConnectWithTimeout(mHost.c_str(), mPort, toTimeval(mTimeout));
  if (!mCtx || mCtx->err) {
    err = "cannot reach redis at " + mHost + ":" + std::to_string(mPort) + (mCtx ? ": " + std::string(mCtx->errstr) : "");
    if (mCtx) redisFree(mCtx);
    mCtx = nullptr;
    mLastError = err;
    mRetryAt = now + std::chrono::seconds(1);
    return false;
  }
  redisSetTimeout(mCtx, toTimeval(mTimeout));
  return true;
}

bool RedisWorker::ping(std::string& err) {
  RedisReply r = execute({"PING"});
  if (r.error()) err = r.str;
  return !r.error();
}

void RedisWorker::start() {
  if (!mThread.joinable()) mThread = std::thread([this] { run(); });
}

void RedisWorker::command(std::vector<std::string> argv, Done done) {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mJobs.push_back({std::move(argv), nullptr, std::move(done)});
  }
  mCv.notify_one();
}

void RedisWorker::eval(const std::string& script, std::vector<std::string> keys, std::vector<std::string> args,
                       Done done) {
  std::vector<std::string> rest;
  rest.reserve(1 + keys.size() + args.size());
  rest.push_back(std::to_string(keys.size()));
  for (auto& k : keys) rest.push_back(std::move(k));
  for (auto& a : args) rest.push_back(std::move(a));
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mJobs.push_back({std::move(rest), &script, std::move(done)});
  }
  mCv.notify_one();
}

RedisReply RedisWorker::execute(const std::vector<std::string>& argv) {
  std::string err;
  if (!ensureConnected(err)) return RedisReply::failure(err);
  std::vector<const char*> ptrs;
  std::vector<size_t> lens;
  for (auto& a : argv) {
    ptrs.push_back(a.data());
    lens.push_back(a.size());
  }
  auto* r = static_cast<redisReply*>(redisCommandArgv(mCtx, static_cast<int>(argv.size()), ptrs.data(), lens.data()));
  if (!r) return RedisReply::failure("redis: " + std::string(mCtx->errstr));  // the context is redone next time
  RedisReply out = copy(r);
  freeReplyObject(r);
  return out;
}

RedisReply RedisWorker::runScript(const std::string& script, const std::vector<std::string>& rest) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto it = mShas.find(&script);
    if (it == mShas.end()) {
      RedisReply loaded = execute({"SCRIPT", "LOAD", script});
      if (loaded.error()) return loaded;
      it = mShas.emplace(&script, loaded.str).first;
    }
    std::vector<std::string> argv{"EVALSHA", it->second};
    argv.insert(argv.end(), rest.begin(), rest.end());
    RedisReply r = execute(argv);
    if (!(r.error() && r.str.rfind("NOSCRIPT", 0) == 0)) return r;
    mShas.erase(it);  // Redis restarted or flushed its scripts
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
    RedisReply r = job.script ? runScript(*job.script, job.argv) : execute(job.argv);
    if (job.done) job.done(std::move(r));
  }
}

}  // namespace zepo::roomd
