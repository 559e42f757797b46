#include "online/net/HostPort.h"

#include <charconv>

namespace zepo::net {

bool parseHostPort(const std::string& text, std::string& address, uint16_t& port, std::string& err) {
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
  if (ec != std::errc() || end != p.data() + p.size() || value > 65535) {
    err = "the port must be a number from 0 to 65535";
    return false;
  }
  address = host;
  port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace zepo::net
