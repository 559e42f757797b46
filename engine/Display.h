#pragma once

namespace engine {

// The screen the app shows on, as the window backend reports it
// (`device.context<DisplayInfo>()`); all zero until a backend fills it.
struct DisplayInfo {
  int widthPixels = 0, heightPixels = 0;  // the whole screen
  float dpi = 0;                          // dots per inch; 0: unknown
  float pixelsPerCanvasUnit = 0;          // how large the canvas is drawn now; 0: unknown
};

}  // namespace engine
