#include "ui/TextInputLabel.h"

#include "engine/Device.h"
#include "engine/Display.h"
#include "engine/GameObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"
#include "engine/ui/TextMeasure.h"

namespace zepo {

void TextInputLabel::update(float) {
  auto* in = gameObject().getComponent<engine::TextInput>();
  auto* label = gameObject().find("Text");
  auto* t = label ? label->getComponent<engine::Text>() : nullptr;
  if (!in || !t) return;
  if (!mSeen) {
    mSeen = true;
    mAlign = t->align;
  }
  const bool empty = in->text().empty();
  const std::string body = empty && !in->focused() ? in->placeholder : in->text();
  const std::string caret = in->focused() ? "|" : "";
  // The typed text is the player's own, never markup.
  t->mode = engine::TextMode::Plain;
  t->color = empty && !in->focused() ? placeholderColor : textColor;
  t->align = mAlign;
  // One line: a line wider than the field scrolls sideways so that its end,
  // where the caret is, stays in view. Measuring lays the text out, so a
  // text already fitted to the same field is not measured again.
  auto& d = device();
  const Fit key{body + caret, label->size().x, t->fontSize, d.context<engine::DisplayInfo>().pixelsPerCanvasUnit,
                t->bold};
  if (!(key == mFit)) {
    mFit = key;
    mFitted = fit(*t, body, caret, key.room);
  }
  t->text = mFitted.text;
  t->align = mFitted.scrolled ? engine::TextAlign::Right : mAlign;
}

TextInputLabel::Fitted TextInputLabel::fit(engine::Text& t, const std::string& body, const std::string& caret,
                                           float room) {
  auto& d = device();
  t.text = body + caret;
  if (engine::measureTextWidth(d, t) <= room) return {t.text, false};
  const size_t n = engine::utf8Length(body);
  size_t lo = 1, hi = n;  // characters dropped from the front: the fewest that fit
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    t.text = engine::utf8Suffix(body, n - mid) + caret;
    if (engine::measureTextWidth(d, t) <= room)
      hi = mid;
    else
      lo = mid + 1;
  }
  return {engine::utf8Suffix(body, n - lo) + caret, true};
}

}  // namespace zepo
