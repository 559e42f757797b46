/*
 * Binds a card to its named child objects and turns taps into one event shared by the whole
 * device. Waking runs wireHandles, and the face and overlay methods then work through those
 * handles, doing nothing where a child was not found.
 */
#include "cards/Card.h"

#include "engine/Device.h"

namespace zepo {

namespace {
struct CardEvents {
  engine::Event<engine::GameObject*> onCardTap;
};
}  // namespace

engine::Event<engine::GameObject*>& Card::onCardTap(engine::Device& d) { return d.context<CardEvents>().onCardTap; }

// The copy constructor leaves the handles empty, so each copy looks up its own children here
// instead of pointing at the template's.
void Card::wireHandles() {
  auto& o = gameObject();
  auto obj = [&](const char* n) {
    auto* c = o.find(n);
    return c ? c->ref() : engine::ObjRef{};
  };
  auto img = [&](const char* n) {
    auto* c = o.find(n);
    return c ? c->getRef<engine::Image>() : engine::Ref<engine::Image>{};
  };
  cardBack = obj("cardBack");
  cardState = obj("cardState");
  color = img("color");
  imageC = img("imageC");
  imageLT = img("imageLT");
  imageRB = img("imageRB");
}

void Card::onTap() {
  // The built-in empty handler does not count as a listener.
  if (mIsTappable && onCardTap(device()).listenerCount() > 0) onCardTap(device()).raise(&gameObject());
}

void Card::turnUpCard(bool faceUp) {
  if (auto* b = cardBack.get()) b->setActive(!faceUp);
}

// Read from the back's active flag, not stored; a card without a back counts as face down.
bool Card::isFaceUp() const {
  auto* b = cardBack.get();
  return b && !b->activeSelf();
}

void Card::enable() {
  mIsTappable = true;
  if (auto* s = cardState.get()) s->setActive(false);
}

void Card::disable() {
  mIsTappable = false;
  if (auto* s = cardState.get()) s->setActive(true);
}

}  // namespace zepo
