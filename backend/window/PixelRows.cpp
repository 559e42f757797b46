/*
 * Blends, fills and converts rows of pixels with integer arithmetic. blendRow() and maskRow() take
 * four pixels at a time where SSE2 is there and leave the remaining up to three, or the whole row
 * without it, to blendRow()'s plain loop. Both ways round each product and each blend once in the
 * same manner, so a pixel's colour does not depend on where in the row it falls. Tints and alphas
 * must lie in 0 to 255, or the packed channels would run into each other.
 */
#include "backend/window/PixelRows.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zepo::window {

namespace {

// a * b / 255, rounded, without a division (exact for a, b <= 255).
inline uint32_t mul(uint32_t a, uint32_t b) {
  // For 255 * 255, t is 65153 and t >> 8 is 254; their sum 65407 shifts down to 255.
  const uint32_t t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace

#ifdef __SSE2__
namespace {

// What the four-at-a-time loops share: constants as 16-bit lanes and the
// rounded division by 255.
struct Lanes {
  const __m128i zero = _mm_setzero_si128(), c128 = _mm_set1_epi16(128), c255 = _mm_set1_epi16(255);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  // Lanes follow the bytes in memory: blue, green, red, alpha. The tint's alpha lane is 255, so
  // tinting leaves a pixel's own alpha alone; talpha scales that separately.
  __m128i tint, talpha;
  Lanes(uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta)
      : tint(_mm_setr_epi16(static_cast<short>(tb), static_cast<short>(tg), static_cast<short>(tr), 255,
                            static_cast<short>(tb), static_cast<short>(tg), static_cast<short>(tr), 255)),
        talpha(_mm_set1_epi16(static_cast<short>(ta))) {}
  // The largest input, 65025, grows to 65407 on the way, which still fits an unsigned 16-bit lane;
  // the shifts must be logical, as such values have the top bit set.
  __m128i div255(__m128i t) const {  // of t + 128
    t = _mm_add_epi16(t, c128);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
  }
};


// Four pixels at a time, channels as 16-bit lanes (every product stays under
// 65536); multiplying by a white tint or a full alpha is left out. Returns
// how many pixels it did.
template <bool kTint, bool kAlpha>
int blend4(uint32_t* row, const uint32_t* in, int n, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta) {
  // A flag may be false only when its factor is 255 throughout, because the factor is then
  // ignored.
  const Lanes L(tr, tg, tb, ta);
  const __m128i zero = L.zero, c255 = L.c255, tint = L.tint, talpha = L.talpha, opaque = L.opaque;
  auto div255 = [&](__m128i t) { return L.div255(t); };
  auto tinted = [&](__m128i p) { return kTint ? div255(_mm_mullo_epi16(p, tint)) : p; };
  auto half = [&](__m128i p, __m128i d) {
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(p, 0xff), 0xff);  // each pixel's alpha in its four lanes
    if (kAlpha) a = div255(_mm_mullo_epi16(a, talpha));
    // The weights a and 255 - a add up to 255, so the sum of both products is at most 65025 and
    // cannot wrap. Rounding once after adding, not per product, matches the plain loop.
    return div255(_mm_add_epi16(_mm_mullo_epi16(tinted(p), a), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a))));
  };
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    // Four clear pixels leave the row; four opaque ones at a full alpha
    // replace it.
    const __m128i alpha = _mm_and_si128(p, opaque);
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(alpha, zero)) == 0xffff) continue;
    // Skips reading the row, since nothing of it shows through; with a tint alpha below 255 even
    // opaque pixels must be blended.
    if (!kAlpha && _mm_movemask_epi8(_mm_cmpeq_epi8(alpha, opaque)) == 0xffff) {
      const __m128i out =
          kTint ? _mm_packus_epi16(tinted(_mm_unpacklo_epi8(p, zero)), tinted(_mm_unpackhi_epi8(p, zero))) : p;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(out, opaque));
      continue;
    }
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i lo = half(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(d, zero));
    // The alpha lanes were blended like colours and mean nothing, so the OR sets them to 255.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
  return x;
}

}  // namespace
#endif

void blendRow(uint32_t* row, const uint32_t* in, int n, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta) {
  int x = 0;
#ifdef __SSE2__
  // Decided once per row, so the inner loop carries no tests for multiplications that would change
  // nothing.
  const bool tint = tr != 255 || tg != 255 || tb != 255, alpha = ta != 255;
  if (tint) x = alpha ? blend4<true, true>(row, in, n, tr, tg, tb, ta) : blend4<true, false>(row, in, n, tr, tg, tb, ta);
  else x = alpha ? blend4<false, true>(row, in, n, tr, tg, tb, ta) : blend4<false, false>(row, in, n, tr, tg, tb, ta);
#endif
  for (; x < n; ++x) {
    const uint32_t p = in[x], d = row[x];
    const uint32_t a = mul(p >> 24, ta), k = 255 - a;
    const uint32_t r = mul((p >> 16) & 0xff, tr), g = mul((p >> 8) & 0xff, tg), b = mul(p & 0xff, tb);
    // Red and blue share one word, 16 bits apart. Each reaches at most 65025 + 128 = 65153, so
    // blue never carries into red; 0x800080 adds the rounding 128 to both.
    const uint32_t rb = (r << 16 | b) * a + (d & 0xff00ff) * k + 0x800080;
    const uint32_t gg = (g << 8) * a + (d & 0xff00) * k + 0x8000;
    // Finishes the division by 255 for both channels at once, the mask dropping red's low bits
    // that shift into blue's field. White at alpha 128 over black: 32640 + 128 = 32768, plus 128
    // is 32896, and >> 8 gives 128.
    row[x] = 0xff000000u | (((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff) | (((gg + ((gg >> 8) & 0xff00)) >> 8) & 0xff00);
  }
}

void maskRow(uint32_t* row, const uint8_t* mask, int n, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t ta) {
  int x = 0;
#ifdef __SSE2__
  const Lanes L(tr, tg, tb, ta);
  const __m128i zero = L.zero, c255 = L.c255, colour = L.tint, talpha = L.talpha, opaque = L.opaque;
  auto div255 = [&](__m128i t) { return L.div255(t); };
  auto half = [&](__m128i a, __m128i d) {
    a = div255(_mm_mullo_epi16(a, talpha));
    return div255(_mm_add_epi16(_mm_mullo_epi16(colour, a), _mm_mullo_epi16(d, _mm_sub_epi16(c255, a))));
  };
  for (; x + 4 <= n; x += 4) {
    uint32_t m4;
    // Copying the bytes allows a mask at any alignment.
    std::memcpy(&m4, mask + x, 4);
    if (m4 == 0) continue;  // four clear pixels leave the row
    // Each pixel's alpha in its four 16-bit lanes.
    const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(m4)), zero);
    // Doubling here and again in the 32-bit unpacks turns m0 m1 m2 m3 into four lanes of m0 and
    // four of m1 for the low half, m2 and m3 for the high.
    const __m128i pairs = _mm_unpacklo_epi16(m16, m16);
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i lo = half(_mm_unpacklo_epi32(pairs, pairs), _mm_unpacklo_epi8(d, zero));
    const __m128i hi = half(_mm_unpackhi_epi32(pairs, pairs), _mm_unpackhi_epi8(d, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
  }
#endif
  for (; x < n; ++x) {
    // White times the tint is the tint itself, so the leftover pixels come out as the four-wide
    // loop would make them.
    const uint32_t white = uint32_t{mask[x]} << 24 | 0xffffffu;
    blendRow(row + x, &white, 1, tr, tg, tb, ta);
  }
}

void fillRow(uint32_t* row, int n, uint32_t tr, uint32_t tg, uint32_t tb, uint32_t a) {
  // The colour's share and the rounding are the same for the whole row, so only the old pixel's
  // share is worked out in the loop.
  const uint32_t k = 255 - a, prb = (tr << 16 | tb) * a + 0x800080, pg = (tg << 8) * a + 0x8000;
  for (int x = 0; x < n; ++x) {
    const uint32_t d = row[x];
    const uint32_t rb = prb + (d & 0xff00ff) * k, gg = pg + (d & 0xff00) * k;
    row[x] = 0xff000000u | (((rb + ((rb >> 8) & 0xff00ff)) >> 8) & 0xff00ff) | (((gg + ((gg >> 8) & 0xff00)) >> 8) & 0xff00);
  }
}

void widenRow(uint32_t* out, const uint8_t* bgr, int n) {
  for (int i = 0; i < n; ++i, bgr += 3)
    out[i] = 0xff000000u | uint32_t{bgr[2]} << 16 | uint32_t{bgr[1]} << 8 | bgr[0];
}

void narrowRow(uint8_t* bgr, const uint32_t* in, int n) {
  for (int i = 0; i < n; ++i, bgr += 3) {
    // The alpha byte is dropped, and widenRow() puts back 255, so only opaque pixels survive the
    // round trip.
    bgr[0] = static_cast<uint8_t>(in[i]);
    bgr[1] = static_cast<uint8_t>(in[i] >> 8);
    bgr[2] = static_cast<uint8_t>(in[i] >> 16);
  }
}

}  // namespace zepo::window
