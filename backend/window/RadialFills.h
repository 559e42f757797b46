#pragma once
#include <SDL.h>

#include <cstdint>
#include <vector>

namespace zepo::window {

// Pictures partly shown by a radial fill (a turn timer running down), on
// the software renderer: its triangle filler is slow, so the picture's
// pixels are masked by angle into a texture of their own, drawn as a copy.
// The angle of every pixel is worked out once per picture and size.
class RadialFills {
 public:
  explicit RadialFills(SDL_Renderer* r) : mRenderer(r) {}
  ~RadialFills();
  RadialFills(const RadialFills&) = delete;
  RadialFills& operator=(const RadialFills&) = delete;

  // `src` (ARGB8888) shown from 12 o'clock through `fill` of a turn,
  // clockwise or not, tinted; null when it cannot be made. `look` tells
  // pictures apart: the same one again (a timer running down) has only
  // the pixels between the old fill and the new made again.
  SDL_Texture* masked(SDL_Surface* src, uint64_t look, float fill, bool clockwise, SDL_Color tint);

 private:
  struct Entry {
    int w = 0, h = 0;  // the angles depend only on the size
    bool clockwise = true;
    std::vector<uint16_t> turn;  // of each pixel, in 1/65536 of a turn
    SDL_Texture* tex = nullptr;
    uint64_t lastUse = 0;
    // What the texture shows now.
    bool made = false;
    const SDL_Surface* src = nullptr;
    uint64_t look = 0;
    uint32_t limit = 0;
    SDL_Color tint{};
  };
  SDL_Renderer* mRenderer;
  std::vector<Entry> mEntries;
  uint64_t mUses = 0;
};

}  // namespace zepo::window
