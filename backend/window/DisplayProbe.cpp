/*
 * Fills the device's DisplayInfo, with the canvas scale coming from the drawable's size in either
 * case. With a window the desktop mode gives the screen size, falling back to the drawable when
 * SDL cannot tell.
 */
#include "backend/window/DisplayProbe.h"

#include <SDL.h>

#include "backend/window/Letterbox.h"
#include "engine/Device.h"
#include "engine/Display.h"

namespace zepo::window {

void probeDisplay(engine::Device& d, SDL_Window* window, int outW, int outH) {
  auto& info = d.context<engine::DisplayInfo>();
  info.pixelsPerCanvasUnit = Letterbox::fit(outW, outH).scale;
  if (!window) {
    info.widthPixels = outW;
    info.heightPixels = outH;
    info.dpi = static_cast<float>(d.settings().getInt("screen-dpi", 96));
    return;
  }
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_DisplayMode mode;
  if (display >= 0 && SDL_GetDesktopDisplayMode(display, &mode) == 0) {
    info.widthPixels = mode.w;
    info.heightPixels = mode.h;
  } else {
    info.widthPixels = outW;
    info.heightPixels = outH;
  }
  float ddpi = 0;
  // A dpi of 0 means that SDL could not tell it.
  info.dpi = display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 ? ddpi : 0;
}

}  // namespace zepo::window
