// The one place in social/ that uses SDL: SDL2_image decodes downloaded
// pictures. Nothing else of SDL is touched (no SDL_Init is needed for this).
#include "social/PictureDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

#include "social/PictureHeader.h"

namespace zepo {

std::optional<Picture> decodePicture(const std::string& bytes, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Picture> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string why;
  if (!pictureFitsToDecode(bytes, kMaxPictureSide, &why)) return fail(why);
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return fail("cannot read picture");
  SDL_Surface* raw = IMG_Load_RW(rw, /*freesrc=*/1);
  if (!raw) return fail(std::string("not an image: ") + IMG_GetError());
  // The decoder may know better than the header; the limit holds all the same.
  if (raw->w > kMaxPictureSide || raw->h > kMaxPictureSide) {
    SDL_FreeSurface(raw);
    return fail("the picture is larger than its header says");
  }
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  if (!s) return fail("cannot convert picture");
  Picture p;
  p.width = s->w;
  p.height = s->h;
  p.rgba.resize(static_cast<size_t>(s->w) * s->h * 4);
  SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y)
    std::memcpy(p.rgba.data() + static_cast<size_t>(y) * s->w * 4, static_cast<const uint8_t*>(s->pixels) + y * s->pitch,
                static_cast<size_t>(s->w) * 4);
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return p;
}

void endPictureDecoding() { SDL_TLSCleanup(); }

}  // namespace zepo
