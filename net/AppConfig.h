#pragma once
#include <map>
#include <string>
#include <vector>

#include "engine/Device.h"

namespace zepo {

// Setting keys (also the config file's keys and the zepo option names).
namespace config {
inline constexpr const char* kFileName = "zepo.conf";
inline constexpr const char* kFbAppId = "fb-app-id";
inline constexpr const char* kFbClientToken = "fb-client-token";
inline constexpr const char* kGraphUrl = "graph-url";
inline constexpr const char* kRedirectUrl = "redirect-url";
inline constexpr const char* kStoreUrl = "store-url";
inline constexpr const char* kServer = "server";  // the room server, HOST:PORT or ws[s]://HOST[:PORT][/PATH]
// A PEM file of authorities a wss:// server's certificate may chain to,
// besides the system's trust store (a private or test CA).
inline constexpr const char* kServerCa = "server-ca";
inline constexpr const char* kDefaultGraphUrl = "https://graph.facebook.com";
inline constexpr const char* kDefaultStoreUrl = "https://play.google.com";
inline constexpr const char* kDefaultServer = "127.0.0.1:7420";
}  // namespace config

struct ConfigResult {
  std::string path;  // the file looked at ("" without a data directory)
  bool fileRead = false;
  std::vector<std::string> problems;  // one per line that could not be read
};

// Parses "key = value" lines; '#' starts a comment line. Problems name the
// line, never its value (the file may hold credentials).
std::map<std::string, std::string> parseConfig(const std::string& text, std::vector<std::string>* problems);

// Fills the device's settings: built-in defaults for keys not set yet, then
// every key of <data-dir>/zepo.conf, then `overrides` (the command line).
ConfigResult applyConfig(engine::Device& d, const std::map<std::string, std::string>& overrides);

}  // namespace zepo
