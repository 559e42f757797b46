#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace zepo::sim {

// A TCP relay on 127.0.0.1 (a free port) in front of one server, whose
// links can be cut as a router that drops out would: every connection
// through it is closed at once, and new ones are refused until the cut
// ends. For dropping a member's link to a real zepo-roomd.
class LinkRelay {
 public:
  LinkRelay(const std::string& host, uint16_t port);
  ~LinkRelay();
  LinkRelay(const LinkRelay&) = delete;
  LinkRelay& operator=(const LinkRelay&) = delete;
  // 0 when it could not listen.
  uint16_t port() const { return mPort; }
  // Cuts every link now and refuses new ones for `seconds`.
  void cut(double seconds);
  // Connections it has carried (accepted outside a cut).
  int connections() const { return mConnections.load(); }

 private:
  void run();
  std::string mHost;
  uint16_t mTargetPort;
  uint16_t mPort = 0;
  int mListen = -1;
  int mWake[2] = {-1, -1};
  std::atomic<bool> mStop{false};
  std::atomic<int> mConnections{0};
  std::mutex mMutex;
  std::chrono::steady_clock::time_point mCutUntil{};
  bool mCutNow = false;
  std::thread mThread;
};

}  // namespace zepo::sim
