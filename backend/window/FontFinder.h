#pragma once
#include <optional>
#include <string>

namespace zepo::window {

// A font face on disk: the file and the face's index in it (collections
// hold several).
struct FontFile {
  std::string path;
  int index = 0;
};

// Fonts are found the way desktop programs on Linux find them, through
// fontconfig: the family asked for first, and for a character it lacks,
// the font that the system's configuration ranks next and that has it.
// The family's own face in the style, if the system has it.
std::optional<FontFile> findFont(const std::string& family, bool bold);
// The first font, in fontconfig's order for `family`, that has `cp`.
std::optional<FontFile> findFontFor(const std::string& family, bool bold, char32_t cp);

}  // namespace zepo::window
