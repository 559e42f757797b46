/*
 * Checks how command-line text and the environment become settings: parseWindowSize and parseSeed
 * turn single strings into numbers, parseOptions fills an Options from a whole argument list, and
 * defaultDataDir builds a path from environment variables. The parsers write through reference
 * arguments and report success in their return value: true from the single-string ones, -1 from
 * parseOptions, where a result above 0 is an error. The table-driven tests print the input, so
 * that a failing row can be told from the others.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/Options.h"

using namespace zepo::app;

TEST(WindowSize, AcceptsWxHInRange) {
  // 320x320 passes and 100x100 does not, so the lower limit lies between them. The zeros in the
  // refused rows are placeholders that the loop never compares.
  struct Case {
    const char* s;
    bool ok;
    int w, h;
  } cases[] = {{"1280x720", true, 1280, 720}, {"1920X1080", true, 1920, 1080}, {"320x320", true, 320, 320},
               {"100x100", false, 0, 0},      {"1280", false, 0, 0},           {"x720", false, 0, 0},
               {"1280x", false, 0, 0},        {"-1280x720", false, 0, 0},      {"12a0x720", false, 0, 0},
               {"99999999x720", false, 0, 0}, {"1280x720x3", false, 0, 0}};
  for (auto& c : cases) {
    int w = 0, h = 0;
    EXPECT_EQ(parseWindowSize(c.s, w, h), c.ok) << c.s;
    if (c.ok) {
      EXPECT_EQ(w, c.w) << c.s;
      EXPECT_EQ(h, c.h) << c.s;
    }
  }
}

TEST(Options, ParsesEveryOption) {
  const char* argv[] = {"zepo",      "--seed",   "42",          "--window",  "800x600", "--data-dir", "/tmp/z",
                        "--headless", "--script", "s.txt",      "--dump-tree", "--seconds", "5"};
  Options o;
  // The count includes the program name, as argc does: 1 for it, 10 for the five options with a
  // value and 2 for the bare --headless and --dump-tree make 13.
  EXPECT_EQ(parseOptions(13, const_cast<char**>(argv), o), -1);
  EXPECT_EQ(o.seed, 42u);
  EXPECT_TRUE(o.seedGiven);
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.dataDir, "/tmp/z");
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.script, "s.txt");
  EXPECT_TRUE(o.dumpTree);
  EXPECT_DOUBLE_EQ(o.seconds, 5);
  Options d;
  const char* none[] = {"zepo"};
  EXPECT_EQ(parseOptions(1, const_cast<char**>(none), d), -1);
  EXPECT_FALSE(d.seedGiven);
  EXPECT_FALSE(d.headless);
}

TEST(Options, BadValuesEndWithAnErrorCode) {
  // Each row has three entries, matching the count of 3 passed below. 18446744073709551616 is
  // 2^64, one more than a 64-bit seed can hold.
  const char* bad[][3] = {{"zepo", "--window", "big"},    {"zepo", "--seed", "x"},
                          {"zepo", "--renderer", "gpu"},   {"zepo", "--nope", "1"},
                          {"zepo", "--seconds", "nan"},    {"zepo", "--seconds", "-nan"},
                          {"zepo", "--seconds", "inf"},    {"zepo", "--seconds", "-1"},
                          {"zepo", "--seed", "-1"},        {"zepo", "--seed", "18446744073709551616"},
                          {"zepo", "--seed", "99999999999999999999999"}, {"zepo", "--script", "/"}};
  for (auto& a : bad) {
    Options o;
    EXPECT_GT(parseOptions(3, const_cast<char**>(a), o), 0) << a[1] << " " << a[2];
  }
}

TEST(Seeds, AreDecimalFromZeroToTheLargest64BitNumber) {
  struct Case {
    const char* s;
    bool ok;
    uint64_t v;
  } cases[] = {{"0", true, 0},
               {"42", true, 42},
               {"18446744073709551615", true, 18446744073709551615u},
               {"18446744073709551616", false, 0},
               {"-1", false, 0},
               {"+1", false, 0},
               {"1e3", false, 0},
               {"0x10", false, 0},
               {"", false, 0},
               {" 1", false, 0}};
  for (auto& c : cases) {
    // 7 is no expected value in the table, so it shows whether parseSeed wrote: a refused string
    // must leave v at 7, while "0" must change it to 0.
    uint64_t v = 7;
    EXPECT_EQ(parseSeed(c.s, v), c.ok) << c.s;
    EXPECT_EQ(v, c.ok ? c.v : 7u) << c.s;
  }
}

TEST(DataDir, FollowsXdgThenHome) {
  setenv("XDG_DATA_HOME", "/x/data", 1);
  EXPECT_EQ(defaultDataDir(), "/x/data/zepo");
  unsetenv("XDG_DATA_HOME");
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(defaultDataDir(), "/home/p/.local/share/zepo");
}

TEST(Options, AdCatalogueAddressesBecomeSettings) {
  const char* argv[] = {"zepo",
                        "--ads-primary-catalogue",
                        "http://127.0.0.1:8000/catalogue.json",
                        "--ads-video-catalogue",
                        "http://127.0.0.1:8000/video.json",
                        "--ads-enabled",
                        "false"};
  Options o;
  EXPECT_EQ(parseOptions(7, const_cast<char**>(argv), o), -1);
  EXPECT_EQ(o.config["ads-primary-catalogue"], "http://127.0.0.1:8000/catalogue.json");
  EXPECT_EQ(o.config["ads-video-catalogue"], "http://127.0.0.1:8000/video.json");
  EXPECT_EQ(o.config["ads-enabled"], "false");
  // count looks without adding; operator[] on a standard map would create the missing entry.
  EXPECT_EQ(o.config.count("ads-fallback-catalogue"), 0u);
}
