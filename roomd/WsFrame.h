#pragma once
// WebSocket framing (RFC 6455) as the server speaks it after the opening
// handshake: client frames are masked and read in place, server frames are
// unmasked and appended to one buffer, so any number of them go out in one
// write.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zepo::roomd::ws {

enum Opcode : uint8_t { Continuation = 0, Text = 1, Binary = 2, Close = 8, Ping = 9, Pong = 10 };

struct Header {
  bool fin = false;
  uint8_t opcode = 0;
  uint64_t length = 0;  // payload bytes
  uint8_t mask[4] = {};
  size_t size = 0;  // header bytes
};

enum class Parse { Ok, NeedMore, Bad };

// The header at the start of `in`. Bad: reserved bits set (no extension is
// agreed), an unmasked client frame, an unknown opcode, a fragmented or long
// control frame, or a 64-bit length with its top bit set.
inline Parse parseHeader(std::string_view in, Header& h, const char** why) {
  if (in.size() < 2) return Parse::NeedMore;
  const auto b0 = static_cast<uint8_t>(in[0]), b1 = static_cast<uint8_t>(in[1]);
  h.fin = (b0 & 0x80) != 0;
  h.opcode = b0 & 0x0F;
  const bool masked = (b1 & 0x80) != 0;
  uint64_t len = b1 & 0x7F;
  size_t at = 2;
  if (len == 126) {
    if (in.size() < 4) return Parse::NeedMore;
    len = (uint64_t{static_cast<uint8_t>(in[2])} << 8) | static_cast<uint8_t>(in[3]);
    at = 4;
  } else if (len == 127) {
    if (in.size() < 10) return Parse::NeedMore;
    len = 0;
    for (size_t i = 2; i < 10; ++i) len = (len << 8) | static_cast<uint8_t>(in[i]);
    at = 10;
    if (len >> 63) return *why = "frame length out of range", Parse::Bad;
  }
  if (b0 & 0x70) return *why = "reserved bits set", Parse::Bad;
  if (!masked) return *why = "client frames must be masked", Parse::Bad;
  const bool control = h.opcode >= 8;
  if (h.opcode > 2 && !(h.opcode >= Close && h.opcode <= Pong)) return *why = "unknown frame opcode", Parse::Bad;
  if (control && (!h.fin || len > 125)) return *why = "bad control frame", Parse::Bad;
  if (in.size() < at + 4) return Parse::NeedMore;
  for (int i = 0; i < 4; ++i) h.mask[i] = static_cast<uint8_t>(in[at + static_cast<size_t>(i)]);
  h.length = len;
  h.size = at + 4;
  return Parse::Ok;
}

// Unmasks `n` payload bytes that start `offset` bytes into the payload.
inline void unmask(char* p, size_t n, const uint8_t mask[4], uint64_t offset) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<char>(p[i] ^ mask[(offset + i) & 3]);
}

// Appends one unfragmented server frame.
inline void appendFrame(std::string& out, uint8_t opcode, std::string_view payload) {
  out.push_back(static_cast<char>(0x80 | opcode));
  const uint64_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<char>(n));
  } else if (n <= 0xFFFF) {
    out.push_back(126);
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(n & 0xFF));
  } else {
    out.push_back(127);
    for (int s = 56; s >= 0; s -= 8) out.push_back(static_cast<char>((n >> s) & 0xFF));
  }
  out.append(payload);
}

// A close frame's payload: the code, then the reason cut to what fits (123 bytes).
inline std::string closePayload(uint16_t code, std::string_view reason) {
  std::string p;
  p.push_back(static_cast<char>(code >> 8));
  p.push_back(static_cast<char>(code & 0xFF));
  p.append(reason.substr(0, 120));
  return p;
}

}  // namespace zepo::roomd::ws
