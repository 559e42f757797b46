#pragma once
#include <functional>

#include "engine/GameObject.h"

namespace zepo {

// A dialog is a layer holding a panel named "dlg". Showing switches the
// layer on and grows the panel to full size; hiding shrinks it to nothing,
// then runs `then` (or just switches the layer off). The panel stays at
// scale 0 after a hide, so the next show grows it from nothing.
void showDlg(engine::GameObject& layer, float seconds);
void hideDlg(engine::GameObject& layer, float seconds, std::function<void()> then = {});

}  // namespace zepo
