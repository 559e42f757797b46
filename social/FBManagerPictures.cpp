/*
 * Puts profile pictures, or the stored avatar when there is no address, on image controls. The
 * loaders are coroutines that wait in download() while frames go on, then look up their target
 * again, because it may have been destroyed by then.
 */
#include "engine/ui/Image.h"
#include "social/FBManager.h"
#include "social/PictureLoader.h"

namespace zepo {
namespace {

// The object's own image wins over one on a child; null if there is neither.
engine::Image* pictureControl(engine::GameObject& o) {
  if (auto* img = o.getComponent<engine::Image>()) return img;
  return o.getComponentInChildren<engine::Image>(true);
}

// Waits for the download while frames go on. On failure the control keeps
// what it shows (the avatar) and a debug line says why.
engine::Task download(engine::Device& d, std::string url, std::shared_ptr<std::string> sprite) {
  auto load = loadPicture(d, url);
  while (!load->done) co_await engine::nextFrame();
  // The shared string is how the result gets out of the task; left empty, it tells the caller that
  // loading failed.
  if (load->ok) *sprite = load->sprite;
  else d.log().debug("profile picture not loaded: " + load->error);
}

}  // namespace

engine::Task FBManager::loadUserProfilePicEx(engine::GameObject& target, std::string url) {
  engine::Device& d = device();
  // Kept in place of the reference, which could dangle after the wait.
  engine::ObjRef ref = target.ref();
  if (url.empty()) {
    if (auto* img = pictureControl(target)) img->sprite = storedAvatarSprite(d);
    co_return;
  }
  auto sprite = std::make_shared<std::string>();
  co_await download(d, url, sprite);
  if (sprite->empty() || !ref) co_return;
  if (auto* img = pictureControl(*ref)) img->sprite = *sprite;
}

engine::Task FBManager::loadUserProfilePic(engine::GameObject& profileUI, std::string /*profTex*/, std::string url,
                                           Player* player) {
  engine::Device& d = device();
  engine::ObjRef ref = profileUI.ref();
  std::string shown;
  if (url.empty()) {
    shown = storedAvatarSprite(d);
  } else {
    auto sprite = std::make_shared<std::string>();
    co_await download(d, url, sprite);
    if (sprite->empty() || !ref) co_return;
    shown = *sprite;
  }
  engine::GameObject* fb = ref->find("fb");
  engine::GameObject* avatar = ref->find("Image");
  // The picture on "fb" takes the place of the avatar on "Image", so one is shown and the other
  // hidden.
  if (fb) {
    if (auto* img = fb->getComponent<engine::Image>()) img->sprite = shown;
    fb->setActive(true);
  }
  if (avatar) avatar->setActive(false);
  if (player) player->mProfileTexture = shown;
}

}  // namespace zepo
