#include "cards/CardTemplate.h"

#include "assets/SpriteNames.h"
#include "cards/Card.h"
#include "engine/Device.h"
#include "engine/ui/Image.h"

namespace zepo {

engine::GameObject& buildCardTemplate(engine::Device& d, engine::GameObject* parent) {
  using engine::Image;
  auto& card = d.create("Card", parent);
  card.setActive(false);
  card.setSize({kCardWidth, kCardHeight});
  auto layer = [&](const char* name, const char* sprite, engine::Vec3 pos, engine::Vec2 size, bool taps) -> auto& {
    auto& o = d.create(name, &card);
    o.setLocalPosition(pos);
    o.setSize(size);
    o.addComponent<Image>(sprite, engine::Color::white(), taps);
    return o;
  };
  // Only the face takes taps; everything over it lets them through.
  layer("color", sprites::kCardFace, {0, 0}, {kCardWidth, kCardHeight}, true);
  // Each colour's own shape behind the centre symbol, so colours differ by
  // more than hue.
  layer("shape", sprites::kColorShapes[0], {0, 0}, {96, 96}, false);
  layer("imageC", sprites::kRankSymbols[0], {0, 0}, {72, 72}, false);
  layer("imageLT", sprites::kRankSymbols[0], {-40, 64}, {30, 30}, false);
  auto& rb = layer("imageRB", sprites::kRankSymbols[0], {40, -64}, {30, 30}, false);
  rb.setLocalRotation({0, 0, 180});
  auto& state = layer("cardState", sprites::kCardState, {0, 0}, {kCardWidth, kCardHeight}, false);
  state.getComponent<Image>()->color = engine::Color(0, 0, 0, 0.45f);
  state.setActive(false);
  layer("cardBack", sprites::kCardBack, {0, 0}, {kCardWidth, kCardHeight}, false);
  card.addComponent<Card>();
  return card;
}

}  // namespace zepo
