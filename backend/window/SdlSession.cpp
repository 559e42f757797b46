#include "backend/window/SdlSession.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

namespace zepo::window {

SdlSession::SdlSession(bool video) : mVideo(video) {
  // Linear filtering for scaled pictures; touches arrive as touches only.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_Init(video ? SDL_INIT_VIDEO | SDL_INIT_EVENTS : 0) != 0) {
    mError = SDL_GetError();
    return;
  }
  // With no display SDL falls back to a driver that draws nowhere: the
  // window would never show. Only a driver asked for by name is taken.
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (video && (!asked || !*asked)) {
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver ? driver : "";
    if (name == "offscreen" || name == "dummy") {
      mError = "only SDL's " + name + " video driver started";
      return;
    }
  }
  IMG_Init(IMG_INIT_PNG);
  if (TTF_Init() != 0) {
    mError = TTF_GetError();
    return;
  }
  mOk = true;
}

SdlSession::~SdlSession() {
  // The destructor also runs after a failed start, when SDL_ttf may never have come up.
  if (TTF_WasInit()) TTF_Quit();
  IMG_Quit();
  if (mVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Quit();
}

}  // namespace zepo::window
