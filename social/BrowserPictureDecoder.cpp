// Downloaded pictures decoded in the browser build by stb_image (Debian's
// libstb-dev, built into the module), under the same size checks as the
// desktop's.
#include "social/PictureDecoder.h"

#include <cstring>

#include "social/PictureHeader.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 4096
#include <stb/stb_image.h>

namespace zepo {

std::optional<Picture> decodePicture(const std::string& bytes, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<Picture> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string why;
  // Both limits are tested on the undecoded bytes, so a small file that declares a huge size is
  // turned away before memory for its pixels is taken.
  if (!pictureFitsToDecode(bytes, kMaxPictureSide, &why)) return fail(why);
  if (bytes.size() > kMaxPictureBytes) return fail("the picture file is too large");
  int w = 0, h = 0, n = 0;
  // The last argument asks for four channels whatever the file holds, so the copy below is w * h *
  // 4 bytes: 24 for a 2 by 3 picture.
  stbi_uc* px = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                      &w, &h, &n, 4);
  if (!px) return fail(std::string("not an image: ") + stbi_failure_reason());
  if (w > kMaxPictureSide || h > kMaxPictureSide) {
    stbi_image_free(px);
    return fail("the picture is larger than its header says");
  }
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return p;
}

// Nothing to end: each decodePicture call frees its pixels before it returns and starts no work of
// its own.
void endPictureDecoding() {}

}  // namespace zepo
