/*
 * Checks the typed properties that prefs() puts over the store: the first-launch values, the
 * defaults of absent keys, the stored encodings and the choice of directory. A device's first
 * prefs() call opens its store and, if the marker entry "65" is absent, wipes it and writes the
 * first-launch values. Tests therefore arrange data-dir and the files before that call, then
 * compare what the properties return with the raw entries seen through store(). restart() plays a
 * new run on the same files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "data/PackedDate.h"
#include "data/PreferenceManager.h"
#include "data/tests/TempDir.h"
#include "engine/Device.h"

namespace zepo {
namespace {

using test::TempDir;

// The order of members matters: makeDevice() needs dir already built, and on teardown the device
// goes before its directory is removed.
struct PrefsFixture : ::testing::Test {
  TempDir dir;
  std::unique_ptr<engine::Device> device = makeDevice();

  std::unique_ptr<engine::Device> makeDevice() {
    auto d = std::make_unique<engine::Device>();
    d->settings().set("data-dir", dir.path());
    return d;
  }
  // A new app run on the same device files.
  PreferenceManager& restart() {
    // The old device is dropped before the new one opens the same file. Tests go on with the
    // reference returned here, since earlier ones came from the old device.
    device.reset();
    device = makeDevice();
    return prefs(*device);
  }
  PreferenceStore& store() { return prefs(*device).store(); }
};

TEST_F(PrefsFixture, FirstLaunchWritesItsValuesAndTheMarker) {
  auto& p = prefs(*device);
  EXPECT_EQ(p.store().path(), dir.file(kPreferenceFile));
  EXPECT_EQ(store().getInt("65", 0), 65);
  EXPECT_EQ(p.coins_guest(), 10000);  // not the absent-key 1000
  EXPECT_EQ(p.coins_fb(), 10000);
  EXPECT_EQ(p.playerName(), "GUEST");  // not the absent-key "Guest"
  EXPECT_EQ(p.playerAvatar(), "0m");
  EXPECT_TRUE(p.isBgSoundEnabled());
  EXPECT_FLOAT_EQ(p.audioVolume(), 0.75f);
  EXPECT_FLOAT_EQ(p.sfxVolume(), 1.0f);
  EXPECT_EQ(p.gameType(), 1);
  EXPECT_TRUE(p.showTutorial());
  EXPECT_TRUE(p.adsEnabled());
  // Stored in the documented encodings.
  EXPECT_EQ(store().getString("coins_guest", ""), "10000");
  // The property isBgSoundEnabled is stored under the key isSoundEnabled; the next check makes
  // sure that its own name is not used as a key.
  EXPECT_EQ(store().getInt("isSoundEnabled", -1), 1);
  EXPECT_FALSE(store().hasKey("isBgSoundEnabled"));
  EXPECT_EQ(store().getInt("adsEnabled", -1), 1);
}

TEST_F(PrefsFixture, KeysNotSetAtFirstLaunchReadTheirDefaults) {
  auto& p = prefs(*device);
  EXPECT_EQ(p.profileID(), 1);
  EXPECT_FALSE(p.isProfileSet());
  EXPECT_FALSE(p.isProfilePicChanged());
  EXPECT_FALSE(p.isProfileNameChanged());
  EXPECT_TRUE(p.isFirstLaunch());
  EXPECT_TRUE(p.isSFXEnabled());
  EXPECT_EQ(p.levelTheme(), 1);
  EXPECT_TRUE(p.firstLaunch());
  EXPECT_EQ(p.tickets(), 0);
  EXPECT_EQ(p.playerLevel(), 0);
  EXPECT_EQ(p.isAcceptedPolicy(), 0);
  EXPECT_EQ(p.playerXPLevel(), 0);
  EXPECT_EQ(p.playerXP(), 0);
  EXPECT_TRUE(p.playAsGuest());
  EXPECT_EQ(p.playerTicketSession(), "");
  // The default is yesterday's local midnight, packed and written as text, so calls on the same
  // local day agree.
  EXPECT_EQ(p.playerLastSession(), lastSessionDefault(std::time(nullptr)));
  // Absent-key defaults of the keys the first launch writes.
  store().deleteKey("coins_fb");
  store().deleteKey("coins_guest");
  store().deleteKey("playerName");
  store().deleteKey("showTutorial");
  store().deleteKey("adsEnabled");
  store().deleteKey("sfxVolume");
  store().deleteKey("audioVolume");
  // Properties read the store anew on each call, so the deletions show through the same manager.
  // The marker is still there, so nothing writes the first-launch values again.
  EXPECT_EQ(p.coins_fb(), 11000);
  EXPECT_EQ(p.coins_guest(), 1000);
  EXPECT_EQ(p.playerName(), "Guest");
  EXPECT_FALSE(p.showTutorial());
  EXPECT_FALSE(p.adsEnabled());
  EXPECT_FLOAT_EQ(p.sfxVolume(), 0.0f);
  EXPECT_FLOAT_EQ(p.audioVolume(), 0.0f);
}

TEST_F(PrefsFixture, AssignmentsAreStoredAtOnceAndOutliveTheApp) {
  auto& p = prefs(*device);
  p.profileID(7);
  p.isProfileSet(true);
  p.isBgSoundEnabled(false);
  p.isSFXEnabled(false);
  p.playerName("Ana");
  p.coins_fb(123456789012345);
  p.sfxVolume(0.25f);
  p.playerLastSession("42");
  // Another connection sees each value without any explicit save.
  PreferenceStore peek(dir.file(kPreferenceFile), nullptr);
  EXPECT_EQ(peek.getInt("isSoundEnabled", -1), 0);
  // Coins are kept as decimal text, so the raw entry is read with getString; getInt would give its
  // default.
  EXPECT_EQ(peek.getString("coins_fb", ""), "123456789012345");

  auto& q = restart();
  EXPECT_EQ(q.profileID(), 7);
  EXPECT_TRUE(q.isProfileSet());
  EXPECT_FALSE(q.isBgSoundEnabled());
  EXPECT_FALSE(q.isSFXEnabled());
  EXPECT_EQ(q.playerName(), "Ana");
  EXPECT_EQ(q.coins_fb(), 123456789012345);
  EXPECT_FLOAT_EQ(q.sfxVolume(), 0.25f);
  EXPECT_EQ(q.playerLastSession(), "42");
  EXPECT_EQ(q.coins_guest(), 10000);  // the marker is there: no second set-up
}

TEST_F(PrefsFixture, NegativeSixtyFourBitValuesStoreZero) {
  auto& p = prefs(*device);
  // The limit applies on writing: -5 is stored as "0". A negative already in the store is still
  // read as it stands, as the -3 case of coins_fb in the next test shows.
  p.tickets(-5);
  EXPECT_EQ(store().getString("tickets", ""), "0");
  EXPECT_EQ(p.tickets(), 0);
  p.playerXP(INT64_MIN);
  EXPECT_EQ(store().getString("playerXP", ""), "0");
  p.coins_guest(INT64_MAX);
  EXPECT_EQ(p.coins_guest(), INT64_MAX);
}

TEST_F(PrefsFixture, SixtyFourBitTextThatIsNotANumberReadsTheDefault) {
  auto& p = prefs(*device);
  // The whole text has to be a decimal number, though spaces around it and a leading plus are
  // accepted: " 42 " reads 42, while "12x" is refused and not cut to 12. A number too large for 64
  // bits gives the default instead of the nearest limit. The default 11000 also differs from the
  // first-launch 10000, so the two cannot be confused.
  struct Case {
    const char* text;
    int64_t expect;  // coins_fb, whose default is 11000
  } cases[] = {
      {"", 11000},    {"abc", 11000},  {"12x", 11000},
      {"1.5", 11000}, {"0x10", 11000}, {"99999999999999999999", 11000},  // beyond 64 bits
      {"-", 11000},   {"+", 11000},    {"-3", -3},                       // a hand-edited negative is still a number
      {" 42 ", 42},   {"+7", 7},       {"9223372036854775807", INT64_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    store().setString("coins_fb", c.text);
    EXPECT_EQ(p.coins_fb(), c.expect);
  }
  store().setInt("coins_fb", 5);  // an entry of the wrong kind
  EXPECT_EQ(p.coins_fb(), 11000);
}

TEST_F(PrefsFixture, BooleansAreTrueOnlyForOne) {
  auto& p = prefs(*device);
  // The last value is 4294967297, whose low 32 bits are 1; it would read as true if the entry were
  // narrowed to 32 bits before the comparison.
  struct Case {
    int64_t stored;
    bool expect;
  } cases[] = {{1, true}, {0, false}, {2, false}, {-1, false}, {(int64_t{1} << 32) + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    store().setInt("isProfileSet", c.stored);
    EXPECT_EQ(p.isProfileSet(), c.expect);
  }
  // A text "1" is not an integer entry: the default comes back.
  store().setString("isSFXEnabled", "1");
  EXPECT_TRUE(p.isSFXEnabled());
  store().setString("isSFXEnabled", "0");
  // This case settles it: true can only be the default here, whereas the text "1" above would give
  // true even if it were parsed.
  EXPECT_TRUE(p.isSFXEnabled());
  // The stored integer of isAcceptedPolicy comes back unchanged.
  store().setInt("isAcceptedPolicy", 3);
  EXPECT_EQ(p.isAcceptedPolicy(), 3);
}

TEST_F(PrefsFixture, StoreWithoutTheMarkerIsWipedAtTheNextStart) {
  auto& p = prefs(*device);
  p.playerName("Ana");
  p.coins_guest(5);
  p.profileID(4);
  store().setString("fromAnotherVersion", "x");
  // Without the marker the next start treats the store as not set up, whatever else it holds.
  store().deleteKey("65");
  auto& q = restart();
  EXPECT_FALSE(q.store().hasKey("fromAnotherVersion"));
  // The set-up does not write profileID, so reading 1 instead of 4 shows that the old entry was
  // wiped and not merely overwritten.
  EXPECT_EQ(q.profileID(), 1);
  EXPECT_EQ(q.playerName(), "GUEST");
  EXPECT_EQ(q.coins_guest(), 10000);
  EXPECT_EQ(q.store().getInt("65", 0), 65);
}

TEST_F(PrefsFixture, SetUpRunsBeforeTheFirstRead) {
  // No explicit open: the first access through prefs() sets the store up.
  EXPECT_FALSE(device->context<PreferenceManager>().isOpen());
  EXPECT_EQ(prefs(*device).playerName(), "GUEST");
  // prefs() hands out the device's own manager, the same object that was not yet open above.
  EXPECT_EQ(&prefs(*device), &device->context<PreferenceManager>());
}

TEST_F(PrefsFixture, DevicesKeepSeparateStores) {
  TempDir other;
  engine::Device second;
  second.settings().set("data-dir", other.path());
  prefs(*device).playerName("one");
  prefs(second).playerName("two");
  EXPECT_EQ(prefs(*device).playerName(), "one");
  EXPECT_EQ(prefs(second).playerName(), "two");
}

TEST_F(PrefsFixture, CorruptStoreIsKeptAndAFreshOneSetUp) {
  // Nothing has called prefs() yet, so the garbage is in place before the store is first opened.
  test::writeFile(dir.file(kPreferenceFile), "garbage where the store was...........................................");
  auto& p = prefs(*device);
  EXPECT_EQ(p.playerName(), "GUEST");
  EXPECT_TRUE(device->log().contains("damaged store kept as"));
  EXPECT_EQ(test::readFile(p.store().setAside()).substr(0, 7), "garbage");
}

TEST_F(PrefsFixture, DataDirectoryIsMadeAndUnusableOneFallsBackToMemory) {
  device->settings().set("data-dir", dir.file("a/b/c"));
  EXPECT_EQ(prefs(*device).store().path(), dir.file("a/b/c/preferences.db"));

  // A plain file stands where a parent directory is needed, so the data directory cannot be made.
  test::writeFile(dir.file("plainfile"), "x");
  engine::Device d;
  d.settings().set("data-dir", dir.file("plainfile/sub"));
  auto& p = prefs(d);
  EXPECT_TRUE(d.log().contains("preferences last for this run only"));
  EXPECT_EQ(p.playerName(), "GUEST");
  p.playerName("kept for the run");
  EXPECT_EQ(p.playerName(), "kept for the run");
}

// Puts one environment variable back at the end of the scope. The optional tells a variable that
// was unset from one that was empty.
struct EnvGuard {
  std::string name;
  std::optional<std::string> old;
  explicit EnvGuard(std::string n) : name(std::move(n)) {
    if (const char* v = std::getenv(name.c_str())) old = v;
  }
  ~EnvGuard() {
    if (old)
      setenv(name.c_str(), old->c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(PreferenceDir, SettingThenXdgThenHome) {
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  engine::Device d;
  setenv("HOME", "/home/someone", 1);
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(preferenceDir(d), "/home/someone/.local/share/zepo");
  // A relative XDG_DATA_HOME is passed over, so the result is still the one under HOME.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(preferenceDir(d), "/home/someone/.local/share/zepo");
  setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(preferenceDir(d), "/xdg/zepo");
  // The setting wins over both variables and is used as given, with no "zepo" added.
  d.settings().set("data-dir", "/chosen");
  EXPECT_EQ(preferenceDir(d), "/chosen");
}

}  // namespace
}  // namespace zepo
