/*
 * Edits the stored profile through the avatar strip, the name field and the Facebook button.
 * show() fills the widgets from the preferences, and the handlers write each choice straight back.
 * awake() ties the name field's events to this object and onDestroy() unties them. Leaving the
 * editor goes through the TitleScene on the parent object, which turns the title layout back on.
 */
#include "frontend/ProfileSelector.h"

#include <cstdio>

#include "assets/SpriteNames.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "engine/ui/Text.h"
#include "frontend/PlayerName.h"
#include "frontend/TitleScene.h"
#include "social/FBManager.h"

namespace zepo {

void ProfileSelector::awake() {
  // The field must be set before this runs; otherwise the name is neither limited nor stored.
  if (!mNameField) return;
  mEndEditSub = mNameField->onEndEdit.subscribe([this](const std::string&) { onNameEdited(); });
  // Keeps the field within the name's limit as it is typed.
  mChangeSub = mNameField->onValueChanged.subscribe([this](const std::string& t) {
    // A name cut by limitName passes both tests, so a change raised by setText itself would not
    // cut again.
    if (t.size() > kMaxNameBytes || characterCount(t) > kMaxNameLength) mNameField->setText(limitName(t));
  });
}

void ProfileSelector::onDestroy() {
  if (!mNameField) return;
  mNameField->onEndEdit.unsubscribe(mEndEditSub);
  mNameField->onValueChanged.unsubscribe(mChangeSub);
}

TitleScene* ProfileSelector::titleScene() const {
  auto* parent = gameObject().parent();
  return parent ? parent->getComponent<TitleScene>() : nullptr;
}

// False until show() has found the manager, whatever the SDK says.
bool ProfileSelector::isFBLoggedIn() const { return mFacebookMgr && facebookSdk(device()).isLoggedIn(); }

void ProfileSelector::show() {
  auto& d = device();
  auto& p = prefs(d);
  if (auto* f = d.find("FBManager")) {
    mFacebookMgr = f->getRef<FBManager>();
    if (auto* btn = mLogoutBtn.get())
      if (auto* label = btn->find("Text"))
        if (auto* t = label->getComponent<engine::Text>()) t->text = isFBLoggedIn() ? "Logout" : "Login";
  }
  const int avatar = p.isProfileSet() ? p.profileID() : d.random().range(1, kAvatarCount + 1);
  // Selecting an avatar marks the picture as changed, so while that flag stands, later shows keep
  // the avatar even when logged in.
  if (!isFBLoggedIn() || p.isProfilePicChanged()) {
    onProfilePictureSelected(avatar);
  } else if (mProfileImage) {
    const std::string url = FBManager::profilePictureUrl(d, facebookSdk(d).userId(), 275);
    startCoroutine(mFacebookMgr->loadUserProfilePicEx(mProfileImage->gameObject(), url));
  }
  if (mNameField) mNameField->setText(limitName(p.playerName()));
  // Set last, because the avatar choice above depends on whether a profile existed before this
  // show.
  p.isProfileSet(true);
}

void ProfileSelector::onProfilePictureSelected(int profId) {
  // Only the twelve built-in avatars exist.
  if (profId < 1 || profId > kAvatarCount) return;
  for (auto& m : mAllProfiles)
    if (m) m->gameObject().setActive(false);
  // The range check above keeps this index within 0 to 11.
  if (auto& m = mAllProfiles[static_cast<size_t>(profId - 1)]) m->gameObject().setActive(true);
  if (mProfileImage) mProfileImage->sprite = std::string(sprites::kAvatarPrefix) + std::to_string(profId);
  auto& p = prefs(device());
  p.profileID(profId);
  p.isProfilePicChanged(true);
}

void ProfileSelector::onNameEdited() {
  if (!mNameField) return;
  const std::string text = mNameField->text();
  device().log().debug("onNameEdited: " + text);
  auto& p = prefs(device());
  const std::string name = cleanName(text);
  // A name with nothing left after cleaning is not stored; the field goes back to the stored one.
  if (name.empty()) {
    mNameField->setText(p.playerName());
    return;
  }
  p.playerName(name);
  p.isProfileNameChanged(true);
}

void ProfileSelector::onContinue() {
  gameObject().setActive(false);
  auto* title = titleScene();
  if (!title) return;
  if (auto* t = title->mTitleLayout.get()) t->setActive(true);
  title->onProfileEditComplete();
}

void ProfileSelector::onLoginToFB() {
  auto* title = titleScene();
  // This also clears the title's isShowingProfile flag, so onProfileEditComplete is not needed on
  // this way out.
  if (title) title->onFBBtnTap();
  gameObject().setActive(false);
  if (title)
    if (auto* t = title->mTitleLayout.get()) t->setActive(true);
}

void ProfileSelector::setContentVelocity(float x) {
  if (!mScroller) return;
  // Dividing by the range turns layout units into positions: with a range of 1200, x = -900 gives
  // 0.75 per second. A list without range gets no velocity.
  const float range = mScroller->scrollRange.x;
  // Content moving left shows more of the right end: the position grows.
  mScroller->velocity = {range > 0 ? -x / range : 0, 0};
}

// Reads mScroller unchecked, so callers must test it first.
void ProfileSelector::logPosition() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", mScroller->normalizedPosition.x);
  device().log().debug(buf);
}

// Left is the way the content moves, so the position grows. A position past the right end is
// brought back to 1, and one at or before the start is moved to 0.1.
void ProfileSelector::onScrollLeft() {
  if (!mScroller) return;
  auto& pos = mScroller->normalizedPosition.x;
  if (pos > 1) pos = 1;
  if (pos <= 0) pos = 0.1f;
  logPosition();
  setContentVelocity(-kScrollSpeed);
}

void ProfileSelector::onScrollRight() {
  if (!mScroller) return;
  auto& pos = mScroller->normalizedPosition.x;
  // From the right end the position starts again at 0.9, then falls as the content moves right.
  if (pos >= 1) pos = 0.9f;
  logPosition();
  setContentVelocity(kScrollSpeed);
}

}  // namespace zepo
