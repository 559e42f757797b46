#pragma once
#include "cards/CardTypes.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "engine/ui/Image.h"

namespace zepo {

// One physical card. Its face handles are the children of the card template
// with these names, found again on every copy.
class Card : public engine::Cloneable<Card>, public engine::PointerTarget {
 public:
  CARD_COLORS COLOR = COLOR_RED;
  int32_t RANK = 0;
  ACTION_CARDS ACTION = ACTION_CARDS::None;
  int32_t SCORE = 0;
  bool mIsTappable = false;

  engine::ObjRef cardBack;   // visible while face down
  engine::ObjRef cardState;  // dimming overlay, visible while disabled
  engine::Ref<engine::Image> color;
  engine::Ref<engine::Image> imageC;
  engine::Ref<engine::Image> imageLT;
  engine::Ref<engine::Image> imageRB;

  Card() = default;
  Card(const Card& o)
      : engine::Cloneable<Card>(o), COLOR(o.COLOR), RANK(o.RANK), ACTION(o.ACTION), SCORE(o.SCORE),
        mIsTappable(o.mIsTappable) {}

  // The device's card-tap event; its argument is the tapped card's object.
  static engine::Event<engine::GameObject*>& onCardTap(engine::Device& d);

  void onTap();
  void turnUpCard(bool faceUp);
  bool isFaceUp() const;
  void enable();
  void disable();

  void onPointerClick() override { onTap(); }

  // Finds the face handles among the children (done on awake).
  void wireHandles();

 protected:
  void awake() override { wireHandles(); }
};

}  // namespace zepo
