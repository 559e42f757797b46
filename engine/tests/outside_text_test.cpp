// Text from outside the game: ill-formed UTF-8, control bytes, markup.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/Log.h"
#include "engine/Utf8.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

using namespace engine;

TEST(Utf8, IllFormedBytesAreFoundAndReplaced) {
  const std::string fffd = "\xEF\xBF\xBD";
  // Replacement goes byte by byte, not sequence by sequence: the three bytes of the surrogate
  // become three U+FFFD, and the four bytes past U+10FFFF become four.
  struct Case {
    const char* name;
    std::string in;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"ascii", "Ada", true, "Ada"},
      {"accents and emoji", "Zoë🙂", true, "Zoë🙂"},
      {"stray continuation", "a\x80z", false, "a" + fffd + "z"},
      {"lone lead byte at the end", "ab\xC3", false, "ab" + fffd},
      {"overlong slash", "\xC0\xAF", false, fffd + fffd},
      {"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
      {"past U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
      {"0xFF", "x\xFFy", false, "x" + fffd + "y"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(isValidUtf8(c.in), c.valid) << c.name;
    EXPECT_EQ(repairUtf8(c.in), c.repaired) << c.name;
    // Repaired text must itself pass the check, so callers can repair once and then treat the
    // result as valid.
    EXPECT_TRUE(isValidUtf8(repairUtf8(c.in))) << c.name;
  }
  // The literal is split before "e" because a hex escape takes in every hex digit that follows. C2
  // 9B is one character, the control U+009B, so both its bytes go; from the escape sequence the
  // escape byte alone goes and the printable "[2J" stays.
  EXPECT_EQ(withoutControls("a\tb\r\nc\x1b[2Jd\x7f\xC2\x9B"
                            "e"),
            "abc[2Jde");
}

TEST(Utf8, LogFormEscapesControlsAndShortens) {
  EXPECT_EQ(escapeForLog("plain é", 100), "plain é");
  // The backslash is doubled too, so an escape in the output cannot be mistaken for the same
  // characters in the input.
  EXPECT_EQ(escapeForLog("a\nb\tc\x1b[2J\\", 100), "a\\nb\\tc\\x1B[2J\\\\");
  EXPECT_EQ(escapeForLog("bad\xFF", 100), "bad\\xFF");
  // Split again, since "1" is a hex digit. A well-formed control above ASCII is shown by its code
  // point, a byte that is not UTF-8 by its value.
  EXPECT_EQ(escapeForLog("\xC2\x9B"
                         "1m",
                         100),
            "\\u{9B}1m");
  // Four of ten bytes are kept and six counted. In the next case byte four falls inside the first
  // three-byte character, so the cut moves back to two bytes and again leaves six.
  EXPECT_EQ(escapeForLog(std::string(10, 'x'), 4), "xxxx... (6 more bytes)");
  // Never cut inside a character.
  EXPECT_EQ(escapeForLog("ab日本", 4), "ab... (6 more bytes)");
}

TEST(DebugLogEcho, ControlBytesAreEscapedAndLongLinesCut) {
  // The process id keeps test runs at the same time from sharing a file.
  const auto path = std::filesystem::temp_directory_path() / ("zepo-log-" + std::to_string(::getpid()) + ".txt");
  {
    // The log lives in its own scope so that it is gone, with its output written, before the file
    // is read back.
    DebugLog log;
    ASSERT_TRUE(log.echoToFile(path.string()));
    log.debug("message \x1b[2J\x1b]0;owned\x07 done");
    log.debug(std::string(50 * 1024, 'm'));
    // The in-memory line stays as given, for whoever reads it in a test.
    EXPECT_EQ(log.lines().back().size(), 50u * 1024);
  }
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  std::filesystem::remove(path);
  const std::string out = ss.str();
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(out.find('\x07'), std::string::npos);
  EXPECT_NE(out.find("message \\x1B[2J\\x1B]0;owned\\x07 done\n"), std::string::npos);
  // The limit holds for a line; the extra 200 bytes leave room for the short first message and the
  // note on what was cut.
  EXPECT_LT(out.size(), DebugLog::kEchoBytes + 200);
  EXPECT_NE(out.find("more bytes)"), std::string::npos);
}

TEST(RichText, LiteralTextShowsItsTagsInsideMarkup) {
  const Color base = Color::white();
  // These inputs open a tag, close a noparse span early, leave one open, or are empty. Whatever
  // they hold must come out as plain text in the base colour and alignment.
  for (std::string hostile : {std::string("<color=#ff0000>R"), std::string("<b>x</b><align=right>"),
                              std::string("a</noparse><b>b"), std::string("<noparse>"), std::string("")}) {
    auto runs = parseRichText("<b>" + richTextLiteral(hostile) + "</b>: hi", base, TextAlign::Left, false);
    std::string shown;
    // The text may be spread over several runs, so it is joined before comparing.
    for (auto& r : runs) {
      shown += r.text;
      EXPECT_EQ(r.color, base) << hostile;
      EXPECT_EQ(r.align, TextAlign::Left) << hostile;
    }
    EXPECT_EQ(shown, hostile + ": hi") << hostile;
    EXPECT_TRUE(runs.front().bold || hostile.empty()) << "the game's own tags still work";
  }
}

TEST(TextInputs, IllFormedTypingIsRefusedAndControlsDropped) {
  Device d;
  HeadlessDriver drv(d);
  auto& o = d.create("name");
  o.setSize({400, 60});
  o.addComponent<Image>();
  auto& in = o.addComponent<TextInput>();
  in.focus();
  d.input().typeText("Ada");
  // These two bytes cannot occur in UTF-8; the whole piece is refused with a log line and "Ada"
  // stays.
  d.input().typeText("\xFF\xFE");
  // This piece is valid, so it is taken without its control characters, leaving "B[31m".
  d.input().typeText("\tB\r\n\x1b[31m");
  drv.step();
  EXPECT_EQ(in.text(), "AdaB[31m");
  EXPECT_TRUE(d.log().contains("not valid UTF-8"));
  // setText() repairs where typing refuses: the lone lead byte becomes U+FFFD and the line break
  // is dropped.
  in.setText("x\xC3\n");
  EXPECT_EQ(in.text(), "x\xEF\xBF\xBD");
}
