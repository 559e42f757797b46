/*
 * Gives typed access to the player's settings, kept in one PreferenceStore per device. prefs
 * fetches the manager from the device's context and opens it, which picks the storage place and
 * seeds the starting values if the marker key is missing. The macros then generate the getter and
 * setter pairs over the store. Until open has run, getters return their defaults and setters do
 * nothing, so callers should come through prefs.
 */
#include "data/PreferenceManager.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "data/PackedDate.h"
#include "engine/Device.h"

namespace zepo {

namespace {
// Only the presence of this key is tested, not its value. Changing the key would make the next
// launch wipe and reseed existing preferences.
constexpr const char* kMarkerKey = "65";
constexpr int kMarkerValue = 65;

// Decimal signed 64-bit text. Surrounding blanks and a leading '+' are
// accepted; anything else (letters, overflow, a fraction) is not a number.
bool parseLong(const std::string& text, int64_t& out) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  // from_chars takes no leading '+', so it is stepped over here.
  if (b < e && text[b] == '+') ++b;
  if (b == e) return false;
  auto [p, ec] = std::from_chars(text.data() + b, text.data() + e, out);
  // "12.5" stops at the dot and fails the end check, but leaves 12 in out, so callers must look at
  // the result before using out.
  return ec == std::errc() && p == text.data() + e;
}
}  // namespace

// Tries the "data-dir" setting, then an absolute XDG_DATA_HOME, then HOME. An empty result tells
// open to keep the preferences in memory.
std::string preferenceDir(engine::Device& device) {
  std::string dir = device.settings().get("data-dir");
  if (!dir.empty()) return dir;
  // Relative XDG paths are invalid by the base-directory rules.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::string(xdg) + "/zepo";
  if (const char* home = std::getenv("HOME"); home && home[0]) return std::string(home) + "/.local/share/zepo";
  return "";
}

void PreferenceManager::open(engine::Device& device) {
  if (mStore) return;
  // The store keeps this function, which holds the device by reference, so the device must outlive
  // the store.
  auto log = [&device](const std::string& line) { device.log().debug(line); };
  std::string dir = preferenceDir(device);
  std::string path = ":memory:";
  if (dir.empty()) {
    log("PreferenceManager: no data directory, preferences last for this run only");
  } else {
    std::error_code ec;
    // A directory that already exists leaves ec clear, so only a real failure falls back to
    // memory. Passing ec also keeps the call from throwing on such a failure.
    std::filesystem::create_directories(dir, ec);
    if (ec)
      log("PreferenceManager: cannot make " + dir + ": " + ec.message() + ", preferences last for this run only");
    else
      path = (std::filesystem::path(dir) / kPreferenceFile).string();
  }
  mStore = std::make_unique<PreferenceStore>(path, log);
  SetupGamePreferenceOnFirstLaunch();
}

void PreferenceManager::SetupGamePreferenceOnFirstLaunch() {
  if (!mStore || mStore->hasKey(kMarkerKey)) return;
  // One transaction, so a crash part-way can't leave the marker without the
  // values it stands for.
  mStore->inTransaction([this] {
    // Must come before the marker and the values: a deleteAll inside a transaction also discards
    // what was written earlier in it.
    mStore->deleteAll();
    mStore->save();
    mStore->setInt(kMarkerKey, kMarkerValue);
    // Several seeds differ from the getters' own defaults: coins_guest starts at 10000 here but
    // reads 1000 when its key is absent, and adsEnabled is seeded true but defaults to false. A
    // changed starting value belongs here, and affects first launches only.
    coins_guest(10000);
    coins_fb(10000);
    isBgSoundEnabled(true);
    audioVolume(0.75f);
    sfxVolume(1.0f);
    gameType(1);
    playerAvatar("0m");
    playerName("GUEST");
    showTutorial(true);
    adsEnabled(true);
  });
  mStore->save();
}

// Calling this often is cheap, as open returns at once when the store exists.
PreferenceManager& prefs(engine::Device& device) {
  auto& p = device.context<PreferenceManager>();
  p.open(device);
  return p;
}

// --- encodings

bool PreferenceManager::getBool(const char* key, bool def) const {
  if (!mStore) return def;
  // Only a stored 1 is true; a 0 or a 2 reads as false, and def counts just when the store has no
  // usable integer.
  return mStore->getInt(key, def ? 1 : 0) == 1;
}

void PreferenceManager::setBool(const char* key, bool v) {
  if (!mStore) return;
  mStore->setInt(key, v ? 1 : 0);
  mStore->save();
}

// Longs are kept as decimal text. An absent key, empty text or text that parseLong rejects gives
// def.
int64_t PreferenceManager::getLong(const char* key, int64_t def) const {
  if (!mStore) return def;
  std::string text = mStore->getString(key, "");
  int64_t v = 0;
  return !text.empty() && parseLong(text, v) ? v : def;
}

void PreferenceManager::setLong(const char* key, int64_t v) {
  if (!mStore) return;
  // Negative amounts are stored as zero: setting coins_guest to -50 writes "0".
  mStore->setString(key, std::to_string(std::max<int64_t>(v, 0)));
  mStore->save();
}

// Getter and setter are overloads of one name. The setter saves after its write, so no separate
// save call is needed.
#define ZEPO_INT_PREF(name, key, def)                                                                       \
  int PreferenceManager::name() const { return mStore ? static_cast<int>(mStore->getInt(key, def)) : def; } \
  void PreferenceManager::name(int v) {                                                                     \
    if (!mStore) return;                                                                                    \
    mStore->setInt(key, v);                                                                                 \
    mStore->save();                                                                                         \
  }
#define ZEPO_BOOL_PREF(name, key, def)                               \
  bool PreferenceManager::name() const { return getBool(key, def); } \
  void PreferenceManager::name(bool v) { setBool(key, v); }
#define ZEPO_LONG_PREF(name, key, def)                                  \
  int64_t PreferenceManager::name() const { return getLong(key, def); } \
  void PreferenceManager::name(int64_t v) { setLong(key, v); }
// The store works in doubles; a float widens exactly on the way in and narrows back to the same
// float.
#define ZEPO_FLOAT_PREF(name, key, def)                                                                           \
  float PreferenceManager::name() const { return mStore ? static_cast<float>(mStore->getFloat(key, def)) : def; } \
  void PreferenceManager::name(float v) {                                                                         \
    if (!mStore) return;                                                                                          \
    mStore->setFloat(key, v);                                                                                     \
    mStore->save();                                                                                               \
  }
#define ZEPO_TEXT_PREF(name, key, def)                                                               \
  std::string PreferenceManager::name() const { return mStore ? mStore->getString(key, def) : def; } \
  void PreferenceManager::name(const std::string& v) {                                               \
    if (!mStore) return;                                                                             \
    mStore->setString(key, v);                                                                       \
    mStore->save();                                                                                  \
  }

// The strings are the stored keys, so renaming one loses the values saved under it. A method and
// its key may differ: isBgSoundEnabled is stored as "isSoundEnabled". The defaults apply while a
// key is absent.
ZEPO_INT_PREF(profileID, "profileID", 1)
ZEPO_BOOL_PREF(isProfileSet, "isProfileSet", false)
ZEPO_BOOL_PREF(isProfilePicChanged, "isProfilePicChanged", false)
ZEPO_BOOL_PREF(isProfileNameChanged, "isProfileNameChanged", false)
ZEPO_BOOL_PREF(isFirstLaunch, "isFirstLaunch", true)
ZEPO_BOOL_PREF(isBgSoundEnabled, "isSoundEnabled", true)
ZEPO_BOOL_PREF(isSFXEnabled, "isSFXEnabled", true)
ZEPO_INT_PREF(gameType, "gameType", 1)
ZEPO_INT_PREF(levelTheme, "levelTheme", 1)
ZEPO_BOOL_PREF(showTutorial, "showTutorial", false)
ZEPO_BOOL_PREF(firstLaunch, "firstLaunch", true)
ZEPO_BOOL_PREF(adsEnabled, "adsEnabled", false)
ZEPO_FLOAT_PREF(sfxVolume, "sfxVolume", 0.0f)
ZEPO_FLOAT_PREF(audioVolume, "audioVolume", 0.0f)
ZEPO_LONG_PREF(coins_guest, "coins_guest", 1000)
ZEPO_LONG_PREF(coins_fb, "coins_fb", 11000)
ZEPO_LONG_PREF(tickets, "tickets", 0)
ZEPO_TEXT_PREF(playerName, "playerName", "Guest")
ZEPO_TEXT_PREF(playerAvatar, "playerAvatar", "0m")
ZEPO_INT_PREF(numOfPlayers, "numOfPlayers", 4)
ZEPO_INT_PREF(houseRules, "houseRules", 0)
ZEPO_INT_PREF(playerLevel, "playerLevel", 0)
ZEPO_INT_PREF(isAcceptedPolicy, "isAcceptedPolicy", 0)
ZEPO_INT_PREF(playerXPLevel, "playerXPLevel", 0)
ZEPO_LONG_PREF(playerXP, "playerXP", 0)
ZEPO_BOOL_PREF(playAsGuest, "playAsGuest", true)
ZEPO_TEXT_PREF(playerTicketSession, "playerTicketSession", "")

#undef ZEPO_INT_PREF
#undef ZEPO_BOOL_PREF
#undef ZEPO_LONG_PREF
#undef ZEPO_FLOAT_PREF
#undef ZEPO_TEXT_PREF

std::string PreferenceManager::playerLastSession() const {
  // Written out by hand because the default depends on today's date. It isn't stored, so until a
  // session is saved the result moves on each day: a call on the 10th gives local midnight at the
  // start of the 9th.
  std::string def = lastSessionDefault(std::time(nullptr));
  return mStore ? mStore->getString("playerLastSession", def) : def;
}

void PreferenceManager::playerLastSession(const std::string& v) {
  if (!mStore) return;
  mStore->setString("playerLastSession", v);
  mStore->save();
}

}  // namespace zepo
