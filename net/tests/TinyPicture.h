#pragma once
#include <cstdint>
#include <string>

namespace zepo::testing {

// A 2x2 24-bit BMP (red, white / blue, green): the smallest picture every
// decoder we use accepts.
inline std::string tinyBmp() {
  auto le32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  auto le16 = [](std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xff);
    s += static_cast<char>(v >> 8);
  };
  const uint32_t rowBytes = 8;  // 2 px * 3 bytes, padded to 4
  std::string b = "BM";
  le32(b, 54 + rowBytes * 2);
  le32(b, 0);
  le32(b, 54);
  le32(b, 40);
  le32(b, 2);
  le32(b, 2);
  le16(b, 1);
  le16(b, 24);
  le32(b, 0);
  le32(b, rowBytes * 2);
  le32(b, 2835);
  le32(b, 2835);
  le32(b, 0);
  le32(b, 0);
  auto px = [&](uint8_t r, uint8_t g, uint8_t bl) {
    b += static_cast<char>(bl);
    b += static_cast<char>(g);
    b += static_cast<char>(r);
  };
  // Rows are stored bottom-up, pixels as BGR.
  px(0, 0, 255);
  px(255, 255, 255);
  b += std::string(2, '\0');
  px(255, 0, 0);
  px(0, 255, 0);
  b += std::string(2, '\0');
  return b;
}

}  // namespace zepo::testing
