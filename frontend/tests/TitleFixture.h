#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "data/tests/TempDir.h"
#include "engine/Audio.h"
#include "engine/Device.h"
#include "engine/HeadlessDriver.h"
#include "engine/ui/TextInput.h"
#include "social/FacebookSdk.h"

namespace zepo::test {

// A Facebook SDK that answers at once: initialised, logged in or not as the
// test says, and the first-name query answered with `firstName`.
class FakeFacebookSdk : public FacebookSdk {
 public:
  bool loggedIn = false;
  std::string id = "4242";
  std::string firstName = "Fiona";
  // When set, the first-name query's whole answer instead.
  std::optional<nlohmann::json> answer;
  std::vector<std::string> queries;
  int logIns = 0, logOuts = 0;

  bool isInitialized() const override { return true; }
  void init(std::function<void()> done, std::function<void(bool)>) override { done(); }
  bool isLoggedIn() const override { return loggedIn; }
  void logInWithReadPermissions(const std::vector<std::string>&, FBCallback cb) override {
    ++logIns;
    loggedIn = true;
    auto r = std::make_shared<FBResult>();
    r->RawResult = "{}";
    cb(r);
  }
  void logOut() override {
    ++logOuts;
    loggedIn = false;
  }
  std::string userId() const override { return loggedIn ? id : ""; }
  void graphGet(const std::string& query, FBCallback cb) override {
    queries.push_back(query);
    auto r = std::make_shared<FBResult>();
    r->RawResult = "{}";
    r->ResultDictionary = answer ? *answer : nlohmann::json{{"first_name", firstName}};
    cb(r);
  }
};

// A device with its own preference store, a fake Facebook SDK, a switch
// for network reachability, and the title and table screens registered.
// Objects are reached by their path below the current screen's root, as
// the script driver does.
class TitleFixture : public ::testing::Test {
 public:
  TitleFixture();

  // The profile was set up on an earlier start: the title opens on its panel.
  void returningPlayer(bool firstPlay = false);
  // Loads the title screen and runs its first frame.
  void openTitle();

  engine::GameObject* root() const;
  engine::GameObject* find(const std::string& path) const;
  // The object at `path`; fails the test when it is missing.
  engine::GameObject& at(const std::string& path) const;
  bool active(const std::string& path) const;
  // A tap on an active object, as a person would, then one frame.
  void tap(const std::string& path);
  void back();
  void type(const std::string& text);
  void wait(double seconds) { drv.advance(seconds); }
  std::string text(const std::string& path) const;
  std::string sprite(const std::string& path) const;
  float scaleOf(const std::string& path) const;

  // Title, Play, and the mode panel open (the avatar dialog answered when
  // it comes).
  void openModes();

  Constants& c() { return Constants::of(dev); }
  PreferenceManager& p() { return prefs(dev); }
  engine::RecordingAudio& audio() { return *engine::audio(dev).recording(); }
  // Tap effects (slot 0) played so far.
  size_t tapSounds();

  TempDir dir;
  mutable engine::Device dev;
  engine::HeadlessDriver drv{dev};
  std::shared_ptr<FakeFacebookSdk> sdk = std::make_shared<FakeFacebookSdk>();
  bool online = true;
};

inline const std::string kTitle = "TitleScene/TitleLayout/";
inline const std::string kEditor = "TitleScene/ProfileLayout/";

}  // namespace zepo::test
