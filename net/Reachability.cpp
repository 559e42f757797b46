/*
 * Answers from the probe when one is set, else from the URL's host, and last from the machine's
 * list of interfaces.
 */
#include "net/Reachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include "net/Http.h"

namespace zepo::net {

bool hasNetworkInterface() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (ifaddrs* i = list; i && !up; i = i->ifa_next) {
    const unsigned f = i->ifa_flags;
    // An interface without an address has a null ifa_addr, so this test must come before the
    // family is read.
    if (!i->ifa_addr) continue;
    const int fam = i->ifa_addr->sa_family;
    if (fam != AF_INET && fam != AF_INET6) continue;
    up = (f & IFF_UP) && (f & IFF_RUNNING) && !(f & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return up;
}

bool isLoopbackHost(const std::string& hostIn) {
  std::string host = hostIn;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost" || host == "localhost.") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

bool isReachable(engine::Device& d, const std::string& url) {
  auto& r = d.context<Reachability>();
  if (r.probe) return r.probe(url);
  if (!url.empty() && isLoopbackHost(hostOf(url))) return true;
  return hasNetworkInterface();
}

}  // namespace zepo::net
