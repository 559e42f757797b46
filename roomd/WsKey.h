#pragma once
// The opening handshake's Sec-WebSocket-Key: base64 of 16 bytes, so 22
// characters of the alphabet and "==" (RFC 6455, 4.2.1). Anything else is
// not a WebSocket client, and gets no upgrade.
#include <cstring>
#include <string_view>

namespace zepo::roomd::ws {

inline bool keyValid(std::string_view key) {
  if (key.size() != 24 || key.substr(22) != "==") return false;
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < 22; ++i)
    if (!std::memchr(kAlphabet, key[i], 64)) return false;
  // The last character holds 2 bits of the 16th byte; its other 4 are zero.
  return std::strchr("AQgw", key[21]) != nullptr;
}

}  // namespace zepo::roomd::ws
