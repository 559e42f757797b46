/*
 * Pins down how an event treats its listeners: raising with none, removal by handle, and changes a
 * listener makes while the raise is still running.
 */
#include <gtest/gtest.h>

#include "engine/Event.h"

using namespace engine;

TEST(Event, RaiseWithNoListenersAndUnsubscribeByHandle) {
  Event<int> e;
  e.raise(1);  // the built-in empty handler
  EXPECT_EQ(e.listenerCount(), 0u);
  int sum = 0;
  auto h1 = e.subscribe([&](int v) { sum += v; });
  auto h2 = e.subscribe([&](int v) { sum += 10 * v; });
  e.raise(2);
  // 2 + 10 * 2 = 22; with h1 gone, raising 1 adds 10 more for 32.
  EXPECT_EQ(sum, 22);
  e.unsubscribe(h1);
  e.raise(1);
  EXPECT_EQ(sum, 32);
  e.unsubscribe(h1);  // twice is harmless
  e.unsubscribe(0);
  e.unsubscribe(h2);
  EXPECT_EQ(e.listenerCount(), 0u);
}

TEST(Event, ChangesDuringRaise) {
  Event<> e;
  std::vector<std::string> calls;
  // Declared ahead of the lambdas, which capture them by reference: `other` has no handle yet when
  // the first listener is made.
  Subscription self = 0, other = 0;
  self = e.subscribe([&] {
    calls.push_back("self");
    e.unsubscribe(self);
    e.unsubscribe(other);
    e.subscribe([&] { calls.push_back("new"); });
  });
  other = e.subscribe([&] { calls.push_back("other"); });
  e.raise();
  EXPECT_EQ(calls, (std::vector<std::string>{"self"})) << "removed handlers are skipped, new ones wait";
  e.raise();
  EXPECT_EQ(calls, (std::vector<std::string>{"self", "new"}));
}
