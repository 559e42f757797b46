#include "backend/window/TextRenderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/Log.h"

namespace zepo::window {

namespace {

std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return {};
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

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
  mRegular = readAll(fontDir + "/DejaVuSans.ttf");
  mBold = readAll(fontDir + "/DejaVuSans-Bold.ttf");
}

TextRenderer::~TextRenderer() {
  for (auto& [k, c] : mCache)
    if (c.tex) SDL_DestroyTexture(c.tex);
  for (auto& [k, f] : mFonts)
    if (f) TTF_CloseFont(f);
}

TTF_Font* TextRenderer::font(bool bold, int px) {
  auto key = std::make_pair(bold, px);
  auto it = mFonts.find(key);
  if (it != mFonts.end()) return it->second;
  const std::string& data = bold ? mBold : mRegular;
  TTF_Font* f = nullptr;
  if (!data.empty()) f = TTF_OpenFontRW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())), 1, px);
  if (!f && !mWarned && mLog) {
    mLog->debug("text: no font to draw with");
    mWarned = true;
  }
  if (f) TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  mFonts[key] = f;
  return f;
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
  c.tex = SDL_CreateTextureFromSurface(mRenderer, surf);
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
  TTF_Font* regular = font(false, px);
  if (!regular) return out;
  const float lineH = static_cast<float>(TTF_FontLineSkip(regular));
  const float maxW = box.x * ppu;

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
  };
  std::vector<Line> lines(1);
  lines[0].align = runs.empty() ? t.align : runs[0].align;
  // Long texts (a chat log) are laid out again on every change: the widths
  // of words seen before are remembered.
  if (mWidths.size() > 50000) mWidths.clear();
  auto width = [&](bool bold, const std::string& s) {
    std::string key = (bold ? "b" : "r") + std::to_string(px) + ':' + s;
    if (auto it = mWidths.find(key); it != mWidths.end()) return it->second;
    int w = 0, h = 0;
    if (TTF_Font* f = font(bold, px)) TTF_SizeUTF8(f, s.c_str(), &w, &h);
    return mWidths[std::move(key)] = static_cast<float>(w);
  };
  for (size_t ri = 0; ri < runs.size(); ++ri) {
    const auto& r = runs[ri];
    if (r.newline && ri > 0) {
      lines.emplace_back();
      lines.back().align = r.align;
    } else if (ri == 0) {
      lines[0].align = r.align;
    }
    std::vector<std::string> words;
    for (auto& word : splitWords(r.text)) {
      if (maxW <= 0 || width(r.bold, word) <= maxW + 0.5f) {
        words.push_back(word);
        continue;
      }
      // Too wide for any line: as many characters a line as fit.
      std::string part;
      for (size_t i = 0; i < word.size();) {
        size_t n = 1;
        while (i + n < word.size() && (static_cast<unsigned char>(word[i + n]) & 0xC0) == 0x80) ++n;
        const std::string ch = word.substr(i, n);
        if (!part.empty() && width(r.bold, part + ch) > maxW + 0.5f) {
          words.push_back(part);
          part.clear();
        }
        part += ch;
        i += n;
      }
      if (!part.empty()) words.push_back(part);
    }
    for (auto& word : words) {
      const float w = width(r.bold, word);
      Line& ln = lines.back();
      if (maxW > 0 && ln.w > 0 && ln.w + w > maxW + 0.5f) {
        lines.emplace_back();
        lines.back().align = r.align;
      }
      Line& cur = lines.back();
      if (!cur.segs.empty() && cur.segs.back().bold == r.bold && cur.segs.back().color == r.color) {
        cur.segs.back().text += word;
        cur.segs.back().w += w;
      } else {
        cur.segs.push_back({word, r.bold, r.color, w});
      }
      cur.w += w;
    }
  }
  // Trailing spaces do not count for alignment.
  for (auto& ln : lines) {
    if (ln.segs.empty()) continue;
    auto& last = ln.segs.back();
    while (!last.text.empty() && last.text.back() == ' ') {
      last.text.pop_back();
      const float nw = width(last.bold, last.text);
      ln.w -= last.w - nw;
      last.w = nw;
    }
  }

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
