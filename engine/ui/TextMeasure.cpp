#include "engine/ui/TextMeasure.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/TextInput.h"

namespace engine {

float measureTextHeight(Device& d, const Text& t, float width) {
  if (auto& m = d.context<TextMeasure>(); m.height) return m.height(t, width);
  std::string s = t.mode == TextMode::Rich ? stripRichText(t.text) : t.text;
  // A break before any text starts no line, as the font's layout has it.
  if (!s.empty() && s.front() == '\n') s.erase(0, 1);
  // About 0.55 em a character, 1.2 em a line.
  const float perLine = std::max(1.0f, width / (0.55f * t.fontSize));
  float lines = 0;
  size_t start = 0;
  for (;;) {
    const size_t nl = s.find('\n', start);
    const size_t n = utf8Length(s.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    lines += std::max(1.0f, std::ceil(static_cast<float>(n) / perLine));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines * 1.2f * t.fontSize;
}

float measureTextWidth(Device& d, const Text& t) {
  if (auto& m = d.context<TextMeasure>(); m.width) return m.width(t);
  const std::string s = t.mode == TextMode::Rich ? stripRichText(t.text) : t.text;
  return static_cast<float>(utf8Length(s)) * 0.55f * t.fontSize;
}

}  // namespace engine
