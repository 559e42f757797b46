// The title screen's start, its event hook-up and the profile display.
#include <string>

#include "assets/SpriteNames.h"
#include "cards/Constants.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "frontend/PlayerName.h"
#include "frontend/ProfileSelector.h"
#include "frontend/TitleScene.h"
#include "services/SoundManager.h"
#include "services/SoundToggle.h"
#include "social/FBManager.h"
#include "net/AppConfig.h"
#include "net/Reachability.h"

namespace zepo {

bool TitleScene::isInternetAvailable(engine::Device& d) { return net::isReachable(d); }

// A room server on this machine (the default, which zepo hosts itself) needs
// no network interface: two zepos on one machine meet without one.
bool TitleScene::isRoomServerAvailable(engine::Device& d) {
  const std::string server = d.settings().get(config::kServer);
  return net::isReachable(d, server.empty() ? "" : "ws://" + server);
}

// A true result also means mFacebookMgr is set, which loadProfilePic and updateProfPic rely on
// when they use it without a check of their own.
bool TitleScene::isFBLoggedIn() const { return mFacebookMgr && facebookSdk(device()).isLoggedIn(); }

// Null when the profile layout is gone or carries no selector, so callers test the result.
ProfileSelector* TitleScene::profileSelector() const {
  auto* layout = mProfileLayout.get();
  return layout ? layout->getComponent<ProfileSelector>() : nullptr;
}

void TitleScene::onEnable() {
  auto& d = device();
  auto& fb = FBManager::events(d);
  // The order is a contract with onDisable, which unsubscribes by index: entry 0 is the music
  // switch, 1 to 4 are the Facebook events. The lambdas hold this component, so they must be
  // removed when it is disabled.
  mSubs = {
      SoundToggle::onToggleBg(d).subscribe([this](bool on) { onBgSoundStateChanged(on); }),
      fb.onFBLoginSuccess.subscribe([this] { onFBLoginSuccess(); }),
      fb.onFBLoginFailure.subscribe([this] { onFBLoginFailure(); }),
      fb.onFBLogoutSuccess.subscribe([this] { onFBLogoutSuccess1(); }),
      fb.onFBNameRecvd.subscribe([this](std::string name) { onPlayerFBNameRecvd(name); }),
  };
}

void TitleScene::onDisable() {
  // Anything but a full set means nothing is subscribed, so a repeated call returns here; clearing
  // the list below ensures that.
  if (mSubs.size() != 5) return;
  auto& d = device();
  auto& fb = FBManager::events(d);
  SoundToggle::onToggleBg(d).unsubscribe(mSubs[0]);
  fb.onFBLoginSuccess.unsubscribe(mSubs[1]);
  fb.onFBLoginFailure.unsubscribe(mSubs[2]);
  fb.onFBLogoutSuccess.unsubscribe(mSubs[3]);
  fb.onFBNameRecvd.unsubscribe(mSubs[4]);
  mSubs.clear();
}

// Looks up the services, resets the game mode, then shows either the title or the profile editor.
// A pending room code retry comes last, since its dialogs open over the title.
void TitleScene::start() {
  auto& d = device();
  auto& p = prefs(d);
  if (auto* a = mTitleImageAndroid.get()) a->setActive(true);

  if (auto* s = d.find("SoundMgr")) mSoundMgr = s->getRef<SoundManager>();
  if (p.isBgSoundEnabled()) {
    if (mSoundMgr) mSoundMgr->playBG(0);
  } else {
    d.log().debug("no sound");
  }
  // Must come before loadProfilePic, because isFBLoggedIn answers false while this reference is
  // empty.
  if (auto* f = d.find("FBManager")) mFacebookMgr = f->getRef<FBManager>();

  auto& c = Constants::of(d);
  // Drops what the previous game left behind. PRIVATE_ROOM_CODE is not touched, as the retry below
  // still needs it.
  c.CREATE_PVT_ROOM = false;
  c.PLAY_LOCAL = false;
  c.PLAY_WITH_FRIENDS = false;
  c.mNames = Constants::defaultNames();
  mHouseRules.showSummary(static_cast<uint32_t>(p.houseRules()));

  if (p.isProfileSet()) {
    if (auto* t = mTitleLayout.get()) t->setActive(true);
    if (auto* pl = mProfileLayout.get()) pl->setActive(false);
    loadProfilePic();
  } else {
    // The very first start opens the profile editor.
    if (auto* t = mTitleLayout.get()) t->setActive(false);
    // The layout was built switched off, so this is what wakes the selector; show comes after it.
    if (auto* pl = mProfileLayout.get()) pl->setActive(true);
    isShowingProfile = true;
    if (auto* sel = profileSelector()) sel->show();
  }
  if (Version) Version->text = std::string("Version ") + kAppVersion;
  if (c.RETYPE_ROOM_CODE) {
    // Back from a code that found no room: the field again, the code kept.
    c.RETYPE_ROOM_CODE = false;
    // With the profile editor open the retry is dropped, and the flag is already cleared by then.
    // Otherwise the friends dialog opens first and the code dialog second, so the back key closes
    // the code dialog first.
    if (p.isProfileSet()) {
      c.PLAY_WITH_FRIENDS = true;
      showCreatePrivateRoomDlg();
      onShowJoinRoomDlg();
      if (auto* in = mJoinCodeInput.get()) in->setText(c.PRIVATE_ROOM_CODE.value_or(""));
    }
  }
}

void TitleScene::update(float) {
  if (device().input().backKeyDown()) onBackPressed();
}

// Shows the stored avatar when logged out or when the player picked an avatar since the login.
// Otherwise the Facebook picture is loaded by a coroutine.
void TitleScene::loadProfilePic() {
  auto& d = device();
  auto& p = prefs(d);
  if (!isFBLoggedIn() || p.isProfilePicChanged()) {
    updateProfPic(p.profileID(), "");
    return;
  }
  const std::string url = FBManager::profilePictureUrl(d, facebookSdk(d).userId(), 275);
  if (mProfileImage) startCoroutine(mFacebookMgr->loadUserProfilePicEx(mProfileImage->gameObject(), url));
  // The stored name shows until the login's one arrives, and stays if none does.
  if (mProfileName) mProfileName->text = p.playerName();
  // The answer comes later through onFBNameRecvd and ends in onPlayerFBNameRecvd, which decides
  // whether it may replace the stored name.
  mFacebookMgr->fetchPlayerName();
}

// An empty name means "show the stored one"; any other is shown and stored. ID 7 gives the avatar
// prefix followed by "7".
void TitleScene::updateProfPic(int id, const std::string& name) {
  auto& p = prefs(device());
  if (mProfileImage) mProfileImage->sprite = std::string(sprites::kAvatarPrefix) + std::to_string(id);
  if (name.empty()) {
    if (mProfileName) mProfileName->text = p.playerName();
  } else {
    if (mProfileName) mProfileName->text = name;
    p.playerName(name);
  }
  // Asks for the login's name only while the player has not chosen one.
  if (isFBLoggedIn() && !p.isProfileNameChanged()) mFacebookMgr->fetchPlayerName();
}

void TitleScene::onPlayerFBNameRecvd(const std::string& received) {
  auto& p = prefs(device());
  // The login's name takes the editor's rules; an empty one changes nothing.
  const std::string name = cleanName(received);
  if (p.isProfileNameChanged() || name.empty()) {
    // The player's own choice wins over the Facebook name.
    if (mProfileName) mProfileName->text = p.playerName();
    return;
  }
  if (mProfileName) mProfileName->text = name;
  p.playerName(name);
}

// A fresh login overrides earlier choices: with both flags cleared, loadProfilePic takes the
// Facebook picture and the received name is accepted.
void TitleScene::onFBLoginSuccess() {
  auto& p = prefs(device());
  p.isProfilePicChanged(false);
  p.isProfileNameChanged(false);
  loadProfilePic();
}

void TitleScene::onFBLoginFailure() {}

// The picture goes back to the stored avatar, while the name is replaced in the preferences too,
// so "Guest" is still there at the next start.
void TitleScene::onFBLogoutSuccess1() {
  auto& p = prefs(device());
  if (mProfileImage) mProfileImage->sprite = std::string(sprites::kAvatarPrefix) + std::to_string(p.profileID());
  if (mProfileName) mProfileName->text = "Guest";
  p.playerName("Guest");
}

// Switching on calls playBG(0), the same call start makes. Without a sound manager the event is
// ignored.
void TitleScene::onBgSoundStateChanged(bool val) {
  if (!mSoundMgr) return;
  if (val) mSoundMgr->playBG(0);
  else mSoundMgr->stopBGSound();
}

}  // namespace zepo
