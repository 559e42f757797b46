#pragma once
#include <string>

#include "cards/Player.h"
#include "engine/Component.h"
#include "engine/Device.h"
#include "engine/Event.h"
#include "social/FacebookSdk.h"

namespace zepo {

// The Facebook events, once per app run; each starts with an empty handler.
struct FBEvents {
  engine::Event<> onFBLoginSuccess;
  engine::Event<> onFBLoginFailure;
  engine::Event<> onFBLogoutSuccess;
  engine::Event<std::string> onFBNameRecvd;
};

// Facebook login, first name and profile pictures for the rest of the game.
// A persistent service: the first instance lives for the app run, later
// ones destroy themselves. It keeps no login state of its own; the SDK is
// asked every time.
class FBManager : public engine::Component {
 public:
  // The persistent instance (null before the first one woke up).
  static FBManager* myInstance(engine::Device& d) { return d.service<FBManager>(); }
  static FBEvents& events(engine::Device& d) { return d.context<FBEvents>(); }

  void onFBBtnTap();
  void login();
  void logout();
  // Only while logged in; the answer comes as onFBNameRecvd.
  void fetchPlayerName();

  // Step sequences for the caller to run. A picture that cannot be
  // downloaded or read leaves the control as it was.
  engine::Task loadUserProfilePicEx(engine::GameObject& target, std::string url);
  engine::Task loadUserProfilePic(engine::GameObject& profileUI, std::string profTex, std::string url,
                                  Player* player);

  // The address of a user's profile picture of size x size.
  static std::string profilePictureUrl(engine::Device& d, const std::string& userId, int size);

  void OnInitComplete();
  void HandleResult(FBResultPtr result);

 protected:
  void awake() override;
  void start() override;

 private:
  FacebookSdk& sdk() { return facebookSdk(device()); }
  bool mIsService = false;
};

// The built-in avatar of the stored profile choice ("avatars/<profileID>").
std::string storedAvatarSprite(engine::Device& d);

}  // namespace zepo
