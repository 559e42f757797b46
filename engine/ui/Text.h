#pragma once
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

enum class TextAlign { Left, Center, Right };

// A label. With rich text, the tags <align=left|center|right>, <#rrggbb>
// or <color=#rrggbb> ... </color>, and <b> ... </b> shape the runs.
class Text : public Cloneable<Text> {
 public:
  std::string text;
  float fontSize = 36;
  Color color = Color::white();
  TextAlign align = TextAlign::Center;
  bool bold = false;
  bool richText = true;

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

}  // namespace engine
