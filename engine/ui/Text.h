#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

enum class TextAlign { Left, Center, Right };

// Rich: the tags <align=left|center|right>, <#rrggbb> or <color=#rrggbb>
// ... </color>, <b> ... </b> and <noparse> ... </noparse> shape the runs.
// Plain: the text is drawn as it stands (only newlines break lines). Names,
// typed text and whatever a server sends are plain; markup is for the
// game's own labels.
enum class TextMode { Rich, Plain };

// A label.
class Text final : public Cloneable<Text> {
 public:
  std::string text;
  float fontSize = 36;
  Color color = Color::white();
  TextAlign align = TextAlign::Center;
  bool bold = false;
  TextMode mode = TextMode::Rich;

  Text() = default;
  explicit Text(std::string t, float size = 36, Color c = Color::white(), TextAlign a = TextAlign::Center)
      : text(std::move(t)), fontSize(size), color(c), align(a) {}
};

// One run of rich text with its look.
struct TextRun {
  std::string text;
  Color color;
  bool bold = false;
  TextAlign align = TextAlign::Left;
  bool newline = false;  // this run starts a new line
};

// Splits rich text into runs; unknown or unbalanced tags are kept as text
// or ignored, never an error.
std::vector<TextRun> parseRichText(const std::string& s, Color base, TextAlign baseAlign, bool baseBold);
// The text without tags.
std::string stripRichText(const std::string& s);
// `s` wrapped so that rich text shows it as it stands, for outside text
// inside a line of the game's own markup.
std::string richTextLiteral(const std::string& s);

}  // namespace engine
