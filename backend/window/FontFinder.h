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

// Fontconfig's configuration stays loaded while one of these lives and is
// freed with the last (main thread only), so none of it outlives the
// renderers that ask for fonts.
class FontConfigUse {
 public:
  FontConfigUse();
  ~FontConfigUse();
  FontConfigUse(const FontConfigUse&) = delete;
  FontConfigUse& operator=(const FontConfigUse&) = delete;
};

// Fonts are found the way desktop programs on Linux find them, through
// fontconfig: the family asked for first, and for a character it lacks,
// the font that the system's configuration ranks next and that has it.
// The family's own face in the style, if the system has it.
std::optional<FontFile> findFont(const std::string& family, bool bold);
// The first font, in fontconfig's order for `family`, that has `cp`.
std::optional<FontFile> findFontFor(const std::string& family, bool bold, char32_t cp);

}  // namespace zepo::window
