#pragma once
#include <vector>

#include "engine/GameObject.h"

namespace zepo {

// The dialogs a screen has open, the last one shown on top. A dialog that is
// shrinking away is no longer open but still on screen until its layer goes
// off, so the back key can tell "close the top one" from "nothing is left".
class DialogStack {
 public:
  // Shown: it goes on top (again, if it was open already).
  void opened(engine::GameObject& layer);
  // Its hide has begun (or it is gone at once).
  void closing(engine::GameObject& layer);
  // The topmost dialog still open and switched on; null when none is.
  engine::GameObject* top();
  // Some dialog, open or still shrinking, is on screen.
  bool anyOnScreen();

 private:
  static void prune(std::vector<engine::ObjRef>& list);
  std::vector<engine::ObjRef> mOpen, mClosing;
};

}  // namespace zepo
