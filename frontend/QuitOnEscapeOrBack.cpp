/*
 * Asks for the back key on every update and quits the device at once, without a dialog.
 */
#include "frontend/QuitOnEscapeOrBack.h"

#include "engine/Device.h"

namespace zepo {

void QuitOnEscapeOrBack::update(float) {
  if (device().input().backKeyDown()) device().quit();
}

}  // namespace zepo
