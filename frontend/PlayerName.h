#pragma once
#include <cstddef>
#include <string>

namespace zepo {

// The longest display name, in user-perceived characters (a letter with its
// accents, an emoji with its modifiers and joiners count one each).
inline constexpr size_t kMaxNameLength = 16;

// Number of user-perceived characters in UTF-8 text.
size_t characterCount(const std::string& utf8);
// The first `n` user-perceived characters, never cutting one apart.
std::string firstCharacters(const std::string& utf8, size_t n);
// A bound on the stored bytes as well: accents and joiners can pile onto a
// single character without end.
inline constexpr size_t kMaxNameBytes = 512;

// The name as it may be stored: at most kMaxNameLength characters and
// kMaxNameBytes bytes (cut at a code point when only the bytes are over).
std::string limitName(const std::string& utf8);

// A name from anywhere (typed, stored, or a login's first name) under the
// editor's rules: valid UTF-8 without control characters, then limitName.
// Empty when nothing is left: such a name changes nothing.
std::string cleanName(const std::string& text);

}  // namespace zepo
