#pragma once
#include <optional>
#include <string>

#include "social/PictureCache.h"

namespace zepo {

// Decodes an image file held in memory (PNG, JPEG, BMP, GIF, ...) to RGBA.
// Safe on worker threads. Empty, with `error` set, when it is no image.
std::optional<Picture> decodePicture(const std::string& bytes, std::string* error = nullptr);

// Frees what decoding left behind for the calling thread (the decoder's
// per-thread error text); worker threads call it before they end.
void endPictureDecoding();

}  // namespace zepo
