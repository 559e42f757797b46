/*
 * Turns the command line into an Options in two stages. CLI11 first fills the plain fields and
 * runs the checks attached to its options; the seed and window size arrive as text and are then
 * parsed by the strict helpers here, which accept bare digits only. The result is an exit code, or
 * -1 to carry on, so a caller must return on anything from 0 up.
 */
#include "app/Options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "ads/AdsSettings.h"
#include "net/ConfigOptions.h"

namespace zepo::app {

// Splits at the first x, so in "1x2x3" the second part is "2x3" and fails the digit test. The
// width is stored before the height is checked: "1280x10" returns false with w already 1280.
bool parseWindowSize(const std::string& s, int& w, int& h) {
  const size_t x = s.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 >= s.size()) return false;
  auto num = [](const std::string& t, int& v) {
    // At most six digits, so atoi cannot overflow an int before the range test.
    if (t.empty() || t.size() > 6 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    v = std::atoi(t.c_str());
    return v >= 320 && v <= 16384;
  };
  return num(s.substr(0, x), w) && num(s.substr(x + 1), h);
}

bool parseSeed(const std::string& s, uint64_t& out) {
  // Digits only: no sign (a negative seed would wrap) and nothing past 2^64 - 1.
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  uint64_t v = 0;
  // Twenty digits can still be too large: 99999999999999999999 gives an out-of-range error here,
  // and out keeps its old value.
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return false;
  out = v;
  return true;
}

std::string defaultDataDir() {
  // A variable that is set but empty counts as unset.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) return std::string(x) + "/zepo";
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share/zepo";
  return "zepo-data";
}

int parseOptions(int argc, char** argv, Options& o) {
  CLI::App cli{"ZEPO: a card game of the shedding family. Lay a card that matches the colour or the rank in "
               "force, take one from the deck, and call ZEPO before your last card."};
  cli.set_version_flag("--version", "zepo " ZEPO_VERSION);
  std::string window, seed;
  cli.add_option("--seed", seed, "Seed of the random generator (deck order, computer players' moves)")
      ->type_name("UINT64");
  cli.add_option("--window", window, "Window size WxH, e.g. 1280x720 (headless: the frame size, 1920x1080)");
  cli.add_option("--data-dir", o.dataDir, "Folder of the player's profile and settings")->type_name("DIR");
  cli.add_flag("--headless", o.headless, "No window: draw off-screen and run frames as fast as possible");
  cli.add_option("--script", o.script, "Run the commands of FILE (tap, key, type, wait, shot, tree), then exit")
      ->type_name("FILE");
  cli.add_flag("--dump-tree", o.dumpTree, "Print the first screen's objects as JSON and exit");
  cli.add_option("--seconds", o.seconds, "With --headless and no script: run this long, then exit")
      ->check(CLI::Range(0.0, 86400.0))
      ->check(CLI::Validator(
          [](std::string& v) {
            double d = 0;
            try {
              d = std::stod(v);
            } catch (const std::exception&) {
              return std::string();  // left to the number check
            }
            // NaN passes every comparison of a range check.
            return std::isfinite(d) ? std::string() : "Value " + v + " is not a number of seconds";
          },
          "", "finite"));
  cli.add_option("--renderer", o.renderer, "auto (hardware when there is one) or software")
      ->check(CLI::IsMember({"auto", "software"}));
  cli.add_flag("--log", o.log, "Write the debug log to stderr");
  addConfigOptions(cli, o.config);
  // The callbacks run inside parse, after this loop has ended, so each holds its own copy of key.
  // A key must differ from the option names added above, since CLI11 throws on a duplicate.
  for (const std::string& key : adsconfig::optionKeys())
    cli.add_option_function<std::string>(
        "--" + key, [&o, key](const std::string& v) { o.config[key] = v; }, "overrides " + key + " of zepo.conf");
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help and version requests also arrive as ParseError; exit prints their text and returns 0.
    return cli.exit(e);
  }
  // Keeps an explicit seed of 0 apart from no seed at all.
  o.seedGiven = cli.count("--seed") > 0;
  if (o.seedGiven && !parseSeed(seed, o.seed)) {
    std::fprintf(stderr, "zepo: --seed takes a whole number from 0 to 18446744073709551615, not '%s'\n", seed.c_str());
    return 2;
  }
  std::error_code ec;
  // The error code overload does not throw; a missing path yields false and passes on.
  if (!o.script.empty() && std::filesystem::is_directory(o.script, ec)) {
    std::fprintf(stderr, "zepo: --script %s is a folder; it takes a script file\n", o.script.c_str());
    return 2;
  }
  if (!window.empty() && !parseWindowSize(window, o.width, o.height)) {
    std::fprintf(stderr, "zepo: --window takes WxH with each side from 320 to 16384, e.g. 1280x720\n");
    return 2;
  }
  return -1;
}

}  // namespace zepo::app
