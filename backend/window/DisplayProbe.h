#pragma once

struct SDL_Window;

namespace engine {
class Device;
}

namespace zepo::window {

// Tells the device about its screen (engine::DisplayInfo): the display
// `window` is on, with its dots per inch; headless (no window) the frame
// is the screen, at the "screen-dpi" setting (96 when unset). `outW` x
// `outH` is the drawable, which fixes how large the canvas is drawn.
void probeDisplay(engine::Device& d, SDL_Window* window, int outW, int outH);

}  // namespace zepo::window
