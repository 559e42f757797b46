#pragma once
#include <functional>
#include <vector>

#include "engine/GameObject.h"

namespace engine {

class Device;

// The dialogs on screen, the last one shown on top; one stack per device,
// so a dialog any component shows counts. A dialog that is shrinking away
// is no longer open but still on screen until its layer goes off, so the
// back key can tell "close the top one" from "nothing is left".
class DialogStack {
 public:
  static DialogStack& of(Device& d);

  // Shown: it goes on top (again, if it was open already); `close` is what
  // closing it from outside (the back key) does.
  void opened(GameObject& layer, std::function<void()> close);
  // Its hide has begun (or it is gone at once).
  void closing(GameObject& layer);
  // The topmost dialog still open and switched on; null when none is.
  GameObject* top();
  // Closes the top dialog; false when none is open.
  bool closeTop();
  // Some dialog, open or still shrinking, is on screen.
  bool anyOnScreen();

 private:
  struct Open {
    ObjRef layer;
    std::function<void()> close;
  };
  void prune();
  std::vector<Open> mOpen;
  std::vector<ObjRef> mClosing;
};

}  // namespace engine
