// What the seats show: placeholder names and avatars, and the local
// player's own name and picture at seat 0.
#include <string>

#include "assets/SpriteNames.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "match/GameScene.h"
#include "social/FBManager.h"
#include "social/net/Reachability.h"

namespace zepo {

namespace {

std::string avatar(int n) { return std::string(sprites::kAvatarPrefix) + std::to_string(n); }

engine::Image* imageAt(const engine::ObjRef& holder, const char* path) {
  auto* h = holder.get();
  auto* o = h ? h->find(path) : nullptr;
  return o ? o->getComponent<engine::Image>() : nullptr;
}

void setName(const engine::ObjRef& label, const std::string& name) {
  if (auto* l = label.get()) {
    if (auto* t = l->getComponent<engine::Text>()) t->text = name;
    l->setActive(true);
  }
}

}  // namespace

void GameScene::setUpSeatProfiles() {
  if (mPlayerNames.size() < 4) mPlayerNames.resize(4);
  if (mIsResetForNewGame) {
    // A rematch keeps everybody's name and picture; nothing is sent.
    for (auto& p : mPlayers) {
      const size_t seat = static_cast<size_t>(p->mSeatID);
      if (seat >= mProfileImages.size()) continue;
      p->mName = mPlayerNames[seat];
      if (auto* fb = imageAt(mProfileImages[seat], "fb"); fb && !fb->sprite.empty()) {
        p->mProfileTexture = fb->sprite;
        p->mIsFbProfile = true;
      } else if (auto* img = imageAt(mProfileImages[seat], "Image/Image")) {
        p->mProfileTexture = img->sprite;
      }
    }
    return;
  }
  updatePlayerPics();
  updateProfileNames();
  showAllProfiles();
  // The local profile, the same in every mode; a local game sends it nowhere.
  auto& d = device();
  auto& pref = prefs(d);
  FBManager* fb = FBManager::myInstance(d);
  const bool loggedIn = fb && facebookSdk(d).isLoggedIn() && net::isReachable(d);
  // The own avatar first: it stays if the Facebook picture cannot be had.
  loadPlayerPicFromResource();
  if (loggedIn && !pref.isProfilePicChanged())
    startCoroutine(loadOwnFacebookPicture(FBManager::profilePictureUrl(d, facebookSdk(d).userId(), 300)));
  else if (!loggedIn)
    d.log().debug("prfo id: " + std::to_string(pref.profileID()));
  const std::string name = pref.playerName();
  if (Player* me = playerAtSeat(0)) me->mName = name;
  mPlayerNames[0] = name;
  setName(mProfileNames[0], name);
}

engine::Task GameScene::loadOwnFacebookPicture(std::string url) {
  FBManager* fb = FBManager::myInstance(device());
  engine::GameObject* holder = mProfileImages[0].get();
  if (!fb || !holder) co_return;
  // Seats may be rebuilt while the picture downloads: seat 0 is looked up
  // again once it is here.
  co_await fb->loadUserProfilePic(*holder, "", std::move(url), nullptr);
  auto* shown = imageAt(mProfileImages[0], "fb");
  if (!shown || !shown->gameObject().activeSelf() || shown->sprite.empty()) co_return;
  if (Player* me = playerAtSeat(0)) {
    me->mProfileTexture = shown->sprite;
    me->mIsFbProfile = true;
  }
}

void GameScene::updatePlayerPics() {
  for (auto& p : mPlayers) {
    const size_t seat = static_cast<size_t>(p->mSeatID);
    device().log().debug("i: " + std::to_string(seat));
    if (seat >= mProfiles.size()) continue;
    if (auto* img = imageAt(mProfiles[seat], "profilePic/Image/Image")) {
      img->sprite = avatar(p->mID);
      p->mProfileTexture = img->sprite;
    }
  }
}

void GameScene::updateProfileNames() {
  auto& c = Constants::of(device());
  for (auto& p : mPlayers) {
    const int seat = p->mSeatID;
    if (seat <= 0 || seat >= static_cast<int>(mProfileNames.size())) continue;
    const int entry = c.PLAY_LOCAL ? seat : p->mID - 1;
    if (entry < 0 || entry >= static_cast<int>(c.mNames.size())) continue;
    p->mName = c.mNames[static_cast<size_t>(entry)];
    setName(mProfileNames[static_cast<size_t>(seat)], p->mName);
  }
}

void GameScene::loadPlayerPicFromResource() {
  const std::string pic = avatar(prefs(device()).profileID());
  if (auto* img = imageAt(mProfileImages[0], "Image/Image")) img->sprite = pic;
  if (Player* me = playerAtSeat(0)) me->mProfileTexture = pic;
}

void GameScene::showAllProfiles() {
  // Seat i sits at panel i in both layouts (the two-seat table puts seat 1
  // across from seat 0).
  const int n = numSeated();
  for (int i = 0; i < n && i < static_cast<int>(mProfiles.size()); ++i)
    if (auto* o = mProfiles[static_cast<size_t>(i)].get()) o->setActive(true);
}

void GameScene::hideAllProfiles() {
  for (auto& p : mProfiles)
    if (auto* o = p.get()) o->setActive(false);
}

}  // namespace zepo
