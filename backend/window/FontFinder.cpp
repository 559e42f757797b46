/*
 * Asks fontconfig for font files. Both searches build the same kind of pattern in request and read
 * the path and face index from the result with fileOf. findFont takes the best match, while
 * findFontFor walks the ranked list until a font has the character. FontConfigUse counts its live
 * objects and unloads fontconfig with the last.
 */
#include "backend/window/FontFinder.h"

#include <fontconfig/fontconfig.h>

#include <memory>

namespace zepo::window {

namespace {

struct PatternFree {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;
struct SetFree {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct CharSetFree {
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};

// The family and the style, completed by the system's configuration.
Pattern request(const std::string& family, bool bold, FcCharSet* chars) {
  if (!FcInit()) return nullptr;
  Pattern p(FcPatternCreate());
  if (!p) return nullptr;
  FcPatternAddString(p.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(p.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(p.get(), FC_SLANT, FC_SLANT_ROMAN);
  // The pattern keeps its own hold on the set, so the caller still frees `chars`.
  if (chars) FcPatternAddCharSet(p.get(), FC_CHARSET, chars);
  // Fontconfig expects both substitutions before a match or sort: the configuration's rules first,
  // then defaults for whatever is still unset.
  FcConfigSubstitute(nullptr, p.get(), FcMatchPattern);
  FcDefaultSubstitute(p.get());
  return p;
}

// The string belongs to the pattern, so it is copied into the FontFile before the caller's pattern
// is freed. The index stays 0 when the pattern has none.
std::optional<FontFile> fileOf(FcPattern* font) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  int index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &index);
  return FontFile{reinterpret_cast<const char*>(file), index};
}

int gUses = 0;

}  // namespace

FontConfigUse::FontConfigUse() { ++gUses; }

FontConfigUse::~FontConfigUse() {
  // With two objects alive, the first to go only lowers the count to 1; the second frees
  // fontconfig. The counter is a plain int, hence the main-thread rule.
  if (--gUses == 0) FcFini();
}

std::optional<FontFile> findFont(const std::string& family, bool bold) {
  Pattern p = request(family, bold, nullptr);
  if (!p) return std::nullopt;
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, p.get(), &result));
  if (!match) return std::nullopt;
  // A system without the family answers with another; that one is no
  // "own choice", but it draws.
  return fileOf(match.get());
}

std::optional<FontFile> findFontFor(const std::string& family, bool bold, char32_t cp) {
  std::unique_ptr<FcCharSet, CharSetFree> chars(FcCharSetCreate());
  if (!chars || !FcCharSetAddChar(chars.get(), cp)) return std::nullopt;
  Pattern p = request(family, bold, chars.get());
  if (!p) return std::nullopt;
  FcResult result = FcResultNoMatch;
  // FcTrue trims the list: fonts that add no characters beyond those ranked before them are left
  // out.
  std::unique_ptr<FcFontSet, SetFree> sorted(FcFontSort(nullptr, p.get(), FcTrue, nullptr, &result));
  if (!sorted) return std::nullopt;
  for (int i = 0; i < sorted->nfont; ++i) {
    // `has` is borrowed from the font's pattern and must not be freed here.
    FcCharSet* has = nullptr;
    if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch || !has) continue;
    if (!FcCharSetHasChar(has, cp)) continue;
    // The sorted set holds only what the fonts have in common with the
    // request; the file comes from the font's full pattern.
    Pattern full(FcFontRenderPrepare(nullptr, p.get(), sorted->fonts[i]));
    // If the full pattern cannot be made, the search goes on with the next font.
    if (full) return fileOf(full.get());
  }
  return std::nullopt;
}

}  // namespace zepo::window
