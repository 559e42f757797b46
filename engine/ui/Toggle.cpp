#include "engine/GameObject.h"
#include "engine/ui/Button.h"

namespace engine {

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
