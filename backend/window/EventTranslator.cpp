/*
 * Turns SDL events into calls on the engine's input and device. Mouse and finger positions are
 * first scaled to drawable pixels and then mapped by the letterbox to canvas points, so
 * setGeometry must follow every change of window size. The pressed flags and the finger's id carry
 * a gesture from one event to the next. The result of handle only says whether to draw again;
 * quitting goes through the device.
 */
#include "backend/window/EventTranslator.h"

#include "engine/Device.h"

namespace zepo::window {

void EventTranslator::setGeometry(int w, int h, const Letterbox& box) {
  // At least 1, because mouseToCanvas divides by these.
  mWinW = w > 0 ? w : 1;
  mWinH = h > 0 ? h : 1;
  mBox = box;
}

engine::Vec2 EventTranslator::mouseToCanvas(float x, float y) const {
  // Window points to drawable pixels: with a window 960 wide and a drawable of 1920, x = 100
  // becomes 200.
  const float sx = static_cast<float>(mBox.outW) / static_cast<float>(mWinW);
  const float sy = static_cast<float>(mBox.outH) / static_cast<float>(mWinH);
  return mBox.toCanvas({x * sx, y * sy});
}

engine::Vec2 EventTranslator::touchToCanvas(float nx, float ny) const {
  return mBox.toCanvas({nx * static_cast<float>(mBox.outW), ny * static_cast<float>(mBox.outH)});
}

bool EventTranslator::handle(const SDL_Event& e, engine::Device& d) {
  auto& in = d.input();
  switch (e.type) {
    case SDL_QUIT: d.quit(); return false;
    case SDL_MOUSEBUTTONDOWN:
      // SDL also reports touches as mouse events under this id; the finger cases handle them, so
      // taking both would press twice.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
      mMouseDown = true;
      in.pointerDown(mouseToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      return false;
    case SDL_MOUSEMOTION:
      // Motion counts only while the button is held; hovering is not passed on.
      if (e.motion.which == SDL_TOUCH_MOUSEID || !mMouseDown) return false;
      in.pointerMove(mouseToCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      return false;
    case SDL_MOUSEBUTTONUP:
      // A release without a press seen here, such as one begun outside the window, is dropped, so
      // pointerUp follows a pointerDown.
      if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT || !mMouseDown) return false;
      mMouseDown = false;
      in.pointerUp(mouseToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      return false;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) return false;
      int mx = 0, my = 0;
      // The mouse position is asked for separately, to scroll whatever lies under it.
      SDL_GetMouseState(&mx, &my);
      // A notch turned away from the user shows what lies above.
      const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
      constexpr float kNotch = 60;  // canvas units
      // One notch with wheel.y = 1 scrolls by -60 vertically, or +60 when the direction is
      // flipped.
      in.scroll(mouseToCanvas(static_cast<float>(mx), static_cast<float>(my)),
                {-sign * kNotch * static_cast<float>(e.wheel.x), -sign * kNotch * static_cast<float>(e.wheel.y)});
      return false;
    }
    case SDL_FINGERDOWN:
      if (mFingerDown) return false;  // one pointer: later fingers are ignored
      mFingerDown = true;
      mFinger = e.tfinger.fingerId;
      in.pointerDown(touchToCanvas(e.tfinger.x, e.tfinger.y));
      return false;
    case SDL_FINGERMOTION:
      // Only the finger that began the gesture may move or end it. After it lifts, another finger
      // has to go down anew to become the pointer.
      if (!mFingerDown || e.tfinger.fingerId != mFinger) return false;
      in.pointerMove(touchToCanvas(e.tfinger.x, e.tfinger.y));
      return false;
    case SDL_FINGERUP:
      if (!mFingerDown || e.tfinger.fingerId != mFinger) return false;
      mFingerDown = false;
      in.pointerUp(touchToCanvas(e.tfinger.x, e.tfinger.y));
      return false;
    case SDL_KEYDOWN:
      switch (e.key.keysym.sym) {
        case SDLK_ESCAPE:
        case SDLK_AC_BACK:
          // Holding the key sends one back press; backspace below does repeat.
          if (!e.key.repeat) in.backKey();
          break;
        case SDLK_BACKSPACE: in.backspace(); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: in.submit(); break;
        default: break;
      }
      return false;
    case SDL_TEXTINPUT: in.typeText(e.text.text); return false;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_MINIMIZED: d.setAppPaused(true); return false;
        case SDL_WINDOWEVENT_RESTORED: d.setAppPaused(false); return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SHOWN: return true;
        default: return false;
      }
    case SDL_APP_WILLENTERBACKGROUND: d.setAppPaused(true); return false;
    case SDL_APP_DIDENTERFOREGROUND: d.setAppPaused(false); return true;
    // The renderer has lost the contents of its targets or textures, so the frame is drawn again
    // even if the scene is unchanged.
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET: return true;
    default: return false;
  }
}

}  // namespace zepo::window
