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

// How many leading bytes of `s` are well-formed UTF-8 (no overlong forms,
// no surrogates, nothing past U+10FFFF); s.size() when all are.
inline size_t utf8Prefix(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t n = 0;
    uint8_t lo = 0x80, hi = 0xBF;  // the range of the second byte
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      n = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      n = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    if (i + n >= s.size()) return i;  // cut short
    for (size_t k = 1; k <= n; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) return i;
    }
    i += n + 1;
  }
  return i;
}

// A close frame's payload: the code, then the reason cut to what fits (123
// bytes) and to whole UTF-8 characters, as a peer may refuse the close else.
inline std::string closePayload(uint16_t code, std::string_view reason) {
  std::string p;
  p.push_back(static_cast<char>(code >> 8));
  p.push_back(static_cast<char>(code & 0xFF));
  const std::string_view r = reason.substr(0, 120);
  p.append(r.substr(0, utf8Prefix(r)));
  return p;
}

// What a peer's close is answered with: its own code when the body is
// sound (an empty close when it has none), 1002 for a body of one byte or a
// code a peer may not send, 1007 for a reason that is not UTF-8.
struct CloseAnswer {
  uint16_t code = 0;  // 0: an empty close
  const char* why = "";  // set when the close is refused
};
inline bool closeCodeValid(uint16_t c) {
  // 1004 is reserved, 1005, 1006 and 1015 never go on the wire; 1016-2999
  // are unassigned; 3000-4999 belong to libraries and applications.
  return (c >= 1000 && c <= 1003) || (c >= 1007 && c <= 1014) || (c >= 3000 && c <= 4999);
}
inline CloseAnswer answerClose(std::string_view body) {
  if (body.empty()) return {};
  if (body.size() == 1) return {1002, "close body of one byte"};
  const auto code = static_cast<uint16_t>(static_cast<uint8_t>(body[0]) << 8 | static_cast<uint8_t>(body[1]));
  if (!closeCodeValid(code)) return {1002, "close code not allowed"};
  const std::string_view reason = body.substr(2);
  if (utf8Prefix(reason) != reason.size()) return {1007, "close reason not UTF-8"};
  return {code, ""};
}

}  // namespace zepo::roomd::ws
