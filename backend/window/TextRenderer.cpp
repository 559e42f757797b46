#include "backend/window/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "backend/window/FontFinder.h"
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
// The game's own font, found by name.
constexpr const char* kGameFamily = "DejaVu Sans";
// The two own faces and at most this many fall-backs less two.
constexpr size_t kMaxFaces = 10;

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

namespace {

// The font reads its file through the stream, which it closes itself.
TTF_Font* openFace(const FontFile& f) {
  SDL_RWops* rw = SDL_RWFromFile(f.path.c_str(), "rb");
  TTF_Font* font = rw ? TTF_OpenFontIndexRW(rw, 1, kOpenSize, f.index) : nullptr;
  if (font) TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  return font;
}

// The next code point of `s` from `i`, which moves past it; ill-formed
// bytes stand for themselves.
char32_t nextCodePoint(const std::string& s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  const int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (len == 1 || i + static_cast<size_t>(len) > s.size()) {
    ++i;
    return c;
  }
  char32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (b(i + static_cast<size_t>(k)) & 0x3F);
  i += static_cast<size_t>(len);
  return cp;
}

// Ideographs, kana and full-width forms: a line may break between any two.
bool breaksAnywhere(const std::string& word) {
  if (word.empty()) return false;
  size_t i = 0;
  const char32_t cp = nextCodePoint(word, i);
  return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFF00 && cp <= 0xFFEF) ||
         (cp >= 0x20000 && cp <= 0x3FFFF);
}

}  // namespace

TextRenderer::TextRenderer(SDL_Renderer* r, std::string fontDir) : mRenderer(r), mFaces(2) {
  if (!TTF_WasInit()) TTF_Init();
  const char* files[2] = {"/DejaVuSans.ttf", "/DejaVuSans-Bold.ttf"};
  for (int i = 0; i < 2; ++i) {
    std::optional<FontFile> f;
    if (!fontDir.empty())
      f = FontFile{fontDir + files[i], 0};
    else
      f = findFont(kGameFamily, i == 1);
    mFaces[static_cast<size_t>(i)].font = f ? openFace(*f) : nullptr;
    if (mFaces[static_cast<size_t>(i)].font) {
      mFaces[static_cast<size_t>(i)].px = kOpenSize;
      mFaces[static_cast<size_t>(i)].file = f->path + '#' + std::to_string(f->index);
    }
  }
}

size_t TextRenderer::facesOpen() const {
  size_t n = 0;
  for (auto& f : mFaces)
    if (f.font) ++n;
  return n;
}

int TextRenderer::faceFor(bool bold, char32_t cp) {
  const int own = bold ? 1 : 0;
  TTF_Font* mine = mFaces[static_cast<size_t>(own)].font;
  // Line breaks and what the game's font has never ask fontconfig.
  if (!mine || cp < 0x80) return own;
  const uint64_t key = (static_cast<uint64_t>(bold) << 32) | cp;
  if (auto it = mFaceFor.find(key); it != mFaceFor.end()) return it->second < 0 ? own : it->second;
  int face = -1;
  if (TTF_GlyphIsProvided32(mine, cp)) {
    face = own;
  } else {
    // A face already open may have it.
    for (size_t i = 2; i < mFaces.size() && face < 0; ++i)
      if (mFaces[i].font && TTF_GlyphIsProvided32(mFaces[i].font, cp)) face = static_cast<int>(i);
    if (face < 0 && mFaces.size() < kMaxFaces) {
      if (auto f = findFontFor(kGameFamily, bold, cp)) {
        const std::string id = f->path + '#' + std::to_string(f->index);
        for (size_t i = 0; i < mFaces.size() && face < 0; ++i)
          if (mFaces[i].file == id) face = static_cast<int>(i);
        if (face < 0) {
          if (TTF_Font* opened = openFace(*f)) {
            mFaces.push_back({opened, kOpenSize, id});
            face = static_cast<int>(mFaces.size() - 1);
            if (mLog) mLog->debug("text: characters the game's font lacks come from " + f->path);
          }
        }
        // A face that says it has the character but cannot draw it is no help.
        if (face >= 0 && !TTF_GlyphIsProvided32(mFaces[static_cast<size_t>(face)].font, cp)) face = -1;
      }
    }
  }
  if (mFaceFor.size() > 20000) mFaceFor.clear();
  mFaceFor[key] = face;
  return face < 0 ? own : face;
}

void TextRenderer::splitByFace(bool bold, const std::string& s, std::vector<std::pair<int, std::string>>& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const int face = faceFor(bold, nextCodePoint(s, i));
    if (!out.empty() && out.back().first == face)
      out.back().second.append(s, start, i - start);
    else
      out.emplace_back(face, s.substr(start, i - start));
  }
}

TextRenderer::~TextRenderer() {
  for (auto& [k, c] : mCache)
    if (c.tex) SDL_DestroyTexture(c.tex);
  for (auto& f : mFaces)
    if (f.font) TTF_CloseFont(f.font);
}

TTF_Font* TextRenderer::font(int face, int px) {
  if (face < 0 || static_cast<size_t>(face) >= mFaces.size()) face = 0;
  Face& f = mFaces[static_cast<size_t>(face)];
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
  TTF_Font* f = font(0, px);
  if (!f) return 0;
  return mLineSkips[px] = TTF_FontLineSkip(f);
}

const TextRenderer::Cached* TextRenderer::render(int face, int px, const std::string& s) {
  std::string key;
  key.reserve(s.size() + 8);
  key += std::to_string(face);
  key += '/';
  key += std::to_string(px);
  key += ':';
  key += s;
  auto it = mCache.find(key);
  if (it != mCache.end()) {
    it->second.lastUse = mFrame;
    return &it->second;
  }
  TTF_Font* f = font(face, px);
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
  // Each run cut where the face that draws it changes.
  struct FaceRun {
    std::string text;
    int face;
    engine::Color color;
    engine::TextAlign align;
    bool newline;
  };
  std::vector<FaceRun> faceRuns;
  {
    std::vector<std::pair<int, std::string>> parts;
    for (auto& r : runs) {
      splitByFace(r.bold, r.text, parts);
      if (parts.empty()) faceRuns.push_back({"", r.bold ? 1 : 0, r.color, r.align, r.newline});
      for (size_t k = 0; k < parts.size(); ++k)
        faceRuns.push_back({std::move(parts[k].second), parts[k].first, r.color, r.align, r.newline && k == 0});
    }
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
    int face;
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
  lines[0].align = faceRuns.empty() ? t.align : faceRuns[0].align;
  mMeasured = 0;
  // Long texts (a chat log) are laid out again on every change: the widths
  // of words seen before are remembered (words only, so the memory stays small).
  if (mWidths.size() > 50000) mWidths.clear();
  auto width = [&](int face, const std::string& s) {
    const bool keep = s.size() <= kMaxRememberedWord;
    std::string key;
    if (keep) {
      key = std::to_string(face) + '/' + std::to_string(px) + ':' + s;
      if (auto it = mWidths.find(key); it != mWidths.end()) return it->second;
    }
    int w = 0, h = 0;
    ++mMeasured;
    if (TTF_Font* f = font(face, px)) TTF_SizeUTF8(f, s.c_str(), &w, &h);
    if (keep) mWidths[std::move(key)] = static_cast<float>(w);
    return static_cast<float>(w);
  };
  // The longest start of `s` no wider than `room` pixels.
  auto fit = [&](int face, std::string& s, float room) {
    int extent = 0, count = 0;
    ++mMeasured;
    TTF_Font* f = font(face, px);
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
  for (size_t ri = 0; ri < faceRuns.size() && !full; ++ri) {
    const auto& r = faceRuns[ri];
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
      float w = width(r.face, word);
      for (;;) {
        // Chinese and Japanese have no spaces: such a word fills the line
        // it starts on and goes on below.
        const bool anywhere = breaksAnywhere(word);
        if (maxW > 0 && lines.back().w > 0 && lines.back().w + w > maxW + 0.5f &&
            !(anywhere && lines.back().w < maxW - 0.5f)) {
          if (lines.size() >= maxLines) {
            full = true;
            break;
          }
          lines.emplace_back();
          lines.back().align = r.align;
        }
        Line& cur = lines.back();
        std::string rest;
        const float room = maxW - cur.w;
        if (maxW > 0 && w > room + 0.5f) {
          // Wider than what is left of the line: what fits here, the rest on the lines below.
          std::string piece = word;
          w = fit(r.face, piece, room);
          if (piece.empty() && cur.w > 0) {  // nothing fits after what stands: a new line
            if (lines.size() >= maxLines) {
              full = true;
              break;
            }
            lines.emplace_back();
            lines.back().align = r.align;
            w = width(r.face, word);
            continue;
          }
          if (piece.empty()) {  // not even one character fits: take one anyway
            size_t n = 1;
            while (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) ++n;
            piece = word.substr(0, n);
            w = width(r.face, piece);
          }
          rest = word.substr(piece.size());
          word = std::move(piece);
        } else if (cur.w + w > cutW) {
          w = fit(r.face, word, cutW - cur.w);
          cur.cut = maxW <= 0;
        }
        if (!cur.segs.empty() && cur.segs.back().face == r.face && cur.segs.back().color == r.color) {
          cur.segs.back().text += word;
          cur.segs.back().w += w;
        } else {
          cur.segs.push_back({word, r.face, r.color, w});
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
        w = width(r.face, word);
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
    const float nw = n ? width(last.face, last.text) : 0.0f;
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
        if (const Cached* c = render(s.face, px, s.text)) {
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
