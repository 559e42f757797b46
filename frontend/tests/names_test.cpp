/*
 * Holds names to lengths counted in the characters a reader sees rather than in bytes or code
 * points, and checks that cutting a name, to kMaxNameLength or to a given count, leaves the kept
 * characters whole even beside bytes that are not UTF-8.
 */
#include <gtest/gtest.h>

#include "frontend/PlayerName.h"

using namespace zepo;

TEST(PlayerNames, CharactersAreWhatAPersonCounts) {
  struct Case {
    const char* text;
    size_t characters;
  } cases[] = {
      {"", 0},
      {"Ann", 3},
      {"Zoë", 3},                                        // precomposed
      {"Zoe\xCC\x88", 3},                                // e + combining diaeresis
      {"नमस्ते", 3},                                      // Devanagari clusters
      {"李小龍", 3},
      {"👍🏽", 1},                                        // with a skin tone
      {"👩‍👩‍👧‍👦", 1},                                        // joined family
      {"🇫🇷🇩🇪", 2},                                      // two flags
  };
  for (auto& c : cases) EXPECT_EQ(characterCount(c.text), c.characters) << c.text;
}

TEST(PlayerNames, LimitCutsBetweenCharactersNeverInsideOne) {
  EXPECT_EQ(limitName("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(limitName("Ann"), "Ann");
  std::string families;
  for (int i = 0; i < 17; ++i) families += "👩‍👩‍👧‍👦";
  const std::string kept = limitName(families);
  EXPECT_EQ(characterCount(kept), kMaxNameLength);
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "👩‍👩‍👧‍👦";
  EXPECT_EQ(kept, sixteen) << "no family is cut apart";
  // Sixteen accented letters written with combining marks stay whole.
  std::string accented;
  for (int i = 0; i < 18; ++i) accented += "e\xCC\x88";
  // A letter here is one byte of e plus a two-byte mark, so 16 letters make 48 bytes. Cutting at
  // 16 code points would leave 8 letters, 24 bytes.
  EXPECT_EQ(limitName(accented).size(), 16u * 3);
  EXPECT_EQ(firstCharacters("abc", 0), "");
}

TEST(PlayerNames, BrokenBytesCountWithoutCrashing) {
  // Split in two because B is a hex digit and would otherwise join the \xFE escape.
  const std::string bad = "A\xFF\xFE" "B";
  // Leaves open whether the two bad bytes count as one character or two.
  EXPECT_GE(characterCount(bad), 3u);
  EXPECT_EQ(firstCharacters(bad, 1), "A");
}
