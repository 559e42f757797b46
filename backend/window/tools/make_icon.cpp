// Draws one SVG of the game's art as a square PNG, for the desktop icons:
//   zepo-make-icon SVG SIZE OUT.png
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zepo-make-icon SVG SIZE OUT.png\n");
    return 2;
  }
  const int size = std::atoi(argv[2]);
  if (size < 8 || size > 1024) {
    std::fprintf(stderr, "zepo-make-icon: size %s is not 8 to 1024\n", argv[2]);
    return 2;
  }
  SDL_RWops* rw = SDL_RWFromFile(argv[1], "rb");
  SDL_Surface* s = rw ? IMG_LoadSizedSVG_RW(rw, size, size) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!s || s->w != size || s->h != size) {
    std::fprintf(stderr, "zepo-make-icon: cannot draw %s at %dx%d: %s\n", argv[1], size, size, SDL_GetError());
    if (s) SDL_FreeSurface(s);
    return 1;
  }
  const int rc = IMG_SavePNG(s, argv[3]);
  SDL_FreeSurface(s);
  if (rc != 0) {
    std::fprintf(stderr, "zepo-make-icon: cannot write %s: %s\n", argv[3], SDL_GetError());
    return 1;
  }
  return 0;
}
