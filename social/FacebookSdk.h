#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Device.h"

namespace zepo {

// What a login or a Graph request answers.
struct FBResult {
  std::string Error;  // empty: no error
  bool Cancelled = false;
  std::string RawResult;
  nlohmann::json ResultDictionary = nlohmann::json::object();
};
using FBResultPtr = std::shared_ptr<const FBResult>;
using FBCallback = std::function<void(FBResultPtr)>;

// The Facebook login SDK, reduced to what the game relies on. Callbacks run
// on the main loop. A null result means no answer at all.
class FacebookSdk {
 public:
  virtual ~FacebookSdk() = default;
  virtual bool isInitialized() const = 0;
  // `onHideUnity(isGameShown)` is called when the SDK's own screens cover
  // the game (false) and when they are gone again (true).
  virtual void init(std::function<void()> onInitComplete, std::function<void(bool)> onHideUnity) = 0;
  virtual bool isLoggedIn() const = 0;
  virtual void logInWithReadPermissions(const std::vector<std::string>& permissions, FBCallback cb) = 0;
  virtual void logOut() = 0;
  // The current access token's user id ("" when logged out).
  virtual std::string userId() const = 0;
  // GET of a Graph query path ("?fields=..." or "me/...").
  virtual void graphGet(const std::string& query, FBCallback cb) = 0;
};

// The device's SDK: the Graph one built from the settings, unless a test or
// the app put another here before first use.
struct FacebookSdkSlot {
  std::shared_ptr<FacebookSdk> sdk;
};
FacebookSdk& facebookSdk(engine::Device& d);

}  // namespace zepo
