/*
 * Looks up the clipboard held in the device's own context.
 */
#include "engine/Clipboard.h"

#include "engine/Device.h"

namespace engine {

Clipboard& clipboard(Device& d) { return d.context<Clipboard>(); }

}  // namespace engine
