#pragma once
#include <array>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/TextInput.h"

namespace zepo {

class FBManager;
class TitleScene;

// The profile editor on the title screen: one of twelve avatars (or the
// Facebook picture), a display name, and the Facebook button. Every choice
// is stored at once, so closing it any way keeps what was chosen.
class ProfileSelector : public engine::Component {
 public:
  static constexpr int kAvatarCount = 12;
  // Speed of the strip's content when an arrow is tapped, layout units per second.
  static constexpr float kScrollSpeed = 900;

  engine::Ref<engine::Image> mProfileImage;  // the preview
  std::array<engine::Ref<engine::Image>, kAvatarCount> mAllProfiles;  // markers; avatar n is entry n - 1
  engine::Ref<engine::TextInput> mNameField;
  engine::ObjRef mLogoutBtn;  // its child "Text" carries the label
  engine::Ref<FBManager> mFacebookMgr;
  engine::Ref<engine::ScrollList> mScroller;

  void show();
  void onProfilePictureSelected(int profId);
  void onNameEdited();
  void onContinue();
  void onLoginToFB();
  void onScrollLeft();
  void onScrollRight();

 protected:
  void awake() override;
  void onDestroy() override;

 private:
  TitleScene* titleScene() const;
  bool isFBLoggedIn() const;
  // Velocity of the strip's content (layout units per second) as the scroll
  // list's rate of its normalised position.
  void setContentVelocity(float x);
  void logPosition();
  engine::Subscription mEndEditSub = 0, mChangeSub = 0;
};

}  // namespace zepo
