/*
 * Counts and cuts player names by the characters a reader sees, using ICU where its headers are
 * found and code points otherwise. cleanName repairs the text, drops controls and hands the rest
 * to limitName last, so the limits apply to what is really kept.
 */
#include "frontend/PlayerName.h"

#if __has_include(<unicode/brkiter.h>)
#define ZEPO_HAVE_ICU 1
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#endif

#include <memory>

#include "engine/Utf8.h"

namespace zepo {

namespace {

// Calls `onBoundary(byteOffset)` after each character; false when ICU
// cannot segment the text (then each code point counts as one).
template <class F>
bool forEachCharacter(const std::string& s, F&& onBoundary) {
#ifndef ZEPO_HAVE_ICU
  // No ICU (the browser build): each code point counts as one.
  (void)s;
  (void)onBoundary;
  return false;
#else
  UErrorCode err = U_ZERO_ERROR;
  UText* ut = utext_openUTF8(nullptr, s.data(), static_cast<int64_t>(s.size()), &err);
  if (U_FAILURE(err)) return false;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
  if (U_FAILURE(err) || !it) {
    utext_close(ut);
    return false;
  }
  it->setText(ut, err);
  if (U_FAILURE(err)) {
    utext_close(ut);
    return false;
  }
  // Offsets are in bytes, since the text was opened as UTF-8, and each marks the end of a
  // character: "ab" gives 1, then 2.
  for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
    if (!onBoundary(static_cast<size_t>(b))) break;
  utext_close(ut);
  return true;
#endif
}

bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

// An "e" followed by a combining accent is one character with ICU, two by code points.
size_t characterCount(const std::string& s) {
  size_t n = 0;
  if (forEachCharacter(s, [&](size_t) { ++n; return true; })) return n;
  n = 0;
  for (unsigned char c : s)
    if (!isCont(c)) ++n;
  return n;
}

std::string firstCharacters(const std::string& s, size_t n) {
  // The ICU callback counts from 1 and would never match 0, returning the whole string.
  if (n == 0) return {};
  size_t count = 0, cut = s.size();
  const bool ok = forEachCharacter(s, [&](size_t b) {
    if (++count == n) {
      cut = b;
      return false;
    }
    return true;
  });
  if (ok) return s.substr(0, cut);
  count = 0;
  // Cuts where character n + 1 starts: for "héy" and n = 2, at byte 3, after the two-byte "é".
  for (size_t i = 0; i < s.size(); ++i)
    if (!isCont(static_cast<unsigned char>(s[i])) && count++ == n) return s.substr(0, i);
  return s;
}

std::string limitName(const std::string& s) {
  std::string out = firstCharacters(s, kMaxNameLength);
  if (out.size() <= kMaxNameBytes) return out;
  // Steps back to the start of a code point, so none is split.
  size_t cut = kMaxNameBytes;
  while (cut > 0 && isCont(static_cast<unsigned char>(out[cut]))) --cut;
  return out.substr(0, cut);
}

}  // namespace zepo

namespace zepo {

std::string cleanName(const std::string& text) {
  return limitName(engine::withoutControls(engine::repairUtf8(text)));
}

}  // namespace zepo
