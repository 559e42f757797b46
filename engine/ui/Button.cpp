#include "engine/Device.h"
#include "engine/GameObject.h"
#include "engine/ui/Button.h"

namespace engine {

namespace {
struct ButtonTaps {
  Event<> tapped;
};
}  // namespace

Event<>& buttonTapped(Device& d) { return d.context<ButtonTaps>().tapped; }

void Button::onPointerClick() {
  if (!interactable || !isActiveAndEnabled()) return;
  if (tapSound) buttonTapped(device()).raise();
  onClick.raise();
}

void Toggle::onPointerClick() {
  if (!interactable || !isActiveAndEnabled()) return;
  buttonTapped(device()).raise();
  // A grouped toggle that is on stays on when tapped again.
  if (group >= 0 && mOn) return;
  setIsOn(!mOn);
}

void Toggle::setIsOn(bool on, bool notify) {
  if (on == mOn) return;
  mOn = on;
  if (on && group >= 0 && gameObject().parent()) {
    // Siblings' toggles of the same group (and their direct children's).
    for (auto& sib : gameObject().parent()->children()) {
      auto* t = sib->getComponent<Toggle>();
      if (t && t != this && t->group == group && t->isOn()) t->setIsOn(false, notify);
    }
  }
  if (notify) onValueChanged.raise(on);
}

}  // namespace engine
