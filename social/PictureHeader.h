#pragma once
#include <optional>
#include <string>

namespace zepo {

struct PictureSize {
  long width = 0;
  long height = 0;
};

// The pixel size a PNG, JPEG, GIF or BMP file says it has, read from its
// header alone, so a picture too large to decode is known before any pixel
// memory is taken. Empty, with `error` set, for any other bytes or a header
// cut short.
std::optional<PictureSize> readPictureSize(const std::string& bytes, std::string* error = nullptr);

// Whether a picture may be decoded: its header read, at most `maxSide`
// pixels a side. False, with `error` set, when not.
bool pictureFitsToDecode(const std::string& bytes, long maxSide, std::string* error);

}  // namespace zepo
