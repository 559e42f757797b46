/*
 * Turns marked-up text into runs of one look each, in a single pass. Text gathers in a buffer that
 * is flushed as a run whenever a tag changes the look or a line ends; colours and alignments are
 * stacks, bold is a count. The other two functions rest on the parser: one wraps text so that it
 * comes through unchanged, the other joins the runs' text again.
 */
#include <cctype>

#include "engine/ui/Text.h"

namespace engine {

namespace {

// Measured from '<' to '>'. The longest colour tag, with eight hex digits, measures 16 and fits.
constexpr size_t kLongestTag = 24;

// Six digits leave alpha at 255, so "ff8000" gives 255, 128, 0, 255. `out` is written only on
// success.
bool parseHex(const std::string& h, Color& out) {
  if (h.size() != 6 && h.size() != 8) return false;
  unsigned v[4] = {0, 0, 0, 255};
  for (size_t i = 0; i < h.size() / 2; ++i) {
    unsigned x = 0;
    for (size_t k = 0; k < 2; ++k) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(h[i * 2 + k])));
      x *= 16;
      if (c >= '0' && c <= '9') x += c - '0';
      else if (c >= 'a' && c <= 'f') x += 10 + c - 'a';
      else return false;
    }
    v[i] = x;
  }
  out = Color::rgb8(v[0], v[1], v[2], v[3]);
  return true;
}

}  // namespace

std::vector<TextRun> parseRichText(const std::string& s, Color base, TextAlign baseAlign, bool baseBold) {
  std::vector<TextRun> runs;
  // The base entry is never popped, so back() is valid however many closing tags come.
  std::vector<Color> colors{base};
  std::vector<TextAlign> aligns{baseAlign};
  int bold = baseBold ? 1 : 0;
  bool newline = false;
  size_t close = s.find('>');
  std::string cur;
  // A line break waits for the next run that has text.
  auto flush = [&] {
    if (cur.empty()) return;
    runs.push_back({cur, colors.back(), bold > 0, aligns.back(), newline});
    cur.clear();
    newline = false;
  };
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\n') {
      flush();
      // A break is already waiting, so this line is blank and needs an empty run: "a\n\nb" gives
      // "a", an empty run and "b", the last two starting new lines.
      if (newline) runs.push_back({"", colors.back(), bold > 0, aligns.back(), true});
      newline = true;
      ++i;
      continue;
    }
    if (s[i] == '<') {
      // The next '>' stays the same until it is passed: find it once.
      if (close != std::string::npos && close < i) close = s.find('>', i);
      const size_t end = close;
      // Every tag is short; a far '>' closes none.
      if (end != std::string::npos && end - i <= kLongestTag) {
        const std::string tag = s.substr(i + 1, end - i - 1);
        bool known = true;
        Color c;
        if (tag == "noparse") {
          // Everything up to the closing tag is text, tags and all.
          const size_t close = s.find("</noparse>", end + 1);
          const size_t stop = close == std::string::npos ? s.size() : close;
          for (size_t k = end + 1; k < stop; ++k) {
            if (s[k] == '\n') {
              flush();
              if (newline) runs.push_back({"", colors.back(), bold > 0, aligns.back(), true});
              newline = true;
            } else {
              cur += s[k];
            }
          }
          // 10 is the length of the closing tag. Without one, the literal part runs to the end of
          // the text.
          i = close == std::string::npos ? s.size() : close + 10;
          continue;
        }
        if (tag == "b") {
          // Flushed before the change, so the text gathered so far keeps the old look.
          flush();
          ++bold;
        } else if (tag == "/b") {
          flush();
          // Stops at 0, so a stray closing tag does not cancel a later opening one.
          if (bold > 0) --bold;
        } else if (tag.rfind("#", 0) == 0 && parseHex(tag.substr(1), c)) {
          flush();
          colors.push_back(c);
        } else if (tag.rfind("color=#", 0) == 0 && parseHex(tag.substr(7), c)) {
          flush();
          colors.push_back(c);
        } else if (tag == "/color") {
          flush();
          if (colors.size() > 1) colors.pop_back();
        } else if (tag == "align=left" || tag == "align=center" || tag == "align=right") {
          flush();
          aligns.push_back(tag == "align=left" ? TextAlign::Left
                           : tag == "align=right" ? TextAlign::Right
                                                  : TextAlign::Center);
        } else if (tag == "/align") {
          flush();
          if (aligns.size() > 1) aligns.pop_back();
        } else {
          // Only the '<' is then taken as text; the scan goes on right behind it, so a real tag
          // further on is still found.
          known = false;
        }
        if (known) {
          i = end + 1;
          continue;
        }
      }
    }
    cur += s[i++];
  }
  flush();
  // A break at the very end still gives a last, empty line.
  if (newline) runs.push_back({"", colors.back(), bold > 0, aligns.back(), true});
  return runs;
}

std::string richTextLiteral(const std::string& s) {
  // A closing tag inside is ended, written outside (where it is no tag the
  // parser knows, so it stays text) and the literal part opened again.
  std::string out = "<noparse>";
  for (size_t i = 0;;) {
    const size_t at = s.find("</noparse>", i);
    if (at == std::string::npos) {
      out.append(s, i, std::string::npos);
      break;
    }
    out.append(s, i, at - i);
    out += "</noparse></noparse><noparse>";
    i = at + 10;
  }
  return out + "</noparse>";
}

std::string stripRichText(const std::string& s) {
  std::string out;
  for (auto& r : parseRichText(s, Color::white(), TextAlign::Left, false)) {
    // The flag marks the start of a run, so the break goes before its text.
    if (r.newline) out += '\n';
    out += r.text;
  }
  return out;
}

}  // namespace engine
