#pragma once
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "engine/HeadlessDriver.h"

namespace zepo::testing {

// An HTTP server on 127.0.0.1 and a free port, on its own thread. It stops
// when destroyed, and by itself after `maxSeconds` whatever happens.
class LocalServer {
 public:
  explicit LocalServer(double maxSeconds = 60) {
    mPort = mServer.bind_to_any_port("127.0.0.1");
    mThread = std::thread([this] { mServer.listen_after_bind(); });
    mWatchdog = std::thread([this, maxSeconds] {
      std::unique_lock lock(mMutex);
      mCv.wait_for(lock, std::chrono::duration<double>(maxSeconds), [this] { return mClosing; });
      mServer.stop();
    });
    // The socket already listens; wait a little for the accept loop too.
    for (int i = 0; i < 200 && !mServer.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~LocalServer() {
    {
      std::lock_guard lock(mMutex);
      mClosing = true;
    }
    mCv.notify_all();
    mWatchdog.join();
    mServer.stop();
    mThread.join();
  }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  httplib::Server& server() { return mServer; }
  int port() const { return mPort; }
  std::string url(const std::string& path = "") const {
    return "http://127.0.0.1:" + std::to_string(mPort) + path;
  }
  // Requests served so far (counted by handlers that call hit()).
  int hits() const { return mHits; }
  void hit() { ++mHits; }

 private:
  httplib::Server mServer;
  int mPort = -1;
  std::thread mThread, mWatchdog;
  std::mutex mMutex;
  std::condition_variable mCv;
  bool mClosing = false;
  std::atomic<int> mHits{0};
};

// Steps frames until `done` holds, sleeping a little between frames so that
// worker threads get their real time; false after `realSeconds`.
inline bool pumpUntil(engine::HeadlessDriver& drv, const std::function<bool()>& done, double realSeconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    drv.step();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

}  // namespace zepo::testing
