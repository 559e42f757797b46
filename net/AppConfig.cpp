/*
 * Builds the app's settings in layers, where a later layer replaces an earlier one. parseConfig
 * turns text into a map and reports bad lines without stopping; applyConfig writes the layers into
 * the device's settings and logs those reports.
 */
#include "net/AppConfig.h"

#include <fstream>
#include <sstream>

namespace zepo {
namespace {

std::string trim(const std::string& s) {
  // Carriage returns count as blanks, so files with Windows line ends read the same.
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

}  // namespace

std::map<std::string, std::string> parseConfig(const std::string& text, std::vector<std::string>* problems) {
  std::map<std::string, std::string> out;
  std::istringstream in(text);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // Only the first '=' separates, so "k = a=b" gives k the value "a=b".
    const auto eq = t.find('=');
    const std::string key = eq == std::string::npos ? "" : trim(t.substr(0, eq));
    if (key.empty()) {
      if (problems) problems->push_back("line " + std::to_string(n) + ": expected key = value");
      continue;
    }
    // A key given twice keeps its last value, and "key =" stores an empty one.
    out[key] = trim(t.substr(eq + 1));
  }
  return out;
}

ConfigResult applyConfig(engine::Device& d, const std::map<std::string, std::string>& overrides) {
  ConfigResult r;
  auto& s = d.settings();
  // Only missing keys are filled, so a value already set on the device survives.
  if (!s.has(config::kGraphUrl)) s.set(config::kGraphUrl, config::kDefaultGraphUrl);
  if (!s.has(config::kStoreUrl)) s.set(config::kStoreUrl, config::kDefaultStoreUrl);
  if (!s.has(config::kServer)) s.set(config::kServer, config::kDefaultServer);

  const std::string dir = s.get("data-dir");
  if (!dir.empty()) {
    r.path = dir + "/" + config::kFileName;
    std::ifstream f(r.path, std::ios::binary);
    if (f) {
      std::stringstream ss;
      ss << f.rdbuf();
      r.fileRead = true;
      for (auto& [k, v] : parseConfig(ss.str(), &r.problems)) {
        // The data directory is where this file lives; it cannot move itself.
        if (k != "data-dir") s.set(k, v);
      }
      for (auto& p : r.problems) d.log().debug(std::string(config::kFileName) + " " + p);
    }
  }
  for (auto& [k, v] : overrides) s.set(k, v);
  return r;
}

}  // namespace zepo
