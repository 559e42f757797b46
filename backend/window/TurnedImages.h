#pragma once
#include <SDL.h>

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "engine/Math.h"

namespace zepo::window {

// Pictures drawn turned (rotated or sheared) on the software renderer. SDL's
// software triangle filler is slow and fails on large turned triangles, so
// a turned picture is resampled once into an upright texture of its drawn
// pixels (tint included) and then drawn as a plain copy; a card lying still
// on the table costs a copy a frame.
class TurnedImages {
 public:
  explicit TurnedImages(SDL_Renderer* r) : mRenderer(r) {}
  ~TurnedImages();
  TurnedImages(const TurnedImages&) = delete;
  TurnedImages& operator=(const TurnedImages&) = delete;

  // Gives the upright source picture (ARGB8888; it stays the giver's);
  // sets its flag when that is a stand-in of another size.
  using Source = std::function<SDL_Surface*(bool& standIn)>;
  struct Drawn {
    SDL_Texture* tex = nullptr;
    SDL_Rect dst{};
  };
  // The rectangle [-hw,hw] x [-hh,hh] of a picture mapped by `toPixel`,
  // tinted by `tint`; `look` tells pictures apart (the sprite and its size).
  // False when the source gives nothing. `standIn` is set when the result
  // was made from a stand-in source.
  bool get(uint64_t look, const engine::Affine& toPixel, float hw, float hh, SDL_Color tint, const Source& source,
           Drawn& out, bool* standIn = nullptr);
  // Drops what was not drawn for a while; called once per frame.
  void endFrame();
  size_t size() const { return mCache.size(); }
  size_t bytes() const { return mBytes; }

 private:
  struct Entry {
    Drawn drawn;  // placed for a whole-pixel translation of 0
    bool fromStandIn = false;  // made again once the real source is at hand
    size_t bytes = 0;
    uint64_t lastUse = 0;
  };
  SDL_Renderer* mRenderer;
  std::unordered_map<uint64_t, Entry> mCache;
  size_t mBytes = 0;
  uint64_t mFrame = 0;
};

// Resamples `src` (ARGB8888) mapped by `m`: texture (u, v) in [0,1]^2 goes to
// pixel m(-hw + 2hw u, hh - 2hh v). The result covers the pixels the picture
// touches; its top-left pixel is (*x0, *y0). Bilinear, alpha-weighted.
SDL_Surface* resampleTurned(SDL_Surface* src, const engine::Affine& m, float hw, float hh, SDL_Color tint, int* x0,
                            int* y0);
// The pixels that resampleTurned's result covers; false when there are none
// (or too many).
bool turnedBox(SDL_Surface* src, const engine::Affine& m, float hw, float hh, SDL_Rect& box);
// resampleTurned into `pixels` (ARGB8888, box.w x box.h, rows `pitch` bytes
// apart), with `box` from turnedBox.
void resampleTurnedInto(SDL_Surface* src, const engine::Affine& m, float hw, float hh, SDL_Color tint,
                        const SDL_Rect& box, uint8_t* pixels, int pitch);

}  // namespace zepo::window
