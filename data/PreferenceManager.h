#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "data/PreferenceStore.h"

namespace engine {
class Device;
}

namespace zepo {

// The player's stored choices and progression. One per device, reached with
// zepo::prefs(device). Every getter reads its key from the store and every
// setter writes it and commits at once; nothing is cached.
//
// Getter and setter share the property's name: prefs.coins_guest() reads,
// prefs.coins_guest(500) writes.
class PreferenceManager {
 public:
  PreferenceManager() = default;
  PreferenceManager(const PreferenceManager&) = delete;
  PreferenceManager& operator=(const PreferenceManager&) = delete;

  // Opens the store in the data directory (setting "data-dir", else
  // $XDG_DATA_HOME/zepo, else ~/.local/share/zepo) and runs the first-launch
  // set-up. Does nothing when already open.
  void open(engine::Device& device);
  bool isOpen() const { return mStore != nullptr; }

  // Wipes a store that lacks the marker key and writes the first-launch
  // values. Runs on every open; acts only when the marker is missing.
  void SetupGamePreferenceOnFirstLaunch();

  PreferenceStore& store() { return *mStore; }

  // --- profile
  int profileID() const;
  void profileID(int v);
  bool isProfileSet() const;
  void isProfileSet(bool v);
  bool isProfilePicChanged() const;
  void isProfilePicChanged(bool v);
  bool isProfileNameChanged() const;
  void isProfileNameChanged(bool v);
  bool isFirstLaunch() const;
  void isFirstLaunch(bool v);
  std::string playerName() const;
  void playerName(const std::string& v);
  std::string playerAvatar() const;
  void playerAvatar(const std::string& v);
  // The seats last chosen for an online game or a private room (2 to 4).
  int numOfPlayers() const;
  void numOfPlayers(int v);
  // The house rules last chosen for a local game or a private room, as
  // their bits (0: the plain rules).
  int houseRules() const;
  void houseRules(int v);

  // --- sound switches (music is stored under "isSoundEnabled")
  bool isBgSoundEnabled() const;
  void isBgSoundEnabled(bool v);
  bool isSFXEnabled() const;
  void isSFXEnabled(bool v);
  float sfxVolume() const;
  void sfxVolume(float v);
  float audioVolume() const;
  void audioVolume(float v);

  // --- game settings
  int gameType() const;
  void gameType(int v);
  int levelTheme() const;
  void levelTheme(int v);
  bool showTutorial() const;
  void showTutorial(bool v);
  bool firstLaunch() const;
  void firstLaunch(bool v);
  bool adsEnabled() const;
  void adsEnabled(bool v);
  int isAcceptedPolicy() const;
  void isAcceptedPolicy(int v);
  bool playAsGuest() const;
  void playAsGuest(bool v);

  // --- progression (64-bit values are decimal text; negatives store "0")
  int64_t coins_guest() const;
  void coins_guest(int64_t v);
  int64_t coins_fb() const;
  void coins_fb(int64_t v);
  int64_t tickets() const;
  void tickets(int64_t v);
  int64_t playerXP() const;
  void playerXP(int64_t v);
  int playerLevel() const;
  void playerLevel(int v);
  int playerXPLevel() const;
  void playerXPLevel(int v);

  // --- sessions: packed date text (see data/PackedDate.h)
  std::string playerLastSession() const;
  void playerLastSession(const std::string& v);
  std::string playerTicketSession() const;
  void playerTicketSession(const std::string& v);

 private:
  bool getBool(const char* key, bool def) const;
  void setBool(const char* key, bool v);
  int64_t getLong(const char* key, int64_t def) const;
  void setLong(const char* key, int64_t v);

  std::unique_ptr<PreferenceStore> mStore;
};

// The device's preferences, opened (and set up on first launch) on first
// access. The app calls it right after making the device.
PreferenceManager& prefs(engine::Device& device);
inline void openPreferences(engine::Device& device) { prefs(device); }

// Where the store lives for this device.
std::string preferenceDir(engine::Device& device);
inline constexpr const char* kPreferenceFile = "preferences.db";

}  // namespace zepo
