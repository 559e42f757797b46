#pragma once
#include <cstdint>
#include <string>

namespace zepo::net {

// "HOST:PORT" ("[v6]:PORT" too) into its parts; false with a reason when it
// does not read as one. Port 0 is let through (a listener's "any port").
bool parseHostPort(const std::string& text, std::string& host, uint16_t& port, std::string& err);

}  // namespace zepo::net
