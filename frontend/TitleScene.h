#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "frontend/HouseRulesSetup.h"

namespace zepo {

class FBManager;
class ProfileSelector;
class SoundManager;

// The screen the app opens on: the profile, the version, and the ways to
// play. Its one output is the game-mode settings in Constants followed by
// loading a table screen.
class TitleScene : public engine::Component {
 public:
  // --- wired by the layout
  engine::ObjRef mTitleLayout;
  engine::ObjRef mProfileLayout;  // carries the ProfileSelector
  engine::Ref<engine::Image> mProfileImage;
  engine::Ref<engine::Text> mProfileName;
  engine::Ref<engine::Text> Version;
  engine::ObjRef mTitleImageAndroid, mTitleImageIos;
  engine::ObjRef mProfileDlg;
  engine::ObjRef mSelectPlayersDlg;
  std::array<engine::Ref<engine::Toggle>, 3> mSelectPlayerToggles;
  engine::ObjRef mNoInternetDlg;
  engine::ObjRef mPrivateRoomDlg;
  engine::ObjRef mPrivateRoomJoinDlg;
  engine::Ref<engine::Text> mJoinCodeError;  // under the code field: what is wrong with it
  engine::Ref<engine::TextInput> mJoinCodeInput;
  engine::ObjRef mQuitDlg;
  // The panel with the three mode buttons; shown once Play has been
  // answered, and left open (the back key only clears the dialog flag).
  engine::ObjRef mPlayTypePanel;
  engine::ObjRef mHouseRulesDlg;
  HouseRulesChoice mHouseRules;

  // --- found when the screen starts
  engine::Ref<SoundManager> mSoundMgr;
  engine::Ref<FBManager> mFacebookMgr;

  bool mIsShowingDlg = false;
  bool isShowingProfile = false;

  TitleScene() { wantUpdates(); }
  // Only the back key is looked for each frame, and a key press wakes a window.
  bool needsFrames() const override { return false; }

  // --- controls
  void play();
  void onProfileSelected(const std::string& name);
  void onPlayLocal();
  void onPlayMultiplayer();
  void onPlayWithFriends();
  void onToggleValueChanged(engine::Toggle& parent);
  void onNumOfPlayerSelcted();
  void onCreatePrivateRoom();
  void onShowJoinRoomDlg();
  void hideCreateRoomDlg();
  void onJoinPrivateRoom(const std::string& text);
  void hideJoinRoomDlg();
  void showNoInternetDlg();
  void onHideNoInternetDlg();
  void showCreatePrivateRoomDlg();
  void showSlectPlayerDlg();
  void showPlayTypeDlg();
  void showQuitDlg();
  void hideQuitDlg();
  void onQuitYES();
  void onProfilePicTap();
  void onFBBtnTap();
  void onProfileEditComplete();
  void onBackPressed();
  // The house rules: the dialog shows the last choice; Done keeps it for
  // the next local game or private room.
  void onShowHouseRules();
  void onHouseRulesDone();

  // --- outside events
  void onBgSoundStateChanged(bool val);
  void onFBLoginSuccess();
  void onFBLoginFailure();
  void onFBLogoutSuccess1();
  void onPlayerFBNameRecvd(const std::string& name);

  // --- the profile display
  void loadProfilePic();
  void updateProfPic(int id, const std::string& name);

  // The device reports carrier data or a local network.
  static bool isInternetAvailable(engine::Device& d);
  static bool isRoomServerAvailable(engine::Device& d);
  // A Facebook login is active (the SDK is asked; needs the FBManager).
  bool isFBLoggedIn() const;

 protected:
  void onEnable() override;
  void onDisable() override;
  void start() override;
  void update(float dt) override;

 private:
  void showProfileDlg();
  // Dialogs go on the device's dialog stack, so the back key closes the
  // top one and never ends the app under one; `close` is the back key's way.
  void openDialog(const engine::ObjRef& layer, float seconds, std::function<void()> close);
  void closeDialog(const engine::ObjRef& layer, float seconds, std::function<void()> then = {});
  void switchOffPlayerCountDlg();
  void loadGameScene();
  void loadTable(int seats);
  ProfileSelector* profileSelector() const;
  std::vector<engine::Subscription> mSubs;
};

// The app's version, shown on the title.
inline constexpr const char* kAppVersion = "1.0";

}  // namespace zepo
