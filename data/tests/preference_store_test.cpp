/*
 * Checks the store through real SQLite files: kinds and values across reopening, transactions,
 * damaged and foreign files, the fall-back to memory and edits made by another connection. The
 * fixture's open() builds a store on the current path and gathers its log lines, so a test first
 * prepares the file it wants there, then opens it and checks the entries, the log or the files
 * left on disk. Dropping the returned pointer closes the store, which is how a test plays a
 * restart.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "data/PreferenceStore.h"
#include "data/tests/TempDir.h"

namespace zepo {
namespace {

using test::TempDir;

// A file made by another program (or by hand) with these statements.
std::function<void(const std::string&)> withSql(std::string sql) {
  // The text is captured by value because the returned function runs after withSql has ended.
  return [sql](const std::string& p) {
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  };
}

// path is built from dir, so dir must be declared first. The logger captures the fixture's
// address, so no store may outlive it; the tests keep theirs in locals.
struct StoreFixture : ::testing::Test {
  TempDir dir;
  std::vector<std::string> lines;
  std::string path = dir.file("preferences.db");
  std::unique_ptr<PreferenceStore> open() {
    return std::make_unique<PreferenceStore>(path, [this](const std::string& l) { lines.push_back(l); });
  }
  bool logged(const std::string& fragment) const {
    for (auto& l : lines)
      if (l.find(fragment) != std::string::npos) return true;
    return false;
  }
};

TEST_F(StoreFixture, EntriesKeepTheirKindAndSurviveReopening) {
  {
    auto s = open();
    s->setInt("i", -7);
    s->setFloat("f", 0.75);
    // The length 3 keeps the zero byte; from the bare literal the string would end after "a". It
    // survives storage because setString binds the size and columnText asks SQLite for the byte
    // count.
    s->setString("t", std::string("a\0b", 3));
    s->setInt("big", INT64_MIN);
  }
  auto s = open();
  EXPECT_EQ(s->getInt("i", 0), -7);
  EXPECT_DOUBLE_EQ(s->getFloat("f", 0), 0.75);
  EXPECT_EQ(s->getString("t", ""), std::string("a\0b", 3));
  EXPECT_EQ(s->getInt("big", 0), INT64_MIN);
  // A read of the wrong kind is as good as absent; integers pass as floats.
  EXPECT_EQ(s->getInt("f", 5), 5);
  EXPECT_EQ(s->getInt("t", 5), 5);
  EXPECT_EQ(s->getString("i", "d"), "d");
  EXPECT_DOUBLE_EQ(s->getFloat("i", 0), -7.0);
  EXPECT_DOUBLE_EQ(s->getFloat("t", 2.5), 2.5);
  EXPECT_EQ(s->getInt("absent", 9), 9);
  // lines.front() is evaluated only when the check fails, so an empty list is not touched.
  EXPECT_TRUE(lines.empty()) << lines.front();
}

TEST_F(StoreFixture, OverwriteChangesKindAndDeleteForgets) {
  auto s = open();
  s->setInt("k", 1);
  s->setString("k", "now text");
  // The upsert replaced the integer with text, so getInt meets the wrong kind and gives its
  // default.
  EXPECT_EQ(s->getInt("k", -1), -1);
  EXPECT_EQ(s->getString("k", ""), "now text");
  s->setInt("other", 2);
  s->deleteKey("k");
  EXPECT_FALSE(s->hasKey("k"));
  EXPECT_TRUE(s->hasKey("other"));
  s->deleteAll();
  EXPECT_FALSE(s->hasKey("other"));
}

TEST_F(StoreFixture, KeysAndValuesAreDataNotSql) {
  auto s = open();
  // Key and text reach SQLite as bound parameters, so the quotes in them cannot end a string in
  // the statement.
  const std::string key = "x'); DELETE FROM prefs; --";
  s->setInt("keep", 1);
  s->setString(key, "'; DROP TABLE prefs; --");
  EXPECT_EQ(s->getString(key, ""), "'; DROP TABLE prefs; --");
  EXPECT_EQ(s->getInt("keep", 0), 1);
}

TEST_F(StoreFixture, TransactionLandsWhole) {
  auto s = open();
  s->inTransaction([&] {
    s->setInt("a", 1);
    s->setInt("b", 2);
  });
  auto other = open();  // a second connection sees the committed pair
  EXPECT_EQ(other->getInt("a", 0), 1);
  EXPECT_EQ(other->getInt("b", 0), 2);
}

// Damaged or foreign files are kept byte for byte beside a fresh store.
TEST_F(StoreFixture, UnreadableFileIsMovedAsideNotOverwritten) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
  };
  // SQLite cannot read the first two as databases. The others are sound databases that ourSchema
  // turns down, for an object besides prefs or for the columns of prefs.
  const std::vector<Case> cases = {
      {"text file", [](const std::string& p) { test::writeFile(p, "coins=99999\nnot a database at all\n"); }},
      {"truncated header",
       [](const std::string& p) { test::writeFile(p, std::string("SQLite format 3\0", 16) + std::string(90, 'x')); }},
      {"foreign table", withSql("CREATE TABLE prefs(name TEXT, score INT); INSERT INTO prefs VALUES('x', 3);")},
      // Schemas that are not ours, each of which would make writes fail or
      // change another program's file.
      {"prefs without a primary key",
       withSql("CREATE TABLE prefs(key TEXT, value); INSERT INTO prefs VALUES('a', 1);")},
      {"an extra NOT NULL column",
       withSql("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value, who TEXT NOT NULL)")},
      {"swapped columns", withSql("CREATE TABLE prefs(value, key TEXT PRIMARY KEY NOT NULL)")},
      {"prefs a view", withSql("CREATE TABLE t(key TEXT PRIMARY KEY, value); CREATE VIEW prefs AS SELECT * FROM t;")},
      {"a trigger on prefs",
       withSql("CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID; CREATE TABLE log(k);"
               "CREATE TRIGGER t AFTER INSERT ON prefs BEGIN INSERT INTO log VALUES(new.key); END;")},
      {"only another table", withSql("CREATE TABLE scores(n INT); INSERT INTO scores VALUES(7);")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    // open() reads the fixture's path, so it is pointed at this case's own directory; that is also
    // why each case ends up with number 1.
    path = d.file("preferences.db");
    lines.clear();
    c.make(path);
    // The bytes can match only because openAt checks the file before it switches to WAL, which
    // would alter the file's header.
    const std::string before = test::readFile(path);
    auto s = open();
    ASSERT_FALSE(s->setAside().empty());
    EXPECT_EQ(s->setAside(), path + ".corrupt-1");
    EXPECT_EQ(test::readFile(s->setAside()), before);
    EXPECT_TRUE(logged("damaged store kept as " + s->setAside()));
    s->setInt("fresh", 1);
    EXPECT_EQ(s->getInt("fresh", 0), 1);
    s.reset();
    // The fresh store is a real file now, and opens cleanly next time.
    lines.clear();
    auto again = open();
    EXPECT_TRUE(again->setAside().empty());
    EXPECT_EQ(again->getInt("fresh", 0), 1);
  }
}

TEST_F(StoreFixture, SecondDamagedFileDoesNotReplaceTheFirst) {
  test::writeFile(path, "first bad file................................................................");
  // Opens and closes at once: the bad file becomes number 1 and a fresh store is left at path.
  // Closing the last connection also clears away its log, so the next bad file replaces the fresh
  // store with nothing beside it.
  open().reset();
  test::writeFile(path, "second bad file...............................................................");
  auto s = open();
  EXPECT_EQ(s->setAside(), path + ".corrupt-2");
  EXPECT_EQ(test::readFile(path + ".corrupt-1").substr(0, 5), "first");
  EXPECT_EQ(test::readFile(path + ".corrupt-2").substr(0, 6), "second");
}

TEST_F(StoreFixture, KeptCopiesAreNeverOverwrittenHoweverMany) {
  // With 1 to 999 taken, the search in moveAside has to go on to 1000.
  for (int n = 1; n <= 999; ++n) test::writeFile(path + ".corrupt-" + std::to_string(n), "kept " + std::to_string(n));
  test::writeFile(path, "a damaged store.................................................................");
  auto s = open();
  EXPECT_EQ(s->setAside(), path + ".corrupt-1000");
  EXPECT_EQ(test::readFile(path + ".corrupt-999"), "kept 999");
  EXPECT_EQ(test::readFile(path + ".corrupt-1000").substr(0, 9), "a damaged");
}

TEST_F(StoreFixture, TextIsReadAsValidUtf8) {
  auto s = open();
  const std::string fffd = "\xEF\xBF\xBD";
  s->setString("playerName", "Zo\xC3");
  // FF cannot occur in UTF-8 and C0 AF is an overlong form, replaced byte by byte, so three marks
  // are expected in all. The C3 above lacks its second byte and gives one. setString stores the
  // bytes as given; the repair happens in getString.
  s->setString("other", "\xFF<b>\xC0\xAF");
  s->setString("fine", "Zoë 🙂");
  EXPECT_EQ(s->getString("playerName", ""), "Zo" + fffd);
  EXPECT_EQ(s->getString("other", ""), fffd + "<b>" + fffd + fffd);
  EXPECT_EQ(s->getString("fine", ""), "Zoë 🙂");
}

TEST_F(StoreFixture, PathThatCannotBeOpenedRunsInMemoryAndIsLeftAlone) {
  // Opening a directory fails with an error that does not count as damage, so the constructor
  // skips moveAside and goes straight to memory.
  std::filesystem::create_directory(path);  // a directory where the file should be
  std::filesystem::create_directory(path + "/inside");
  auto s = open();
  EXPECT_TRUE(s->setAside().empty());
  EXPECT_TRUE(logged("using a store in memory"));
  s->setInt("k", 3);
  EXPECT_EQ(s->getInt("k", 0), 3);
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

TEST_F(StoreFixture, ShellEditsAreSeen) {
  // Creates the prefs table that the INSERT below relies on.
  open().reset();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO prefs(key, value) VALUES('coins_guest', '123'), ('isSFXEnabled', 0), "
                         "('sfxVolume', 0.5)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  auto s = open();
  EXPECT_EQ(s->getString("coins_guest", ""), "123");
  EXPECT_EQ(s->getInt("isSFXEnabled", 1), 0);
  EXPECT_DOUBLE_EQ(s->getFloat("sfxVolume", 0), 0.5);
}

}  // namespace
}  // namespace zepo
