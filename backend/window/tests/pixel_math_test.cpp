// The per-pixel loops use bit tricks for speed; these compare them with
// plain arithmetic on random pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "backend/window/Backdrop.h"
#include "backend/window/PixelRows.h"

using namespace zepo::window;

namespace {

uint32_t div255(uint32_t x) { return (x + 127) / 255; }  // rounded

// One layer over one pixel, channel by channel.
uint32_t over(uint32_t d, uint32_t p, SDL_Color t) {
  const uint32_t a = div255((p >> 24) * t.a);
  const uint32_t tc[3] = {t.r, t.g, t.b};
  uint32_t out = 0xff000000u;
  for (int c = 0; c < 3; ++c) {
    const int shift = 16 - 8 * c;
    const uint32_t s = div255(((p >> shift) & 0xff) * tc[c]);
    out |= div255(s * a + ((d >> shift) & 0xff) * (255 - a)) << shift;
  }
  return out;
}

struct Surface {
  SDL_Surface* s;
  explicit Surface(int w, int h) : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888)) {}
  ~Surface() { SDL_FreeSurface(s); }
  uint32_t& at(int x, int y) { return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x]; }
};

}  // namespace

TEST(Backdrop, LayersCompositeAsPlainArithmeticSays) {
  constexpr int W = 37, H = 11;
  std::mt19937 rng(7);
  Surface pic(W - 4, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W - 4; ++x) {
      uint32_t p = rng();
      // Alpha and colour at their ends too: clear, opaque, white.
      if (x % 5 == 0) p &= 0x00ffffff;
      if (x % 7 == 0) p |= 0xff000000;
      if (x % 3 == 0) p |= 0x00ffffff;
      // Runs long enough to be taken four at a time.
      if (y % 2 == 0 && x >= 8 && x < 16) p |= 0xff000000;
      if (y % 3 == 0 && x >= 16 && x < 24) p &= 0x00ffffff;
      pic.at(x, y) = p;
    }
  struct Case {
    const char* what;
    SDL_Color picTint, plainTint;
  };
  const Case cases[] = {
      {"white tints, opaque", {255, 255, 255, 255}, {255, 255, 255, 255}},
      {"coloured, see-through", {59, 85, 244, 193}, {244, 58, 58, 19}},
      {"clear", {10, 20, 30, 0}, {0, 0, 0, 0}},
      {"black, half", {0, 0, 0, 128}, {0, 0, 0, 128}},
      {"white, see-through", {255, 255, 255, 100}, {255, 255, 255, 1}},
      {"coloured, opaque", {59, 85, 244, 255}, {244, 58, 58, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The picture sits 3 pixels in (its first column off the left edge is
    // cut), a plain colour covers the middle rows; the canvas is smaller.
    std::vector<BackdropLayer> layers(2);
    layers[0].pixels = pic.s;
    layers[0].tint = c.picTint;
    layers[0].dst = {-1, 0, W - 4, H};
    layers[1].tint = c.plainTint;
    layers[1].dst = {5, 3, 20, 4};
    const SDL_Rect canvas{2, 1, W - 6, H - 2};
    const SDL_Color canvasColour{14, 22, 30, 255};
    Surface out(W, H);
    compositeBackdrop(layers, static_cast<uint32_t*>(out.s->pixels), out.s->pitch, W, H, canvas, canvasColour);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint32_t want = 0xff000000u;
        if (x >= canvas.x && x < canvas.x + canvas.w && y >= canvas.y && y < canvas.y + canvas.h)
          want = 0xff0e161e;
        if (x >= 0 && x < W - 5) want = over(want, pic.at(x + 1, y), c.picTint);
        if (x >= 5 && x < 25 && y >= 3 && y < 7) want = over(want, 0xffffffff, c.plainTint);
        ASSERT_EQ(out.at(x, y), want) << "at " << x << "," << y;
      }
  }
}

TEST(PixelRows, AMaskIsBlendedAsWhitePixelsOfItsAlphas) {
  std::mt19937 rng(11);
  constexpr int N = 23;
  uint8_t mask[N];
  uint32_t under[N], white[N];
  for (int i = 0; i < N; ++i) {
    // Clear runs, opaque ones and anything between.
    mask[i] = static_cast<uint8_t>(i < 4 ? 0 : i < 8 ? 255 : rng() % 256);
    under[i] = 0xff000000u | (rng() & 0xffffff);
    white[i] = uint32_t{mask[i]} << 24 | 0xffffffu;
  }
  for (const SDL_Color t : {SDL_Color{255, 255, 255, 255}, SDL_Color{59, 85, 244, 193}, SDL_Color{0, 0, 0, 1}}) {
    uint32_t a[N], b[N];
    std::copy(under, under + N, a);
    std::copy(under, under + N, b);
    maskRow(a, mask, N, t.r, t.g, t.b, t.a);
    blendRow(b, white, N, t.r, t.g, t.b, t.a);
    for (int i = 0; i < N; ++i) ASSERT_EQ(a[i], b[i]) << "pixel " << i << " under tint alpha " << int{t.a};
  }
}

// An opaque picture at the bottom is copied, not laid over the canvas: the
// same pixels either way, inside a clip too.
TEST(Backdrop, AnOpaqueBottomLayerGivesWhatLayingItGives) {
  constexpr int W = 19, H = 7;
  std::mt19937 rng(5);
  Surface pic(W, H), tint(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      pic.at(x, y) = 0xff000000u | (rng() & 0xffffff);
      tint.at(x, y) = rng();
    }
  std::vector<BackdropLayer> layers(2);
  layers[0].pixels = pic.s;
  layers[0].dst = {0, 0, W, H};
  layers[1].pixels = tint.s;
  layers[1].tint = {200, 90, 30, 180};
  layers[1].dst = {0, 0, W, H};
  const SDL_Rect inner{3, 2, 9, 4};
  for (const SDL_Rect* clip : {static_cast<const SDL_Rect*>(nullptr), &inner}) {
    Surface a(W, H), b(W, H);
    std::fill_n(static_cast<uint32_t*>(a.s->pixels), W * H, 0xff123456u);
    std::fill_n(static_cast<uint32_t*>(b.s->pixels), W * H, 0xff123456u);
    layers[0].opaque = false;
    compositeBackdrop(layers, static_cast<uint32_t*>(a.s->pixels), a.s->pitch, W, H, {0, 0, W, H}, {1, 2, 3, 255}, clip);
    layers[0].opaque = true;
    compositeBackdrop(layers, static_cast<uint32_t*>(b.s->pixels), b.s->pitch, W, H, {0, 0, W, H}, {1, 2, 3, 255}, clip);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) ASSERT_EQ(a.at(x, y), b.at(x, y)) << x << "," << y;
    if (clip) {
      EXPECT_EQ(b.at(0, 0), 0xff123456u) << "outside the clip stays as it was";
    }
  }
}
