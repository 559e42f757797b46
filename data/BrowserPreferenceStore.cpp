// The preference store in the browser: the page's localStorage, one item a
// key, under the store's path as a prefix. Values keep their type as a
// one-letter tag ("i:12", "f:0.5", "s:text"). ":memory:" keeps to memory.
#include <emscripten.h>

#include <charconv>
#include <cstdlib>
#include <map>
#include <optional>

#include "data/PreferenceStore.h"

// clang-format off
EM_JS(int, zepo_storage_get, (const char* key, char* out, int cap), {
  let v;
  try { v = window.localStorage.getItem(UTF8ToString(key)); } catch (e) { return -2; }
  if (v === null) return -1;
  const need = lengthBytesUTF8(v);
  if (need + 1 > cap) return need + 1;
  stringToUTF8(v, out, cap);
  return 0;
});
// Returns 0 when the browser throws, as setItem does once the quota is full; writeRaw turns that
// into a log line.
EM_JS(int, zepo_storage_set, (const char* key, const char* value), {
  try { window.localStorage.setItem(UTF8ToString(key), UTF8ToString(value)); return 1; } catch (e) { return 0; }
});
// Removing a key that isn't there is no error in localStorage, so that returns 1 too.
EM_JS(int, zepo_storage_remove, (const char* key), {
  try { window.localStorage.removeItem(UTF8ToString(key)); return 1; } catch (e) { return 0; }
});
EM_JS(int, zepo_storage_remove_prefix, (const char* prefix), {
  const p = UTF8ToString(prefix);
  try {
    const s = window.localStorage;
    const gone = [];
    // Matches are gathered first, since removing items while walking by index would shift the
    // later ones and skip some.
    for (let i = 0; i < s.length; i++) { const k = s.key(i); if (k !== null && k.startsWith(p)) gone.push(k); }
    for (const k of gone) s.removeItem(k);
    return 1;
  } catch (e) { return 0; }
});
// clang-format on

namespace zepo {

namespace {

// A store's items: in memory for ":memory:", and for writes held back by a
// transaction (nullopt: deleted).
struct Pending {
  // The latest write of a key; nullopt hides a stored value until the commit deletes it.
  std::map<std::string, std::optional<std::string>> items;
  // Set by deleteAll: stored keys that are missing from items count as gone.
  bool cleared = false;
};
std::map<const PreferenceStore*, std::map<std::string, std::string>> gMemory;
std::map<const PreferenceStore*, Pending> gTransactions;

// Stored values stay small: a name, a date, a number.
constexpr int kMaxValueBytes = 64 * 1024;

}  // namespace

PreferenceStore::PreferenceStore(std::string path, LogFn log) : mPath(std::move(path)), mLog(std::move(log)) {}

// Both maps are keyed by the store's address, so an entry left behind would pass to a later store
// created at the same address.
PreferenceStore::~PreferenceStore() {
  gMemory.erase(this);
  gTransactions.erase(this);
}

void PreferenceStore::fail(const char* what) const {
  if (mLog) mLog(std::string("PreferenceStore: ") + what + " failed (browser storage)");
}

namespace {

// The bar ends the path, so clearing store "a" (prefix "zepo:a|") leaves the items of store "ab"
// alone.
std::string itemKey(const std::string& path, const std::string& key) { return "zepo:" + path + "|" + key; }

}  // namespace

// Reads the raw tagged value of `key`.
static std::optional<std::string> readRaw(const PreferenceStore& s, const std::string& key) {
  // A transaction sees its own writes first. After deleteAll and setInt("a", 1), key a reads "i:1"
  // and other keys read as absent, though the stored items haven't changed yet.
  if (auto t = gTransactions.find(&s); t != gTransactions.end()) {
    if (auto it = t->second.items.find(key); it != t->second.items.end()) return it->second;
    if (t->second.cleared) return std::nullopt;
  }
  if (s.path() == ":memory:") {
    auto& m = gMemory[&s];
    if (auto it = m.find(key); it != m.end()) return it->second;
    return std::nullopt;
  }
  const std::string k = itemKey(s.path(), key);
  std::string buf(256, '\0');
  // A positive result is the size needed with the terminator: a 300-byte value returns 301, and
  // the second call fits. Absent keys (-1), refused storage (-2) and values past the limit end as
  // nullopt.
  int rc = zepo_storage_get(k.c_str(), buf.data(), static_cast<int>(buf.size()));
  if (rc > 0 && rc <= kMaxValueBytes) {
    buf.assign(static_cast<size_t>(rc), '\0');
    rc = zepo_storage_get(k.c_str(), buf.data(), static_cast<int>(buf.size()));
  }
  if (rc != 0) return std::nullopt;
  // Cuts the zero padding behind the text, which would otherwise count as part of the value.
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

int64_t PreferenceStore::getInt(const std::string& key, int64_t def) const {
  auto v = readRaw(*this, key);
  if (!v || v->size() < 2 || (*v)[0] != 'i' || (*v)[1] != ':') return def;
  int64_t out = 0;
  auto [p, ec] = std::from_chars(v->data() + 2, v->data() + v->size(), out);
  // The whole text must be the number: "i:12x" stops at the x and gives def, as does an overflow.
  return ec == std::errc() && p == v->data() + v->size() ? out : def;
}

// Integers are accepted too, so a key written by setInt as "i:3" reads as 3.0; getInt doesn't take
// the "f" tag in return.
double PreferenceStore::getFloat(const std::string& key, double def) const {
  auto v = readRaw(*this, key);
  if (!v || v->size() < 2 || ((*v)[0] != 'f' && (*v)[0] != 'i') || (*v)[1] != ':') return def;
  char* end = nullptr;
  const double d = std::strtod(v->c_str() + 2, &end);
  return end && *end == '\0' && end != v->c_str() + 2 ? d : def;
}

std::string PreferenceStore::getString(const std::string& key, const std::string& def) const {
  auto v = readRaw(*this, key);
  if (!v || v->size() < 2 || (*v)[0] != 's' || (*v)[1] != ':') return def;
  return v->substr(2);
}

bool PreferenceStore::hasKey(const std::string& key) const { return readRaw(*this, key).has_value(); }

namespace {

void writeRaw(PreferenceStore& s, const std::string& key, const std::optional<std::string>& v,
              const std::function<void(const char*)>& fail) {
  // Held back for the commit. A deletion is kept as nullopt, so readRaw doesn't fall through to
  // the stored value.
  if (auto t = gTransactions.find(&s); t != gTransactions.end()) {
    t->second.items[key] = v;
    return;
  }
  if (s.path() == ":memory:") {
    if (v) gMemory[&s][key] = *v;
    else gMemory[&s].erase(key);
    return;
  }
  const std::string k = itemKey(s.path(), key);
  if (!(v ? zepo_storage_set(k.c_str(), v->c_str()) : zepo_storage_remove(k.c_str()))) fail(v ? "write" : "delete");
}

}  // namespace

void PreferenceStore::setInt(const std::string& key, int64_t v) {
  writeRaw(*this, key, "i:" + std::to_string(v), [this](const char* w) { fail(w); });
}

void PreferenceStore::setFloat(const std::string& key, double v) {
  char num[40];
  // 17 significant digits bring back the same double when read.
  std::snprintf(num, sizeof num, "f:%.17g", v);
  writeRaw(*this, key, std::string(num), [this](const char* w) { fail(w); });
}

void PreferenceStore::setString(const std::string& key, const std::string& v) {
  if (v.size() > kMaxValueBytes) {
    fail("write of an oversized value");
    return;
  }
  // localStorage keeps text: a NUL would end it early.
  if (v.find('\0') != std::string::npos) {
    fail("write of text with a NUL");
    return;
  }
  writeRaw(*this, key, "s:" + v, [this](const char* w) { fail(w); });
}

void PreferenceStore::deleteKey(const std::string& key) {
  writeRaw(*this, key, std::nullopt, [this](const char* w) { fail(w); });
}

void PreferenceStore::deleteAll() {
  // Writes made earlier in the transaction are dropped; later ones survive, because the commit
  // clears first and writes afterwards.
  if (auto t = gTransactions.find(this); t != gTransactions.end()) {
    t->second.items.clear();
    t->second.cleared = true;
    return;
  }
  if (mPath == ":memory:") {
    gMemory[this].clear();
    return;
  }
  if (!zepo_storage_remove_prefix(itemKey(mPath, "").c_str())) fail("delete all");
}

// Nothing is left to flush: outside a transaction the setters have already called localStorage.
void PreferenceStore::save() {}

// Buffers the writes of fn in gTransactions and applies them when it returns. If fn throws, the
// buffer is dropped, the stored items stay as they were and the exception goes on to the caller.
void PreferenceStore::inTransaction(const std::function<void()>& fn) {
  if (gTransactions.count(this)) {  // nested: part of the outer one
    fn();
    return;
  }
  gTransactions[this] = {};
  try {
    fn();
  } catch (...) {
    gTransactions.erase(this);
    fail("transaction");
    throw;
  }
  Pending p = std::move(gTransactions[this]);
  // The entry must go before the replay, or deleteAll and writeRaw would find it and buffer the
  // changes again.
  gTransactions.erase(this);
  if (p.cleared) deleteAll();
  for (auto& [k, v] : p.items) writeRaw(*this, k, v, [this](const char* w) { fail(w); });
}

}  // namespace zepo
