#pragma once
#include <cstdint>
#include <string>

namespace zepo::net {

// "HOST:PORT" ("[v6]:PORT" too) into its parts; false with a reason when it
// does not read as one. Port 0 is let through (a listener's "any port").
bool parseHostPort(const std::string& text, std::string& host, uint16_t& port, std::string& err);

}  // namespace zepo::net

namespace zepo::net {

// Where a client finds the room server.
struct ServerAddress {
  bool tls = false;  // wss://
  std::string host;
  uint16_t port = 0;
  std::string path = "/";  // the WebSocket's request target
};

// "wss://HOST[:PORT][/PATH]", "ws://HOST[:PORT][/PATH]" (ports 443 and 80
// when left out) or a bare "HOST:PORT" (plain, path "/"). IPv6 hosts go in
// brackets. False with a reason for anything else, port 0 included, and for
// a host or path with characters that have no place in a request line.
bool parseServerAddress(const std::string& text, ServerAddress& out, std::string& err);
// The address as a URL, for logs and messages.
std::string toUrl(const ServerAddress& a);

}  // namespace zepo::net
