/*
 * Checks, repairs and cleans UTF-8 text, and makes it printable for logs. All of it rests on
 * decode(), which reads one sequence at a time and returns 0 for ill-formed bytes. The callers
 * then step forward by a single byte, so decoding picks up again at the next good sequence. They
 * differ in what they do with the bad byte: reject the text, put in a replacement, drop it or
 * print it in hex.
 */
#include "engine/Utf8.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

// Length of the well-formed sequence at s[i] and its code point; 0 when
// the bytes there are ill-formed.
size_t decode(std::string_view s, size_t i, char32_t& cp) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  size_t n = 0;
  char32_t min = 0;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
    min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is ill-formed, and the check keeps b() within the
  // view.
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past the Unicode range. E0 80 AF decodes to
  // 0x2F, below the three-byte minimum of 0x800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

bool isValidUtf8(std::string_view s) {
  char32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = decode(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string repairUtf8(std::string_view s) {
  if (isValidUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  char32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = decode(s, i, cp);
    if (n == 0) {
      out += kReplacement;
      // One replacement per bad byte: E2 82 41 becomes two replacements and then "A".
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

// Tabs and carriage returns go even when line breaks are kept, so "a\r\nb" becomes "a\nb".
// Ill-formed bytes are dropped as well, which leaves valid UTF-8.
std::string withoutControls(std::string_view s, bool keepLineBreaks) {
  std::string out;
  out.reserve(s.size());
  char32_t cp = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t n = decode(s, i, cp);
    if (n == 0) {
      ++i;
      continue;
    }
    if (!isControl(cp) || (keepLineBreaks && cp == '\n')) out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

std::string escapeForLog(std::string_view s, size_t maxBytes) {
  std::string out;
  out.reserve(std::min(s.size(), maxBytes) + 16);
  char32_t cp = 0;
  size_t i = 0;
  char buf[16];
  for (; i < s.size();) {
    const size_t n = decode(s, i, cp);
    const size_t before = out.size();
    if (n == 0) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(s[i]));
      out += buf;
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\\') {
      // Doubled, so a backslash in the text cannot be mistaken for an escape added here.
      out += "\\\\";
    } else if (isControl(cp)) {
      std::snprintf(buf, sizeof buf, cp < 0x80 ? "\\x%02X" : "\\u{%X}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(s.substr(i, n));
    }
    // The piece that crosses the limit is taken back whole, so no character or escape is split.
    // With a limit of 4, "abc" and two line breaks give "abc... (2 more bytes)".
    if (out.size() > maxBytes) {
      out.resize(before);
      break;
    }
    i += n == 0 ? 1 : n;
  }
  // The count is of input bytes, and this note comes on top of maxBytes.
  if (i < s.size()) out += "... (" + std::to_string(s.size() - i) + " more bytes)";
  return out;
}

}  // namespace engine
