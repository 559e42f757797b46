/*
 * Reads server addresses from text and writes them back as URLs. parseHostPort takes a plain host
 * and port and leaves the host's characters unchecked, while parseServerAddress also handles a
 * scheme and path and checks each character. Both fill their results only after every check has
 * passed, so a failed call changes nothing but the error text.
 */
#include "online/net/HostPort.h"

#include <charconv>

namespace zepo::net {

bool parseHostPort(const std::string& text, std::string& address, uint16_t& port, std::string& err) {
  // The last colon splits, since an IPv6 host has colons of its own: "[::1]:80" gives "::1" and
  // 80.
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) {
    err = "expected ADDR:PORT";
    return false;
  }
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string p = text.substr(colon + 1);
  unsigned value = 0;
  auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
  // from_chars stops at the first non-digit without an error, so the end check is what refuses
  // "80x".
  if (ec != std::errc() || end != p.data() + p.size() || value > 65535) {
    err = "the port must be a number from 0 to 65535";
    return false;
  }
  address = host;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace zepo::net

namespace zepo::net {

namespace {
bool hostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}
}  // namespace

bool parseServerAddress(const std::string& text, ServerAddress& out, std::string& err) {
  ServerAddress a;
  std::string rest;
  bool url = true;
  if (text.rfind("wss://", 0) == 0) {
    a.tls = true;
    rest = text.substr(6);
  } else if (text.rfind("ws://", 0) == 0) {
    rest = text.substr(5);
  } else if (text.find("://") != std::string::npos) {
    err = "the scheme must be ws:// or wss://";
    return false;
  } else {
    url = false;
    // No path is split off a bare address, so "host:80/x" fails later as a bad port.
    rest = text;
  }
  std::string authority = rest;
  if (url) {
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
      authority = rest.substr(0, slash);
      a.path = rest.substr(slash);
    }
    // Sent as the request line's target: printable, no spaces, no fragment.
    for (char c : a.path)
      if (c <= 0x20 || c >= 0x7f || c == '#') {
        err = "the path may hold no spaces, control characters or '#'";
        return false;
      }
  }
  std::string host;
  bool bracketed = false;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) {
      err = "an IPv6 address needs its closing ']'";
      return false;
    }
    host = authority.substr(1, close - 1);
    bracketed = true;
    authority = authority.substr(close + 1);
    if (!authority.empty() && authority.front() != ':') {
      err = "expected ':PORT' after ']'";
      return false;
    }
  } else {
    const size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    // From here authority is empty or starts with the port's colon, as in the bracketed branch.
    authority = colon == std::string::npos ? std::string() : authority.substr(colon);
  }
  if (host.empty()) {
    err = url ? "the URL names no host" : "expected HOST:PORT";
    return false;
  }
  // An IPv6 host without brackets stops here: "::1:80" splits into "::1" and 80, and its colons
  // are refused.
  for (char c : host)
    if (!hostChar(c) && !(bracketed && c == ':')) {
      err = "the host holds a character that has no place in a host name";
      return false;
    }
  if (authority.empty()) {
    if (!url) {
      err = "expected HOST:PORT";
      return false;
    }
    a.port = a.tls ? 443 : 80;
  } else {
    const std::string p = authority.substr(1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    // A colon with nothing after it is an error even in a URL; the default port applies only when
    // the colon is missing too.
    if (p.empty() || ec != std::errc() || end != p.data() + p.size() || value == 0 || value > 65535) {
      err = "the port must be a number from 1 to 65535";
      return false;
    }
    a.port = static_cast<uint16_t>(value);
  }
  a.host = host;
  out = a;
  return true;
}

std::string toUrl(const ServerAddress& a) {
  // Brackets were stripped in parsing and must return, or the port's colon would blend into the
  // address.
  const bool v6 = a.host.find(':') != std::string::npos;
  return std::string(a.tls ? "wss://" : "ws://") + (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port) +
         a.path;
}

}  // namespace zepo::net
