#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// Well-formed UTF-8: no stray continuation bytes, overlong forms,
// surrogates or code points past U+10FFFF.
bool isValidUtf8(std::string_view s);
// Every ill-formed byte becomes U+FFFD; valid text comes back unchanged.
std::string repairUtf8(std::string_view s);
// C0 controls, DEL and the C1 controls (U+0080 to U+009F).
bool isControl(char32_t c);
// Valid UTF-8 without its control characters (line breaks kept if asked:
// plain text breaks its lines there).
std::string withoutControls(std::string_view utf8, bool keepLineBreaks = false);
// For a terminal or a log file: control characters and ill-formed bytes as
// escapes (\n, \t, \xNN, \u{NN}), and at most `maxBytes` of the text kept
// (cut at a character, the rest counted).
std::string escapeForLog(std::string_view s, size_t maxBytes);

}  // namespace engine
