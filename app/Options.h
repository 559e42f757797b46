#pragma once
#include <cstdint>
#include <map>
#include <string>

namespace zepo::app {

struct Options {
  uint64_t seed = 0;
  bool seedGiven = false;
  int width = 0, height = 0;  // 0: the default for the mode
  std::string dataDir;
  bool headless = false;
  std::string script;
  bool dumpTree = false;
  double seconds = 0;  // headless without a script: how long to run (0: until the app quits)
  std::string renderer = "auto";
  bool log = false;
  // Settings given on the command line (--fb-app-id, --graph-url, ...).
  std::map<std::string, std::string> config;
};

// Parses the command line. Returns -1 to go on, otherwise the exit code
// (0 after --help); messages go to stdout or stderr.
int parseOptions(int argc, char** argv, Options& out);
// "WxH" -> width and height (each 320 to 16384); false when malformed.
bool parseWindowSize(const std::string& s, int& w, int& h);
// A seed in decimal, 0 to 2^64 - 1; false for anything else.
bool parseSeed(const std::string& s, uint64_t& out);
// $XDG_DATA_HOME/zepo, else ~/.local/share/zepo, else "zepo-data".
std::string defaultDataDir();

}  // namespace zepo::app
