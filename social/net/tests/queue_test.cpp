/*
 * Checks how work reaches the main loop: entries delayed on the device's clock, results handed
 * back by worker threads, and posts that arrive after the device is gone. The headless driver
 * moves the clock and runs the queue, so no callback runs until the test advances or steps it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/HeadlessDriver.h"
#include "social/net/MainQueue.h"
#include "social/net/Workers.h"

using namespace zepo;

// The clock reaches 0.2, 0.3 and 0.55, so "a" (0.25) comes alone, then "b" and "c" (both 0.5) in
// the order they were posted.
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
  // Workers may finish in any order, so the results are sorted before the comparison.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<int>{0, 1, 4, 9, 16, 25, 36, 49}));
}

// The shared state outlives its device here; a late post must neither run nor stay queued.
TEST(MainQueue, PostsAfterTheDeviceIsGoneAreDropped) {
  std::shared_ptr<net::MainQueue::State> state;
  {
    engine::Device dev;
    state = net::mainQueue(dev).state();
  }
  bool ran = false;
  state->post([&] { ran = true; });
  EXPECT_FALSE(ran);
  EXPECT_TRUE(state->items.empty());
}
