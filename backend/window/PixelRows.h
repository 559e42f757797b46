#pragma once
#include <cstdint>

namespace zepo::window {

// Rows of 32-bit pixels (ARGB8888 in, xRGB/ARGB out), drawn by our own loops:
// SDL's software blending goes a pixel at a time. Colours are straight
// (not premultiplied); results are opaque. Every step rounds a / 255 the
// same way, so a 255 alpha copies, a 0 alpha keeps and a white tint changes
// nothing, to the bit.

// `in` tinted (each channel and the alpha times the tint's / 255) over `row`.
void blendRow(uint32_t* row, const uint32_t* in, int n, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta);
// A plain colour over `row`, its alpha `a` times each pixel's of `mask`
// (what blendRow does with white pixels of those alphas).
void maskRow(uint32_t* row, const uint8_t* mask, int n, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// A plain colour of alpha `a` over `row`.
void fillRow(uint32_t* row, int n, uint32_t r, uint32_t g, uint32_t b, uint32_t a);
// Opaque pixels kept at three bytes each (blue, green, red: ARGB8888's low
// three bytes) as ARGB8888 in `out`.
void widenRow(uint32_t* out, const uint8_t* bgr, int n);
// The other way: the low three bytes of each pixel of `in`.
void narrowRow(uint8_t* bgr, const uint32_t* in, int n);

}  // namespace zepo::window
