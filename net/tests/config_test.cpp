/*
 * Checks how key = value text is parsed and which source wins when applyConfig() fills a device's
 * settings: defaults, the file, values set beforehand, or command-line overrides. The file is
 * looked up in the directory named by data-dir, so tests that want one set that before the call.
 * The last test starts from argv and passes the collected overrides on to applyConfig().
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "net/AppConfig.h"
#include "net/ConfigOptions.h"

using namespace zepo;
namespace fs = std::filesystem;

TEST(Config, ParsesKeyValueLines) {
  std::vector<std::string> problems;
  // Problems are numbered by physical line, with the comment and the blank line counted, so the
  // two bad lines are 5 and 6.
  auto m = parseConfig(
      "# comment\n"
      "fb-app-id = 123\n"
      "  graph-url=http://127.0.0.1:9/v1  \r\n"
      "\n"
      "no equals sign here\n"
      "= value without key\n"
      "redirect-url = http://h/a?x=1&y=2\n"
      "empty =\n",
      &problems);
  EXPECT_EQ(m["fb-app-id"], "123");
  EXPECT_EQ(m["graph-url"], "http://127.0.0.1:9/v1");
  // Only the first equals sign splits a line; the ones in the query string stay in the value.
  EXPECT_EQ(m["redirect-url"], "http://h/a?x=1&y=2");
  // Tested before the lookup below, since operator[] would insert the key itself if it were
  // missing.
  EXPECT_EQ(m.count("empty"), 1u);
  EXPECT_EQ(m["empty"], "");
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "line 5: expected key = value");
  EXPECT_EQ(problems[1], "line 6: expected key = value");
}

TEST(Config, DefaultsThenFileThenOverrides) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("zepo-config-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream f(dir / "zepo.conf");
    f << "fb-app-id = from-file\nstore-url = http://store.test\ndata-dir = /elsewhere\nfb-client-token = sekrit\nbroken\n";
  }
  engine::Device dev;
  dev.settings().set("data-dir", dir.string());
  auto r = applyConfig(dev, {{"fb-app-id", "from-cli"}, {"redirect-url", "http://127.0.0.1:1/r.json"}});
  EXPECT_TRUE(r.fileRead);
  EXPECT_EQ(r.path, (dir / "zepo.conf").string());
  auto& s = dev.settings();
  EXPECT_EQ(s.get("fb-app-id"), "from-cli");
  EXPECT_EQ(s.get("store-url"), "http://store.test");
  // Neither the file nor the overrides name this key, so the default remains.
  EXPECT_EQ(s.get("graph-url"), config::kDefaultGraphUrl);
  EXPECT_EQ(s.get("redirect-url"), "http://127.0.0.1:1/r.json");
  // The file says /elsewhere, but the directory it was read from stays in force.
  EXPECT_EQ(s.get("data-dir"), dir.string());
  EXPECT_EQ(s.get("fb-client-token"), "sekrit");
  // The bad line is reported by number, and no value reaches the log.
  EXPECT_TRUE(dev.log().contains("zepo.conf line 5: expected key = value"));
  EXPECT_FALSE(dev.log().contains("sekrit"));
  fs::remove_all(dir);
}

TEST(Config, NoDataDirOrNoFileKeepsDefaults) {
  engine::Device dev;
  auto r = applyConfig(dev, {});
  EXPECT_FALSE(r.fileRead);
  EXPECT_EQ(r.path, "");
  EXPECT_EQ(dev.settings().get("store-url"), config::kDefaultStoreUrl);
  EXPECT_EQ(dev.settings().get("server"), "127.0.0.1:7420");
  // These two have no default: they are absent, not empty, until something sets them.
  EXPECT_FALSE(dev.settings().has("redirect-url"));
  EXPECT_FALSE(dev.settings().has("fb-app-id"));

  engine::Device dev2;
  dev2.settings().set("data-dir", "/nonexistent/zepo-dir");
  dev2.settings().set("graph-url", "http://mine");
  // A file that is not there is no error, and a default does not replace a value set beforehand.
  r = applyConfig(dev2, {});
  EXPECT_FALSE(r.fileRead);
  EXPECT_EQ(dev2.settings().get("graph-url"), "http://mine");
}

TEST(Config, CommandLineOptionsOverrideTheFile) {
  CLI::App app("zepo");
  std::map<std::string, std::string> overrides;
  addConfigOptions(app, overrides);
  const char* argv[] = {"zepo", "--fb-app-id", "99", "--graph-url", "http://127.0.0.1:5/g", "--redirect-url",
                        "http://127.0.0.1:5/r.json", "--store-url", "http://127.0.0.1:5/s", "--server", "wss://rooms.lan:9/z",
                        "--server-ca", "/etc/zepo/ca.pem"};
  // 13 is the program name plus six options with one value each.
  app.parse(13, const_cast<char**>(argv));
  EXPECT_EQ(overrides, (std::map<std::string, std::string>{{"fb-app-id", "99"},
                                                           {"graph-url", "http://127.0.0.1:5/g"},
                                                           {"redirect-url", "http://127.0.0.1:5/r.json"},
                                                           {"store-url", "http://127.0.0.1:5/s"},
                                                           {"server", "wss://rooms.lan:9/z"},
                                                           {"server-ca", "/etc/zepo/ca.pem"}}));
  engine::Device dev;
  applyConfig(dev, overrides);
  EXPECT_EQ(dev.settings().get("graph-url"), "http://127.0.0.1:5/g");

  CLI::App none("zepo");
  std::map<std::string, std::string> empty;
  addConfigOptions(none, empty);
  const char* argv2[] = {"zepo"};
  none.parse(1, const_cast<char**>(argv2));
  // Options that were not given leave no entry, so they cannot blank out what the file says.
  EXPECT_TRUE(empty.empty());
}
