// What the seats show: placeholder names and avatars, the local player's
// own name and picture at seat 0, and the profiles the other members send.
#include <cctype>
#include <string>
#include <variant>
#include <vector>

#include "assets/SpriteNames.h"
#include "data/PreferenceManager.h"
#include "engine/Device.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "match/online/MultiplayerManager.h"
#include "social/FBManager.h"
#include "net/AppConfig.h"
#include "net/Reachability.h"

namespace zepo {

namespace {

std::string avatar(int n) { return std::string(sprites::kAvatarPrefix) + std::to_string(n); }

// Built-in avatars are numbered from 1 to this. It bounds the numbers accepted from other members
// and the ones handed to computer players.
constexpr int kAvatarCount = 12;

// Gives null when the holder, the child or its Image is missing, so callers need a single test.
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

// Fills the seats in layers: placeholder pictures and names for everybody first, then the local
// player's own over seat 0. The other members' profiles come later through updateProfileInfo. Run
// in another order, the placeholder picture would cover the player's own.
void GameScene::setUpSeatProfiles() {
  if (mPlayerNames.size() < 4) mPlayerNames.resize(4);
  if (mIsResetForNewGame) {
    // A rematch keeps everybody's name and picture; nothing is sent.
    for (auto& p : mPlayers) {
      // A negative seat turns into a huge number here, so the one size test below skips it too.
      const size_t seat = static_cast<size_t>(p->mSeatID);
      if (seat >= mProfileImages.size()) continue;
      p->mName = mPlayerNames[seat];
      // A downloaded picture wins over the avatar, but only if its sprite is really there.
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
  markComputerSeats();
  showAllProfiles();
  // The local profile, the same in every mode; a local game sends it nowhere.
  auto& d = device();
  auto& pref = prefs(d);
  FBManager* fb = FBManager::myInstance(d);
  const bool loggedIn = fb && facebookSdk(d).isLoggedIn() && net::isReachable(d);
  const Player* me = playerAtSeat(0);
  const int myNumber = me ? me->mID : 1;
  const std::string name = pref.playerName();
  // The own avatar first: it stays if the Facebook picture cannot be had.
  loadPlayerPicFromResource();
  if (loggedIn && !pref.isProfilePicChanged()) {
    // The size has to agree with the 300 in isOwnPictureForm. If only one of them changes, the
    // other tables refuse this address and keep the avatar.
    const std::string url = FBManager::profilePictureUrl(d, facebookSdk(d).userId(), 300);
    startCoroutine(loadSeatPicture(0, myNumber, url));
    // The -1 is no avatar number: with an address present, updateProfileInfo does not look at it.
    // The broadcast below does the reverse, an empty address and a real number.
    mMultiplayerMgr->broadcastProfile(myNumber, -1, name, url);
  } else {
    if (!loggedIn) d.log().debug("prfo id: " + std::to_string(pref.profileID()));
    mMultiplayerMgr->broadcastProfile(myNumber, pref.profileID(), name, "");
  }
  if (Player* p = playerAtSeat(0)) p->mName = name;
  // A rematch reads the names back from this list, so it must be kept in step with the player and
  // the label.
  mPlayerNames[0] = name;
  setName(mProfileNames[0], name);
  if (auto* chat = mChatComp.get()) chat->mName = name;
}

// Downloads a picture into the seat's holder and, once it is there, notes it on the player. The
// address is taken by value because the coroutine still needs it after its caller has gone on.
engine::Task GameScene::loadSeatPicture(int seat, int memberNumber, std::string url) {
  FBManager* fb = FBManager::myInstance(device());
  const auto holderRef = mProfileImages[static_cast<size_t>(seat)];
  engine::GameObject* holder = holderRef.get();
  if (!fb || !holder) co_return;
  // Seats may be rebuilt while the picture downloads: the player is looked
  // up again once it is here.
  co_await fb->loadUserProfilePic(*holder, "", std::move(url), nullptr);
  // The outcome is read from the holder itself: a missing, switched-off or empty "fb" image means
  // no picture came, and the player keeps the avatar.
  auto* shown = imageAt(holderRef, "fb");
  if (!shown || !shown->gameObject().activeSelf() || shown->sprite.empty()) co_return;
  // The member must still sit where the download began. If member 3 moved from seat 2 to seat 1
  // meanwhile, its texture is left alone.
  if (Player* p = playerById(memberNumber); p && p->mSeatID == seat) {
    p->mProfileTexture = shown->sprite;
    p->mIsFbProfile = true;
  }
}

namespace {

// The form our own members send: the Graph base address, a numeric user
// id, and the table's picture size.
bool isOwnPictureForm(engine::Device& d, const std::string& url) {
  std::string base = d.settings().get(config::kGraphUrl, config::kDefaultGraphUrl);
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string tail = "/picture?width=300&height=300";
  const std::string head = base + "/";
  // The length is tested first: it keeps the subtraction for the tail from wrapping below zero and
  // leaves at least one character for the id.
  if (url.size() <= head.size() + tail.size() || url.compare(0, head.size(), head) != 0 ||
      url.compare(url.size() - tail.size(), tail.size(), tail) != 0)
    return false;
  // What stands between head and tail must be 1 to 32 digits. "12345" passes; "12a45", or an id
  // with a further slash in it, does not.
  const std::string id = url.substr(head.size(), url.size() - head.size() - tail.size());
  if (id.size() > 32) return false;
  // Read as unsigned char, since isdigit is undefined for negative values.
  for (unsigned char c : id)
    if (!std::isdigit(c)) return false;
  return true;
}

}  // namespace

// Puts another member's profile on its seat, found by member number. Picture and name are handled
// apart: a refused picture still lets the name through, and a download does not hold it up.
void GameScene::updateProfileInfo(int playerID, int localPicID, const std::string& name, const std::string& url) {
  auto& d = device();
  Player* p = playerById(playerID);
  if (!p) {
    d.log().debug("updateProfileInfo: no seat holds member " + std::to_string(playerID));
    return;
  }
  const int seat = p->mSeatID;
  if (seat < 0 || seat >= static_cast<int>(mProfileImages.size())) return;
  const size_t s = static_cast<size_t>(seat);
  if (url.empty()) {
    d.log().debug("localPicID: " + std::to_string(localPicID) + " player.mID: " + std::to_string(p->mID));
    // Numbers 1 to 12 are taken. 0, 13 or -1 would name no sprite of the set, so the placeholder
    // stays.
    if (localPicID < 1 || localPicID > kAvatarCount) {
      d.log().debug("updateProfileInfo: no built-in avatar " + std::to_string(localPicID) + "; the placeholder stays");
    } else if (auto* img = imageAt(mProfileImages[s], "Image/Image")) {
      img->sprite = avatar(localPicID);
      p->mProfileTexture = img->sprite;
    }
  } else if (!isOwnPictureForm(d, url)) {
    d.log().debug("updateProfileInfo: the picture address of member " + std::to_string(playerID) +
                  " is not a profile picture address; the avatar stays");
  } else {
    startCoroutine(loadSeatPicture(seat, playerID, url));
  }
  const std::string shown = cutChatName(name);
  // The name belongs to this room's player: later tables, computer ones
  // above all, never show it.
  setName(mProfileNames[s], shown);
  p->mName = shown;
  if (mPlayerNames.size() <= s) mPlayerNames.resize(s + 1);
  mPlayerNames[s] = shown;
}

namespace {

// Only an isRealPlayer property that is a bool and false makes a computer seat. No member, no
// property or one of another type counts as a real player.
bool isComputerSeat(const Player& p) {
  if (!p.mMember) return false;
  auto it = p.mMember->customProperties.find("isRealPlayer");
  return it != p.mMember->customProperties.end() && std::holds_alternative<bool>(it->second) &&
         !std::get<bool>(it->second);
}

std::vector<int> computerAvatars(int ownAvatar, int count) {
  // 2, 3, 4 as before: the pictures drawn for the names the computer seats
  // carry at first (Kate, Shirley, William). The one the player wears is
  // swapped for another of the same look, so no two seats wear one picture
  // and the name still fits the face.
  constexpr int kFirst[3] = {2, 3, 4};
  constexpr int kLookAlike[3] = {8, 10, 9};
  std::vector<int> out;
  for (int k = 0; k < count && k < 3; ++k) out.push_back(kFirst[k] == ownAvatar ? kLookAlike[k] : kFirst[k]);
  return out;
}

}  // namespace

void GameScene::updatePlayerPics() {
  const int own = prefs(device()).profileID();
  const auto spare = computerAvatars(own, numSeated());
  size_t nextSpare = 0;
  for (auto& p : mPlayers) {
    const size_t seat = static_cast<size_t>(p->mSeatID);
    device().log().debug("i: " + std::to_string(seat));
    if (seat >= mProfiles.size()) continue;
    if (auto* img = imageAt(mProfiles[seat], "profilePic/Image/Image")) {
      // nextSpare moves on only when a computer seat takes a picture. With own avatar 2, computer
      // players at seats 1 and 3 wear 3 and 4, while a real player at seat 2 wears the avatar of
      // its member number.
      img->sprite = avatar(seat != 0 && isComputerSeat(*p) && nextSpare < spare.size() ? spare[nextSpare++] : p->mID);
      p->mProfileTexture = img->sprite;
    }
  }
}

void GameScene::markComputerSeats() {
  // Goes over the panels and not the players, so the tag on a panel without a player is switched
  // off as well.
  for (size_t s = 0; s < mProfiles.size(); ++s) {
    auto* profile = mProfiles[s].get();
    auto* tag = profile ? profile->find("computer") : nullptr;
    if (!tag) continue;
    const Player* p = playerAtSeat(static_cast<int>(s));
    tag->setActive(s != 0 && p && isComputerSeat(*p));
  }
}

void GameScene::updateProfileNames() {
  auto& c = Constants::of(device());
  for (auto& p : mPlayers) {
    const int seat = p->mSeatID;
    if (seat <= 0 || seat >= static_cast<int>(mProfileNames.size())) continue;
    // A local game picks the name by seat, an online one by member number: member 3 gets mNames[2]
    // wherever it sits. Seat 0 is passed over above, as it gets the player's own name.
    const int entry = c.PLAY_LOCAL ? seat : p->mID - 1;
    if (entry < 0 || entry >= static_cast<int>(c.mNames.size())) continue;
    p->mName = c.mNames[static_cast<size_t>(entry)];
    setName(mProfileNames[static_cast<size_t>(seat)], p->mName);
  }
}

// Writes the picture to both the panel and the player, so that later users of mProfileTexture see
// the same avatar.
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
