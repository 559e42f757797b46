#pragma once
#include <SDL.h>

#include "backend/window/Letterbox.h"

namespace engine {
class Device;
}

namespace zepo::window {

// SDL events -> the engine's input: the left mouse button and the first
// finger on a touch screen are the pointer, Escape (and the Android back
// key) is the back key, typed text goes to the focused input.
class EventTranslator {
 public:
  // The window's size in points and its drawable's letterbox in pixels;
  // they differ on HiDPI screens.
  void setGeometry(int windowW, int windowH, const Letterbox& box);
  // Handles one event; true when the frame must be drawn again (window
  // exposed or resized) even if the scene did not change.
  bool handle(const SDL_Event& e, engine::Device& d);

  // Canvas point of a mouse position in window points.
  engine::Vec2 mouseToCanvas(float x, float y) const;
  // Canvas point of a touch position, 0..1 across the window.
  engine::Vec2 touchToCanvas(float nx, float ny) const;

 private:
  int mWinW = 1920, mWinH = 1080;
  Letterbox mBox;
  bool mMouseDown = false;
  bool mFingerDown = false;
  SDL_FingerID mFinger = 0;
};

}  // namespace zepo::window
