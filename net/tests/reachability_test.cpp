/*
 * Checks which host strings count as loopback and the order in which isReachable() decides.
 */
#include <gtest/gtest.h>

#include "net/Reachability.h"

using namespace zepo;

TEST(Reachability, LoopbackHosts) {
  struct Case {
    const char* host;
    bool loop;
  } cases[] = {
      {"localhost", true}, {"127.0.0.1", true}, {"127.8.9.10", true}, {"[::1]", true},  {"::1", true},
      {"128.0.0.1", false}, {"10.0.0.1", false}, {"example.test", false}, {"", false}, {"localhost.evil", false},
  };
  for (auto& c : cases) EXPECT_EQ(net::isLoopbackHost(c.host), c.loop) << c.host;
}

TEST(Reachability, LocalAddressIsReachableWithoutANetwork) {
  engine::Device dev;
  EXPECT_TRUE(net::isReachable(dev, "http://127.0.0.1:8080/doc.json"));
  EXPECT_TRUE(net::isReachable(dev, "http://localhost/doc.json"));
  // The answer depends on the machine running the test, so it is compared with the interface
  // check.
  EXPECT_EQ(net::isReachable(dev, "http://example.test/doc.json"), net::hasNetworkInterface());
}

TEST(Reachability, ProbeReplacesTheCheck) {
  engine::Device dev;
  std::string asked;
  dev.context<net::Reachability>().probe = [&](const std::string& url) {
    asked = url;
    return false;
  };
  // The built-in check would accept this loopback address, so false can only come from the probe.
  EXPECT_FALSE(net::isReachable(dev, "http://127.0.0.1/x"));
  EXPECT_EQ(asked, "http://127.0.0.1/x");
}
