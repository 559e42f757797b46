#pragma once
#include <optional>
#include <string>

#include "engine/PictureCache.h"

namespace zepo {

// Downloaded pictures are profile pictures: a few hundred pixels a side.
inline constexpr size_t kMaxPictureBytes = 4 * 1024 * 1024;
inline constexpr long kMaxPictureSide = 4096;

// Decodes an image file held in memory (PNG, JPEG, GIF or BMP) to RGBA.
// Safe on worker threads. Empty, with `error` set, when it is no image or
// says it is larger than kMaxPictureSide a side (known from its header,
// before decoding).
std::optional<Picture> decodePicture(const std::string& bytes, std::string* error = nullptr);

// Frees what decoding left behind for the calling thread (the decoder's
// per-thread error text); worker threads call it before they end.
void endPictureDecoding();

}  // namespace zepo
