/*
 * Gives each job a thread of its own and keeps it in a list until a later start() or the
 * destructor joins it.
 */
#include "net/Workers.h"

namespace zepo::net {

Workers::~Workers() {
  mStop = true;
  std::list<Job> jobs;
  {
    std::lock_guard lock(mMutex);
    jobs.swap(mJobs);
  }
  for (auto& j : jobs)
    if (j.thread.joinable()) j.thread.join();
}

void Workers::start(std::function<void(const std::atomic<bool>&)> job) {
  reap();
  std::lock_guard lock(mMutex);
  // The thread holds a reference to this slot, which stays valid because list nodes keep their
  // address through emplace_back, swap and splice.
  Job& slot = mJobs.emplace_back();
  slot.thread = std::thread([this, &slot, job = std::move(job)] {
    job(mStop);
    slot.finished = true;
  });
}

void Workers::reap() {
  std::list<Job> done;
  {
    std::lock_guard lock(mMutex);
    for (auto it = mJobs.begin(); it != mJobs.end();) {
      auto next = std::next(it);
      if (it->finished) done.splice(done.end(), mJobs, it);
      it = next;
    }
  }
  for (auto& j : done) j.thread.join();
}

size_t Workers::running() const {
  std::lock_guard lock(mMutex);
  size_t n = 0;
  for (auto& j : mJobs)
    if (!j.finished) ++n;
  return n;
}

Workers& workers(engine::Device& d) { return d.context<Workers>(); }

}  // namespace zepo::net
