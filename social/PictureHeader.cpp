/*
 * Finds the pixel size a picture claims by walking its header bytes, and decides from that whether
 * it may be decoded. The leading bytes select one format reader, which gives nothing when the
 * header ends early or does not fit the format. The size limits are applied afterwards, in
 * pictureFitsToDecode.
 */
#include "social/PictureHeader.h"

#include <algorithm>
#include <cstdint>

namespace zepo {

namespace {

// The number readers check no bounds, so has() must cover their bytes first. It refers to the
// string, which must outlive it.
struct Bytes {
  const std::string& s;
  // Subtracting avoids overflow for large values: with 10 bytes, at 8 and n 4 compare 4 with 2 and
  // fail.
  bool has(size_t at, size_t n) const { return at <= s.size() && n <= s.size() - at; }
  // Without the cast, a byte such as 0xFF could turn negative where char is signed.
  uint32_t u8(size_t at) const { return static_cast<unsigned char>(s[at]); }
  // Bytes 01 2C are 300 here and 11265 in le16.
  uint32_t be16(size_t at) const { return u8(at) << 8 | u8(at + 1); }
  uint32_t le16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
  uint32_t be32(size_t at) const { return be16(at) << 16 | be16(at + 2); }
  uint32_t le32(size_t at) const { return le16(at) | le16(at + 2) << 16; }
};

std::optional<PictureSize> png(const Bytes& b) {
  // Signature, then the IHDR chunk: length, "IHDR", width, height.
  if (!b.has(0, 24) || b.s.compare(12, 4, "IHDR") != 0) return std::nullopt;
  return PictureSize{static_cast<long>(b.be32(16)), static_cast<long>(b.be32(20))};
}

std::optional<PictureSize> jpeg(const Bytes& b) {
  // Skips the FF D8 start marker; from there each step moves to the next marker.
  size_t i = 2;
  while (b.has(i, 4)) {
    if (b.u8(i) != 0xFF) return std::nullopt;
    const uint32_t marker = b.u8(i + 1);
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    // The length counts its own two bytes but not the marker, so below 2 is impossible. A segment
    // at 2 with length 16 is followed by one at 20.
    const uint32_t len = b.be16(i + 2);
    if (len < 2) return std::nullopt;
    // Start of frame (every kind but DHT, JPG and DAC): precision, height, width.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!b.has(i + 4, 5)) return std::nullopt;
      // Height is stored before width.
      return PictureSize{static_cast<long>(b.be16(i + 7)), static_cast<long>(b.be16(i + 5))};
    }
    if (marker == 0xDA || marker == 0xD9) return std::nullopt;  // pixels before any frame header
    i += 2 + len;
  }
  return std::nullopt;
}

std::optional<PictureSize> gif(const Bytes& b) {
  if (!b.has(0, 13)) return std::nullopt;
  PictureSize screen{static_cast<long>(b.le16(6)), static_cast<long>(b.le16(8))};
  size_t i = 13;
  // The low three bits give the table size: 7 means 3 << 8 = 768 bytes, so the first block is at
  // 781.
  if (b.u8(10) & 0x80) i += 3u << ((b.u8(10) & 7) + 1);  // global colour table
  // The first image may be larger than the screen it is drawn on.
  while (b.has(i, 1)) {
    const uint32_t block = b.u8(i);
    if (block == 0x2C) {
      if (!b.has(i, 10)) return std::nullopt;
      // An image 100 wide placed at 10 on a screen 50 wide counts as 110.
      return PictureSize{std::max(screen.width, static_cast<long>(b.le16(i + 1)) + static_cast<long>(b.le16(i + 5))),
                         std::max(screen.height, static_cast<long>(b.le16(i + 3)) + static_cast<long>(b.le16(i + 7)))};
    }
    if (block != 0x21 || !b.has(i, 2)) return std::nullopt;
    i += 2;  // extension introducer and label, then sub-blocks up to an empty one
    while (b.has(i, 1) && b.u8(i) != 0) i += 1 + b.u8(i);
    // Steps over the empty sub-block. If the data ended first, i is past the end and the outer
    // loop stops.
    ++i;
  }
  return std::nullopt;
}

std::optional<PictureSize> bmp(const Bytes& b) {
  if (!b.has(14, 4)) return std::nullopt;
  const uint32_t header = b.le32(14);
  // The 12-byte header holds 16-bit sizes; the others are read as signed 32-bit ones.
  if (header == 12) {
    if (!b.has(18, 4)) return std::nullopt;
    return PictureSize{static_cast<long>(b.le16(18)), static_cast<long>(b.le16(20))};
  }
  if (!b.has(18, 8)) return std::nullopt;
  // The height is negative for rows stored top-down.
  const auto h = static_cast<int32_t>(b.le32(22));
  return PictureSize{static_cast<long>(static_cast<int32_t>(b.le32(18))), h < 0 ? -static_cast<long>(h) : h};
}

}  // namespace

std::optional<PictureSize> readPictureSize(const std::string& bytes, std::string* error) {
  const Bytes b{bytes};
  std::optional<PictureSize> size;
  const char* kind = nullptr;
  // A string shorter than the signature compares as different, so short input needs no length
  // check.
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    kind = "PNG";
    size = png(b);
  } else if (bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
    kind = "JPEG";
    size = jpeg(b);
  } else if (bytes.compare(0, 6, "GIF87a") == 0 || bytes.compare(0, 6, "GIF89a") == 0) {
    kind = "GIF";
    size = gif(b);
  } else if (bytes.compare(0, 2, "BM") == 0) {
    kind = "BMP";
    size = bmp(b);
  }
  if (!kind) {
    if (error) *error = "not a PNG, JPEG, GIF or BMP picture";
    return std::nullopt;
  }
  if (!size) {
    if (error) *error = std::string("the ") + kind + " header is cut short or damaged";
    return std::nullopt;
  }
  return size;
}

bool pictureFitsToDecode(const std::string& bytes, long maxSide, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (bytes.empty()) return fail("empty picture");
  std::string why;
  const auto size = readPictureSize(bytes, &why);
  if (!size) return fail(why);
  // The limit is inclusive: with maxSide 4096, a side of 4096 passes, while 4097 and 0 fail.
  if (size->width < 1 || size->height < 1 || size->width > maxSide || size->height > maxSide)
    return fail("a picture of " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                " pixels; at most " + std::to_string(maxSide) + " a side is taken");
  return true;
}

}  // namespace zepo
