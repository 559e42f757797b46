#include "data/PreferenceStore.h"

#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <system_error>

#include "engine/Utf8.h"

namespace zepo {

namespace {
namespace fs = std::filesystem;

// The value column has no declared type, so each entry keeps the kind it
// was written with (integer, real or text) and typeof(value) tells them apart.
constexpr const char* kSchema = "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, value) WITHOUT ROWID";

struct Stmt {
  sqlite3_stmt* s;
  explicit Stmt(sqlite3_stmt* st) : s(st) {}
  ~Stmt() { sqlite3_finalize(s); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  explicit operator bool() const { return s != nullptr; }
};

bool damaged(int rc) {
  rc &= 0xff;
  return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

std::string columnText(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

bool sameWord(std::string a, const char* b) {
  for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return a == b;
}

// True for an empty database or one holding our prefs table and nothing
// else; otherwise `why` says what is in the way. Anything else in the file
// (another table, a view, a trigger, another shape of prefs) means the file
// is some other program's, or ours edited past use.
bool ourSchema(sqlite3* db, std::string& why) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                         -1, &raw, nullptr) != SQLITE_OK) {
    why = "its schema cannot be read";
    return false;
  }
  Stmt objects(raw);
  bool prefs = false;
  while (sqlite3_step(objects.s) == SQLITE_ROW) {
    const std::string type = columnText(objects.s, 0), name = columnText(objects.s, 1);
    if (type == "table" && name == "prefs") {
      prefs = true;
      continue;
    }
    why = "it holds the " + type + " " + name;
    return false;
  }
  if (!prefs) return true;
  raw = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT name, type, pk, \"notnull\", hidden FROM pragma_table_xinfo('prefs')", -1, &raw,
                         nullptr) != SQLITE_OK) {
    why = "the columns of prefs cannot be read";
    return false;
  }
  Stmt cols(raw);
  // (key TEXT PRIMARY KEY, value without a type), in that order.
  int n = 0;
  bool fits = true;
  while (sqlite3_step(cols.s) == SQLITE_ROW) {
    const std::string name = columnText(cols.s, 0), type = columnText(cols.s, 1);
    const int pk = sqlite3_column_int(cols.s, 2), notNull = sqlite3_column_int(cols.s, 3);
    const int hidden = sqlite3_column_int(cols.s, 4);
    if (n == 0) fits = fits && name == "key" && sameWord(type, "text") && pk == 1 && hidden == 0;
    else if (n == 1) fits = fits && name == "value" && type.empty() && pk == 0 && notNull == 0 && hidden == 0;
    ++n;
  }
  if (n != 2 || !fits) {
    why = "its prefs table has another shape";
    return false;
  }
  return true;
}
}  // namespace

PreferenceStore::PreferenceStore(std::string path, LogFn log) : mPath(std::move(path)), mLog(std::move(log)) {
  Opened r = openAt(mPath);
  if (r == Opened::Ok) return;
  if (r == Opened::Damaged && mPath != ":memory:" && moveAside() && openAt(mPath) == Opened::Ok) return;
  // The file can't be used and can't be moved: keep it untouched and run on
  // a store in memory for this session.
  closeDb();
  if (mLog) mLog("PreferenceStore: using a store in memory instead of " + mPath);
  openAt(":memory:");
}

PreferenceStore::~PreferenceStore() {
  save();
  closeDb();
}

void PreferenceStore::closeDb() {
  if (mDb) sqlite3_close_v2(mDb);
  mDb = nullptr;
}

// Only a damaged or foreign file counts as Damaged (and may be moved aside);
// a locked or unreadable one is Unusable and stays as it is.
PreferenceStore::Opened PreferenceStore::openAt(const std::string& path) {
  closeDb();
  int rc =
      sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    fail("open");
    closeDb();
    return damaged(rc) ? Opened::Damaged : Opened::Unusable;
  }
  sqlite3_extended_result_codes(mDb, 1);
  // A hand edit in the sqlite3 shell may hold the lock for a moment.
  sqlite3_busy_timeout(mDb, 2000);

  auto exec = [&](const char* sql) {
    rc = sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK;
  };
  // Look before changing anything: a file that turns out not to be ours
  // must be set aside exactly as it was.
  bool ok = true;
  {
    sqlite3_stmt* raw = nullptr;
    rc = sqlite3_prepare_v2(mDb, "PRAGMA quick_check", -1, &raw, nullptr);
    Stmt st(raw);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st.s);
      const unsigned char* res = rc == SQLITE_ROW ? sqlite3_column_text(st.s, 0) : nullptr;
      if (!res || std::string(reinterpret_cast<const char*>(res)) != "ok") {
        if (rc == SQLITE_ROW) rc = SQLITE_CORRUPT;
        ok = false;
      }
    } else {
      ok = false;
    }
  }
  if (ok) {
    std::string why;
    if (!ourSchema(mDb, why)) {
      if (mLog) mLog("PreferenceStore: " + path + " is not a preference store: " + why);
      rc = SQLITE_NOTADB;
      ok = false;
    }
  }
  // The write-ahead log plus a full sync on every commit: a crash or power
  // loss mid-write leaves the last committed value.
  if (ok) ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=FULL") && exec(kSchema);
  if (ok) return Opened::Ok;
  if (mLog) mLog("PreferenceStore: cannot use " + path + ": " + sqlite3_errstr(rc));
  closeDb();
  return damaged(rc) ? Opened::Damaged : Opened::Unusable;
}

bool PreferenceStore::moveAside() {
  std::error_code ec;
  std::string target;
  // The first free number, however many copies are kept already: a kept
  // copy is never overwritten.
  for (long long n = 1;; ++n) {
    target = mPath + ".corrupt-" + std::to_string(n);
    if (!fs::exists(target, ec) && !ec && !fs::exists(target + "-wal", ec) && !ec) break;
    if (ec) {
      if (mLog) mLog("PreferenceStore: cannot look for a free name beside " + mPath + ": " + ec.message());
      return false;
    }
  }
  fs::rename(mPath, target, ec);
  if (ec) {
    if (mLog) mLog("PreferenceStore: cannot move " + mPath + " aside: " + ec.message());
    return false;
  }
  // The log belongs to the damaged file; keep it with it.
  std::error_code ignore;
  if (fs::exists(mPath + "-wal", ignore)) fs::rename(mPath + "-wal", target + "-wal", ignore);
  fs::remove(mPath + "-shm", ignore);
  mSetAside = target;
  if (mLog) mLog("PreferenceStore: damaged store kept as " + target + ", starting a fresh one");
  return true;
}

void PreferenceStore::fail(const char* what) const {
  if (!mLog) return;
  mLog(std::string("PreferenceStore: ") + what + " failed: " + (mDb ? sqlite3_errmsg(mDb) : "no database"));
}

sqlite3_stmt* PreferenceStore::prepare(const char* sql) const {
  if (!mDb) return nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(mDb, sql, -1, &st, nullptr) != SQLITE_OK) {
    fail("prepare");
    sqlite3_finalize(st);
    return nullptr;
  }
  return st;
}

namespace {
// Steps a lookup of one key; the row, if any, is left on the statement.
bool lookup(sqlite3_stmt* st, const std::string& key) {
  sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  return sqlite3_step(st) == SQLITE_ROW;
}
}  // namespace

int64_t PreferenceStore::getInt(const std::string& key, int64_t def) const {
  Stmt st(prepare("SELECT value FROM prefs WHERE key = ?1"));
  if (!st || !lookup(st.s, key) || sqlite3_column_type(st.s, 0) != SQLITE_INTEGER) return def;
  return sqlite3_column_int64(st.s, 0);
}

double PreferenceStore::getFloat(const std::string& key, double def) const {
  Stmt st(prepare("SELECT value FROM prefs WHERE key = ?1"));
  if (!st || !lookup(st.s, key)) return def;
  int t = sqlite3_column_type(st.s, 0);
  if (t != SQLITE_FLOAT && t != SQLITE_INTEGER) return def;
  return sqlite3_column_double(st.s, 0);
}

std::string PreferenceStore::getString(const std::string& key, const std::string& def) const {
  Stmt st(prepare("SELECT value FROM prefs WHERE key = ?1"));
  if (!st || !lookup(st.s, key) || sqlite3_column_type(st.s, 0) != SQLITE_TEXT) return def;
  // Whatever a hand edit or an older build left there, text read is valid UTF-8.
  return engine::repairUtf8(columnText(st.s, 0));
}

void PreferenceStore::write(const std::string& key, const std::function<void(sqlite3_stmt*)>& bindValue) {
  Stmt st(
      prepare("INSERT INTO prefs(key, value) VALUES(?1, ?2) "
              "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  if (!st) return;
  sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  bindValue(st.s);
  if (sqlite3_step(st.s) != SQLITE_DONE) fail(("write " + key).c_str());
}

void PreferenceStore::setInt(const std::string& key, int64_t v) {
  write(key, [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, v); });
}
void PreferenceStore::setFloat(const std::string& key, double v) {
  write(key, [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, v); });
}
void PreferenceStore::setString(const std::string& key, const std::string& v) {
  write(key, [&](sqlite3_stmt* s) { sqlite3_bind_text(s, 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT); });
}

bool PreferenceStore::hasKey(const std::string& key) const {
  Stmt st(prepare("SELECT 1 FROM prefs WHERE key = ?1"));
  return st && lookup(st.s, key);
}

void PreferenceStore::deleteKey(const std::string& key) {
  Stmt st(prepare("DELETE FROM prefs WHERE key = ?1"));
  if (!st) return;
  sqlite3_bind_text(st.s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(st.s) != SQLITE_DONE) fail("delete");
}

void PreferenceStore::deleteAll() {
  if (mDb && sqlite3_exec(mDb, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK) fail("delete all");
}

void PreferenceStore::save() {
  if (!mDb || !sqlite3_get_autocommit(mDb)) return;
  // Best effort: a reader in the shell can keep the checkpoint from finishing.
  sqlite3_wal_checkpoint_v2(mDb, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

void PreferenceStore::inTransaction(const std::function<void()>& fn) {
  const bool began = mDb && sqlite3_exec(mDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (mDb && !began) fail("begin");
  fn();
  if (began && sqlite3_exec(mDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    fail("commit");
    sqlite3_exec(mDb, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

}  // namespace zepo
