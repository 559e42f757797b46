/*
 * Steps a headless device by hand to check when MainQueue runs callbacks, on which thread and in
 * what order, and that a post wakes the device. Delays follow the device's clock, moved by
 * drv.advance(), while workers run in real time, so tests with workers poll with short sleeps up
 * to a limit. Some tests keep the queue's State after the device is gone, as a slow worker would.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "engine/HeadlessDriver.h"
#include "net/MainQueue.h"
#include "net/Workers.h"

using namespace zepo;

TEST(MainQueue, DelayedEntriesFollowTheDeviceClock) {
  engine::Device dev;
  engine::HeadlessDriver drv(dev);
  std::vector<std::string> order;
  auto& q = net::mainQueue(dev);
  q.postAfter(0.5, [&] { order.push_back("b"); });
  q.postAfter(0.25, [&] { order.push_back("a"); });
  q.postAfter(0.5, [&] { order.push_back("c"); });
  drv.advance(0.2);
  EXPECT_TRUE(order.empty());
  drv.advance(0.1);
  EXPECT_EQ(order, (std::vector<std::string>{"a"}));
  // The clock is now at 0.2 + 0.1 + 0.25 = 0.55, past both 0.5 entries. Their due times are equal,
  // so the posting order decides: b before c.
  drv.advance(0.25);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(q.pending(), 0u);
}

TEST(MainQueue, WorkerResultsRunOnTheMainThreadInOrder) {
  engine::Device dev;
  engine::HeadlessDriver drv(dev);
  const auto mainId = std::this_thread::get_id();
  std::vector<int> got;
  bool offThread = false;
  for (int i = 0; i < 8; ++i) {
    net::workers(dev).run<int>(
        dev,
        [&offThread, mainId, i](const std::atomic<bool>&) {
          if (std::this_thread::get_id() == mainId) offThread = true;
          return i * i;
        },
        [&got, mainId](int v) {
          EXPECT_EQ(std::this_thread::get_id(), mainId);
          got.push_back(v);
        });
  }
  for (int n = 0; n < 2000 && got.size() < 8; ++n) {
    drv.step();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_FALSE(offThread);
  // Each job has its own thread, so results may arrive in any order; sorting makes the comparison
  // independent of it.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49}));
}

TEST(MainQueue, PostsAfterTheDeviceIsGoneAreDropped) {
  std::shared_ptr<net::MainQueue::State> state;
  {
    engine::Device dev;
    state = net::mainQueue(dev).state();
  }
  bool ran = false;
  state->post([&] { ran = true; });
  EXPECT_FALSE(ran);
  // Nothing is stored either, since post() returns as soon as it sees the state closed.
  EXPECT_TRUE(state->items.empty());
}

// A window sleeping between frames hears every hand-over: each post from
// another thread wakes the device, and a delayed entry is a due time.
TEST(MainQueue, PostsWakeTheDeviceAndDelayedEntriesAreDue) {
  engine::Device dev;
  engine::HeadlessDriver drv(dev);
  std::atomic<int> wakes{0};
  dev.waker()->setHook([&] { ++wakes; });
  auto state = net::mainQueue(dev).state();
  std::thread([state] {
    for (int i = 0; i < 3; ++i) state->post([] {});
  }).join();
  EXPECT_EQ(wakes.load(), 3);
  net::workers(dev).run<int>(
      dev, [](const std::atomic<bool>&) { return 1; }, [](int) {});
  // No frame is stepped while waiting, so the fourth wake comes from the worker's post and not
  // from its callback running.
  for (int n = 0; n < 2000 && wakes.load() < 4; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(wakes.load(), 4) << "a worker's result wakes too";
  drv.step();

  // An empty list of delayed entries reports infinity, meaning there is nothing to wake for.
  EXPECT_TRUE(std::isinf(dev.nextDue()));
  net::mainQueue(dev).postAfter(0.75, [] {});
  EXPECT_NEAR(dev.nextDue() - dev.time(), 0.75, 1e-9);
  drv.advance(0.8);
  EXPECT_TRUE(std::isinf(dev.nextDue()));
  dev.waker()->setHook({});
  state->post([] {});
  EXPECT_EQ(wakes.load(), 4) << "nothing calls a hook that was taken away";
}

TEST(MainQueue, PostsToAQueueThatIsGoneWakeNobody) {
  std::shared_ptr<net::MainQueue::State> state;
  int wakes = 0;
  {
    engine::Device dev;
    dev.waker()->setHook([&] { ++wakes; });
    state = net::mainQueue(dev).state();
  }
  state->post([] {});
  EXPECT_EQ(wakes, 0);
}
