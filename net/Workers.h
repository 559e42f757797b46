#pragma once
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/Device.h"
#include "net/MainQueue.h"

namespace zepo::net {

// Threads for blocking I/O. Each job runs on its own thread and hands its
// result to the main loop; the device joins them when it goes away, after
// raising the stop flag so transfers in flight give up quickly.
class Workers {
 public:
  Workers() = default;
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // `work` runs on a worker thread; `done` gets its result on the main loop.
  template <class R>
  void run(engine::Device& d, std::function<R(const std::atomic<bool>& stop)> work, std::function<void(R)> done) {
    auto queue = mainQueue(d).state();
    start([queue, work = std::move(work), done = std::move(done)](const std::atomic<bool>& stop) mutable {
      auto result = std::make_shared<R>(work(stop));
      queue->post([done = std::move(done), result]() mutable { done(std::move(*result)); });
    });
  }
  // Fire and forget (nothing comes back).
  void run(std::function<void(const std::atomic<bool>& stop)> work) { start(std::move(work)); }

  size_t running() const;

 private:
  void start(std::function<void(const std::atomic<bool>&)> job);
  void reap();

  struct Job {
    std::thread thread;
    std::atomic<bool> finished{false};
  };
  mutable std::mutex mMutex;
  std::list<Job> mJobs;
  std::atomic<bool> mStop{false};
};

Workers& workers(engine::Device& d);

}  // namespace zepo::net
