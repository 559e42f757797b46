/*
 * Turns the scene into one JSON string for the page to draw. collectFrame writes the canvas box,
 * then walk goes down from each root, multiplying transforms and narrowing the mask, and appends
 * an item for each visible image or label. The helpers all append to that same string and leave a
 * comma after each value, which the next value needs and a closing bracket overwrites. PageStage
 * draws only when this text differs from the last one drawn.
 */
#include "backend/web/CanvasFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Device.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/Text.h"

namespace zepo::web {

using engine::Affine;

void appendJsonString(std::string& out, const std::string& s) {
  out += '"';
  // Read as unsigned so that UTF-8 bytes from 0x80 up are not negative, which would pass the
  // control character test; they are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

namespace {

// Keeps four significant digits, so 0.33333 becomes 0.3333 and 1234.56 becomes 1235. NaN and
// infinity have no JSON form and are written as 0.
void num(std::string& out, float v) {
  char b[24];
  // Pixels and colours: a few decimals are plenty.
  const int n = std::snprintf(b, sizeof b, "%.4g", std::isfinite(v) ? static_cast<double>(v) : 0.0);
  out.append(b, static_cast<size_t>(std::max(n, 0)));
  out += ',';
}

void color(std::string& out, const engine::Color& c) {
  for (float v : {c.r, c.g, c.b, c.a}) num(out, std::clamp(v, 0.0f, 1.0f));
}

struct Mask {
  float x0, y0, x1, y1;
};

void mask(std::string& out, const Mask* m) {
  if (!m) {
    out += "null";
    return;
  }
  out += '[';
  num(out, m->x0);
  num(out, m->y0);
  num(out, m->x1);
  num(out, m->y1);
  out.back() = ']';
}

void transform(std::string& out, const Affine& m) {
  for (float v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) num(out, v);
}

void runs(std::string& out, const engine::Text& t) {
  std::vector<engine::TextRun> rs;
  if (t.mode == engine::TextMode::Rich) {
    rs = engine::parseRichText(t.text, t.color, t.align, t.bold);
  } else {
    // Plain text: newlines still break lines.
    size_t from = 0;
    bool nl = false;
    while (true) {
      const size_t at = t.text.find('\n', from);
      rs.push_back({t.text.substr(from, at == std::string::npos ? std::string::npos : at - from), t.color, t.bold,
                    t.align, nl});
      if (at == std::string::npos) break;
      from = at + 1;
      nl = true;
    }
  }
  out += '[';
  for (auto& r : rs) {
    out += '[';
    appendJsonString(out, r.text);
    out += ',';
    color(out, r.color);
    out += r.bold ? "1," : "0,";
    out += std::to_string(static_cast<int>(r.align));
    out += r.newline ? ",1]," : ",0],";
  }
  // With no runs the last character is still the opening bracket, which must stay.
  if (out.back() == ',') out.back() = ']';
  else out += ']';
}

void walk(const engine::GameObject& o, const Affine& parent, std::string& out, const Mask* m) {
  // Skips the whole subtree, while a transparent image or label below loses only its own item and
  // its children are still walked.
  if (!o.activeInHierarchy() || !o.isAlive()) return;
  const Affine x = parent * o.localMatrix();
  const engine::Vec2 sz = o.size();
  if (auto* img = o.getComponent<engine::Image>(); img && img->isActiveAndEnabled() && img->color.a > 0.002f) {
    // ["i", transform, w, h, tint, fill method, amount, clockwise, keep aspect, sprite, mask]
    out += "[\"i\",";
    transform(out, x);
    num(out, sz.x);
    num(out, sz.y);
    color(out, img->color);
    out += std::to_string(static_cast<int>(img->fillMethod)) + ",";
    num(out, img->fillAmount);
    out += img->fillClockwise ? "1," : "0,";
    out += img->preserveAspect ? "1," : "0,";
    appendJsonString(out, img->sprite);
    out += ',';
    mask(out, m);
    out += "],";
  }
  if (auto* t = o.getComponent<engine::Text>(); t && t->isActiveAndEnabled() && !t->text.empty() && t->color.a > 0.002f) {
    // ["t", transform, w, h, font size, runs, mask]
    out += "[\"t\",";
    transform(out, x);
    num(out, sz.x);
    num(out, sz.y);
    num(out, t->fontSize);
    runs(out, *t);
    out += ',';
    mask(out, m);
    out += "],";
  }
  // Lives in this call's stack frame; m may point to it because only the child calls below use it.
  Mask inner;
  if (auto* rm = o.getComponent<engine::RectMask>(); rm && rm->isActiveAndEnabled()) {
    engine::Vec2 lo, hi;
    // The mask is a box in canvas pixels, so it can be compared with an ancestor's mask whatever
    // the transforms between them.
    x.bounds(sz.x / 2, sz.y / 2, lo, hi);
    inner = {lo.x, lo.y, hi.x, hi.y};
    // Nested masks intersect: 0 to 100 outside and 50 to 200 inside leave 50 to 100.
    if (m) inner = {std::max(inner.x0, m->x0), std::max(inner.y0, m->y0), std::min(inner.x1, m->x1),
                    std::min(inner.y1, m->y1)};
    m = &inner;
  }
  // The object's own image and label were written with the ancestors' mask; its own mask clips
  // just the children.
  for (auto& c : o.children()) walk(*c, x, out, m);
}

}  // namespace

std::string collectFrame(engine::Device& d, const window::Letterbox& box) {
  std::string out;
  out.reserve(32 * 1024);
  out += "{\"box\":[";
  out += std::to_string(box.outW) + "," + std::to_string(box.outH) + ",";
  num(out, box.offX);
  num(out, box.offY);
  num(out, box.scale);
  out.back() = ']';
  out += ",\"items\":[";
  const Affine base = box.worldToPixel();
  for (auto& r : d.roots()) walk(*r, base, out, nullptr);
  if (out.back() == ',') out.back() = ']';
  else out += ']';
  out += '}';
  return out;
}

}  // namespace zepo::web
