#pragma once
#include <CLI/CLI.hpp>
#include <map>
#include <string>

#include "net/AppConfig.h"

namespace zepo {

// Adds --fb-app-id, --graph-url, --redirect-url, --store-url, --server and --server-ca to
// the app's command line; the values given land in `out`, ready for applyConfig.
inline void addConfigOptions(CLI::App& app, std::map<std::string, std::string>& out) {
  for (const char* key : {config::kFbAppId, config::kGraphUrl, config::kRedirectUrl, config::kStoreUrl, config::kServer,
                          config::kServerCa}) {
    const std::string k = key;
    app.add_option_function<std::string>(
        "--" + k, [&out, k](const std::string& v) { out[k] = v; }, "overrides " + k + " of " + config::kFileName);
  }
}

}  // namespace zepo
