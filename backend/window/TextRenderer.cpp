#include "backend/window/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/window/SoftTarget.h"
#include "engine/Log.h"

namespace zepo::window {

namespace {

// Labels without a box height or width still stop somewhere.
constexpr size_t kMaxFreeLines = 64;
constexpr float kMaxFreeWidth = 4096;
constexpr size_t kMaxRememberedWord = 64;
// The size fonts are opened at, before they are first used.
constexpr int kOpenSize = 16;

}  // namespace

std::vector<std::string> splitWords(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    cur += c;
    if (c == ' ') {
      out.push_back(std::move(cur));
      cur.clear();
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

TextRenderer::TextRenderer(SDL_Renderer* r, std::string fontDir) : mRenderer(r) {
  if (!TTF_WasInit()) TTF_Init();
  const char* files[2] = {"/DejaVuSans.ttf", "/DejaVuSans-Bold.ttf"};
  for (int i = 0; i < 2; ++i) {
    // The font reads its file through the stream, which it closes itself.
    SDL_RWops* rw = SDL_RWFromFile((fontDir + files[i]).c_str(), "rb");
    mFaces[i].font = rw ? TTF_OpenFontRW(rw, 1, kOpenSize) : nullptr;
    if (!mFaces[i].font) continue;
    mFaces[i].px = kOpenSize;
    TTF_SetFontHinting(mFaces[i].font, TTF_HINTING_LIGHT);
  }
}

TextRenderer::~TextRenderer() {
  for (auto& [k, c] : mCache)
    if (c.tex) SDL_DestroyTexture(c.tex);
  for (auto& f : mFaces)
    if (f.font) TTF_CloseFont(f.font);
}

TTF_Font* TextRenderer::font(bool bold, int px) {
  Face& f = mFaces[bold ? 1 : 0];
  if (!f.font) {
    if (!mWarned && mLog) {
      mLog->debug("text: no font to draw with");
      mWarned = true;
    }
    return nullptr;
  }
  if (f.px != px) {
    if (TTF_SetFontSize(f.font, px) != 0) return nullptr;
    f.px = px;
  }
  return f.font;
}

int TextRenderer::lineSkip(int px) {
  // Asked for by every label every frame: remembered, so the font need
  // not change size for it.
  auto it = mLineSkips.find(px);
  if (it != mLineSkips.end()) return it->second;
  TTF_Font* f = font(false, px);
  if (!f) return 0;
  return mLineSkips[px] = TTF_FontLineSkip(f);
}

const TextRenderer::Cached* TextRenderer::render(bool bold, int px, const std::string& s) {
  std::string key;
  key.reserve(s.size() + 8);
  key += bold ? 'b' : 'r';
  key += std::to_string(px);
  key += ':';
  key += s;
  auto it = mCache.find(key);
  if (it != mCache.end()) {
    it->second.lastUse = mFrame;
    return &it->second;
  }
  TTF_Font* f = font(bold, px);
  if (!f) return nullptr;
  SDL_Surface* surf = TTF_RenderUTF8_Blended(f, s.c_str(), SDL_Color{255, 255, 255, 255});
  if (!surf) return nullptr;
  Cached c;
  c.tex = readableTexture(mRenderer, surf);
  c.w = surf->w;
  c.h = surf->h;
  c.lastUse = mFrame;
  SDL_FreeSurface(surf);
  if (!c.tex) return nullptr;
  SDL_SetTextureBlendMode(c.tex, SDL_BLENDMODE_BLEND);
  return &(mCache[key] = c);
}

void TextRenderer::endFrame() {
  ++mFrame;
  if (mCache.size() < 512) return;
  for (auto it = mCache.begin(); it != mCache.end();) {
    if (mFrame - it->second.lastUse > 120) {
      SDL_DestroyTexture(it->second.tex);
      it = mCache.erase(it);
    } else {
      ++it;
    }
  }
}

std::vector<TextPiece> TextRenderer::layout(const engine::Text& t, engine::Vec2 box, float ppu, float* totalHeight) {
  if (totalHeight) *totalHeight = 0;
  std::vector<TextPiece> out;
  if (t.text.empty() || ppu <= 0) return out;
  const int px = static_cast<int>(std::lround(t.fontSize * ppu));
  if (px < 2 || px > 1000) return out;
  std::vector<engine::TextRun> runs;
  if (t.mode == engine::TextMode::Rich) {
    runs = engine::parseRichText(t.text, t.color, t.align, t.bold);
  } else {
    // Plain text: newlines still break lines.
    std::string cur;
    bool nl = false;
    for (char c : t.text) {
      if (c == '\n') {
        runs.push_back({cur, t.color, t.bold, t.align, nl});
        cur.clear();
        nl = true;
      } else {
        cur += c;
      }
    }
    runs.push_back({cur, t.color, t.bold, t.align, nl});
  }
  const int skip = lineSkip(px);
  if (skip <= 0) return out;
  const float lineH = static_cast<float>(skip);
  const float maxW = box.x * ppu;
  // Only what fits the box is laid out: the lines that fit its height (at
  // least one), each no wider than the box (a long word is cut), so a
  // label's work is bounded by its box, not by its text.
  // Measuring (game code asking how tall its own text stands) takes every line.
  const size_t maxLines = totalHeight ? std::numeric_limits<size_t>::max()
                          : box.y > 0 ? static_cast<size_t>(std::max(1.0f, std::floor(box.y * ppu / lineH + 0.5f)))
                                      : kMaxFreeLines;
  const float cutW = maxW > 0 ? maxW + static_cast<float>(px) : kMaxFreeWidth;

  // Words of each run, placed greedily on lines.
  struct Seg {
    std::string text;
    bool bold;
    engine::Color color;
    float w;
  };
  struct Line {
    std::vector<Seg> segs;
    float w = 0;
    engine::TextAlign align = engine::TextAlign::Center;
    bool cut = false;
  };
  std::vector<Line> lines(1);
  lines[0].align = runs.empty() ? t.align : runs[0].align;
  mMeasured = 0;
  // Long texts (a chat log) are laid out again on every change: the widths
  // of words seen before are remembered (words only, so the memory stays small).
  if (mWidths.size() > 50000) mWidths.clear();
  auto width = [&](bool bold, const std::string& s) {
    const bool keep = s.size() <= kMaxRememberedWord;
    std::string key;
    if (keep) {
      key = (bold ? "b" : "r") + std::to_string(px) + ':' + s;
      if (auto it = mWidths.find(key); it != mWidths.end()) return it->second;
    }
    int w = 0, h = 0;
    ++mMeasured;
    if (TTF_Font* f = font(bold, px)) TTF_SizeUTF8(f, s.c_str(), &w, &h);
    if (keep) mWidths[std::move(key)] = static_cast<float>(w);
    return static_cast<float>(w);
  };
  // The longest start of `s` no wider than `room` pixels.
  auto fit = [&](bool bold, std::string& s, float room) {
    int extent = 0, count = 0;
    ++mMeasured;
    TTF_Font* f = font(bold, px);
    if (!f || TTF_MeasureUTF8(f, s.c_str(), static_cast<int>(std::max(0.0f, room)), &extent, &count) != 0) {
      s.clear();
      return 0.0f;
    }
    // count is in characters: keep that many UTF-8 sequences.
    size_t bytes = 0;
    for (int k = 0; k < count && bytes < s.size(); ++k) {
      ++bytes;
      while (bytes < s.size() && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) ++bytes;
    }
    s.resize(bytes);
    return static_cast<float>(extent);
  };
  bool full = false;
  std::string word;
  for (size_t ri = 0; ri < runs.size() && !full; ++ri) {
    const auto& r = runs[ri];
    if (r.newline && ri > 0) {
      if (lines.size() >= maxLines) break;
      lines.emplace_back();
      lines.back().align = r.align;
    } else if (ri == 0) {
      lines[0].align = r.align;
    }
    // Words end after a space (see splitWords), taken one at a time.
    for (size_t i = 0; i < r.text.size() && !full;) {
      if (lines.back().cut) break;  // unwrapped and full: nothing more until a new line
      const size_t sp = r.text.find(' ', i);
      const size_t end = sp == std::string::npos ? r.text.size() : sp + 1;
      word.assign(r.text, i, end - i);
      i = end;
      float w = width(r.bold, word);
      for (;;) {
        if (maxW > 0 && lines.back().w > 0 && lines.back().w + w > maxW + 0.5f) {
          if (lines.size() >= maxLines) {
            full = true;
            break;
          }
          lines.emplace_back();
          lines.back().align = r.align;
        }
        Line& cur = lines.back();
        std::string rest;
        if (maxW > 0 && w > maxW + 0.5f) {
          // Wider than a whole line: what fits here, the rest on the lines below.
          std::string piece = word;
          w = fit(r.bold, piece, maxW);
          if (piece.empty()) {  // not even one character fits: take one anyway
            size_t n = 1;
            while (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) ++n;
            piece = word.substr(0, n);
            w = width(r.bold, piece);
          }
          rest = word.substr(piece.size());
          word = std::move(piece);
        } else if (cur.w + w > cutW) {
          w = fit(r.bold, word, cutW - cur.w);
          cur.cut = maxW <= 0;
        }
        if (!cur.segs.empty() && cur.segs.back().bold == r.bold && cur.segs.back().color == r.color) {
          cur.segs.back().text += word;
          cur.segs.back().w += w;
        } else {
          cur.segs.push_back({word, r.bold, r.color, w});
        }
        cur.w += w;
        if (rest.empty()) break;
        if (lines.size() >= maxLines) {
          full = true;
          break;
        }
        lines.emplace_back();
        lines.back().align = r.align;
        word = std::move(rest);
        w = width(r.bold, word);
      }
    }
  }
  // Trailing spaces do not count for alignment.
  for (auto& ln : lines) {
    if (ln.segs.empty()) continue;
    auto& last = ln.segs.back();
    const size_t keep = last.text.find_last_not_of(' ');
    const size_t n = keep == std::string::npos ? 0 : keep + 1;
    if (n == last.text.size()) continue;
    last.text.resize(n);
    const float nw = n ? width(last.bold, last.text) : 0.0f;
    ln.w -= last.w - nw;
    last.w = nw;
  }
  mLastLines = lines.size();

  const float total = lineH * static_cast<float>(lines.size());
  if (totalHeight) *totalHeight = total / ppu;
  float top = total / 2;  // pixels above the centre, y up
  for (auto& ln : lines) {
    float x = 0;
    const float boxW = box.x * ppu;
    switch (ln.align) {
      case engine::TextAlign::Left: x = -boxW / 2; break;
      case engine::TextAlign::Right: x = boxW / 2 - ln.w; break;
      case engine::TextAlign::Center: x = -ln.w / 2; break;
    }
    for (auto& s : ln.segs) {
      if (!s.text.empty()) {
        if (const Cached* c = render(s.bold, px, s.text)) {
          TextPiece p;
          p.tex = c->tex;
          p.topLeft = {x / ppu, top / ppu};
          p.size = {static_cast<float>(c->w) / ppu, static_cast<float>(c->h) / ppu};
          p.color = s.color;
          out.push_back(p);
        }
      }
      x += s.w;
    }
    top -= lineH;
  }
  return out;
}

}  // namespace zepo::window
