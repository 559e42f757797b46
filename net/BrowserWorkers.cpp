// The browser has no threads for blocking work here: a job runs at once on
// the main thread, and its result still reaches the game through the main
// queue at the next frame end, as a worker's would. Blocking transfers fail
// fast in the browser (net::perform), so no job waits long.
#include "net/Workers.h"

namespace zepo::net {

Workers::~Workers() { mStop = true; }

void Workers::start(std::function<void(const std::atomic<bool>&)> job) { job(mStop); }

void Workers::reap() {}

size_t Workers::running() const { return 0; }

Workers& workers(engine::Device& d) { return d.context<Workers>(); }

}  // namespace zepo::net
