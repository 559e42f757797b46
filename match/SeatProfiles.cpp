// Names and pictures shown at the seats of a local game.
#include "assets/SpriteNames.h"
#include "engine/Device.h"
#include "match/GameScene.h"

namespace zepo {

void GameScene::setUpSeatProfiles() {
  auto& c = Constants::of(device());
  for (auto& p : mPlayers) {
    const size_t seat = static_cast<size_t>(p->mSeatID);
    if (seat > 3) continue;
    p->mName = seat == 0 ? std::string("You") : c.mNames[seat];
    if (seat >= mPlayerNames.size()) mPlayerNames.resize(seat + 1);
    mPlayerNames[seat] = p->mName;
    if (auto* label = mProfileNames[seat].get())
      if (auto* t = label->getComponent<engine::Text>()) t->text = p->mName;
    const std::string avatar = std::string(sprites::kAvatarPrefix) + std::to_string(p->mID);
    if (auto* pic = mProfileImages[seat].get())
      if (auto* av = pic->find("Image/Image"))
        if (auto* img = av->getComponent<engine::Image>()) img->sprite = avatar;
    p->mProfileTexture = avatar;
    if (auto* panel = mProfiles[seat].get()) panel->setActive(true);
  }
}

}  // namespace zepo
