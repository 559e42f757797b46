/*
 * Hands copied text to the browser and keeps a copy, from which text() answers. The browser's
 * write finishes later and a refusal is only logged, so true means handed over.
 */
#include "backend/web/PageClipboard.h"

#include <emscripten.h>

#include <memory>

#include "engine/Clipboard.h"

// clang-format off
EM_JS(int, zepo_clipboard_write, (const char* text), {
  if (!navigator.clipboard || !navigator.clipboard.writeText) return 0;
  const t = UTF8ToString(text);
  navigator.clipboard.writeText(t).catch((e) => console.log("clipboard: " + e));
  return 1;
});
// clang-format on

namespace zepo::web {

namespace {

class PageClipboard : public engine::ClipboardBackend {
 public:
  bool setText(const std::string& utf8) override {
    // Without the browser's clipboard interface the previously kept text stays.
    if (!zepo_clipboard_write(utf8.c_str())) return false;
    mText = utf8;
    return true;
  }
  std::string text() const override { return mText; }

 private:
  std::string mText;
};

}  // namespace

void installPageClipboard(engine::Device& d) { engine::clipboard(d).setBackend(std::make_unique<PageClipboard>()); }

}  // namespace zepo::web
