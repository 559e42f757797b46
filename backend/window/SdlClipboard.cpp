/*
 * Moves text between std::string and SDL's clipboard, copying SDL's buffer before freeing it as
 * SDL requires.
 */
#include "backend/window/SdlClipboard.h"

#include <SDL.h>

namespace zepo::window {

bool SdlClipboard::setText(const std::string& utf8) { return SDL_SetClipboardText(utf8.c_str()) == 0; }

std::string SdlClipboard::text() const {
  char* t = SDL_GetClipboardText();
  std::string out = t ? t : "";
  SDL_free(t);
  return out;
}

}  // namespace zepo::window
