#pragma once
#include <functional>
#include <string>

#include "engine/Device.h"

namespace zepo::net {

// A network interface other than loopback is up and running.
bool hasNetworkInterface();
// "localhost", 127.0.0.0/8 or ::1 (brackets allowed).
bool isLoopbackHost(const std::string& host);

// The device's reachability. `probe`, when set, replaces the real check
// (tests that play a device without a network).
struct Reachability {
  std::function<bool(const std::string& url)> probe;
};

// True when a non-loopback interface is up, or when `url` points at this
// machine, so a server on the same machine works without a network.
bool isReachable(engine::Device& d, const std::string& url = "");

}  // namespace zepo::net
