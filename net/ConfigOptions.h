/*
 * Registers options whose callbacks write into a map under the setting's own key. Only options
 * really given leave an entry, so the rest keep the value from the file or the defaults. The map
 * is held by reference and must outlive the parsing.
 */
#pragma once
#include <CLI/CLI.hpp>
#include <map>
#include <string>

#include "net/AppConfig.h"

namespace zepo {

// Adds --fb-app-id, --graph-url, --redirect-url, --store-url, --server and --server-ca to
// the app's command line; the values given land in `out`, ready for applyConfig.
inline void addConfigOptions(CLI::App& app, std::map<std::string, std::string>& out) {
  for (const char* key : {config::kFbAppId, config::kGraphUrl, config::kRedirectUrl, config::kStoreUrl}) {
    // Copied into the callback, because this string ends with its loop pass while the callback
    // runs later, during parsing.
    const std::string k = key;
    app.add_option_function<std::string>(
        "--" + k, [&out, k](const std::string& v) { out[k] = v; }, "overrides " + k + " of " + config::kFileName);
  }
  const std::string file = config::kFileName;
  // Registered apart from the loop to carry a help text and a type name of its own.
  app.add_option_function<std::string>(
         "--" + std::string(config::kServer), [&out](const std::string& v) { out[config::kServer] = v; },
         "The room server: wss://HOST[:PORT][/PATH] (TLS, port 443 by default), ws://HOST[:PORT][/PATH] (port 80 by "
         "default) or HOST:PORT (plain); overrides server of " + file)
      ->type_name("ADDRESS");
  app.add_option_function<std::string>(
         "--" + std::string(config::kServerCa), [&out](const std::string& v) { out[config::kServerCa] = v; },
         "A PEM file of the authorities a wss:// server's certificate may chain to, besides the system's; overrides "
         "server-ca of " + file)
      ->type_name("FILE");
}

}  // namespace zepo
