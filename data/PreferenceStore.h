#pragma once
#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zepo {

// A key-value store with integer, float and text entries in one SQLite file
// (schema in docs/preferences.md). Each write is its own committed
// transaction. Faults never throw: they write a debug line through `log` and
// reads fall back to the given default.
class PreferenceStore {
 public:
  using LogFn = std::function<void(const std::string&)>;

  // Opens or creates the store at `path` (":memory:" for none on disk). A file
  // that is not a readable store is renamed beside it (".corrupt-<n>") and a
  // fresh store takes its place.
  PreferenceStore(std::string path, LogFn log);
  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  const std::string& path() const { return mPath; }
  // The file a damaged store was moved to on opening, or empty.
  const std::string& setAside() const { return mSetAside; }

  int64_t getInt(const std::string& key, int64_t def) const;
  // Integer entries read as floats too (handy when editing by hand).
  double getFloat(const std::string& key, double def) const;
  std::string getString(const std::string& key, const std::string& def) const;

  void setInt(const std::string& key, int64_t v);
  void setFloat(const std::string& key, double v);
  void setString(const std::string& key, const std::string& v);

  bool hasKey(const std::string& key) const;
  void deleteKey(const std::string& key);
  void deleteAll();
  // Writes are committed as they happen; this only folds the write-ahead log
  // into the main file.
  void save();
  // Runs `fn` as one transaction: its writes land together or not at all.
  void inTransaction(const std::function<void()>& fn);

 private:
  enum class Opened { Ok, Damaged, Unusable };
  Opened openAt(const std::string& path);
  void closeDb();
  bool moveAside();
  void write(const std::string& key, const std::function<void(sqlite3_stmt*)>& bindValue);
  void fail(const char* what) const;
  sqlite3_stmt* prepare(const char* sql) const;

  std::string mPath;
  std::string mSetAside;
  LogFn mLog;
  sqlite3* mDb = nullptr;
};

}  // namespace zepo
