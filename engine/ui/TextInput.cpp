/*
 * Edits one line of UTF-8 text and keeps at most one field per device focused, through a reference
 * in the device's context. Limits count code points, not bytes, and cuts fall between them.
 * Changes raise onValueChanged; leaving the field, by whatever way, goes through endEdit().
 */
#include "engine/ui/TextInput.h"

#include "engine/Device.h"
#include "engine/Utf8.h"

namespace engine {

namespace {
// Bytes of the form 10xxxxxx continue a character; any other byte starts one.
bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

size_t utf8Length(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s)
    if (!isCont(c)) ++n;
  return n;
}

std::string utf8Prefix(const std::string& s, size_t n) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (!isCont(static_cast<unsigned char>(s[i]))) {
      // The start of character n + 1: cutting here leaves the one before whole.
      if (count == n) return s.substr(0, i);
      ++count;
    }
  }
  return s;
}

std::string utf8Suffix(const std::string& s, size_t n) {
  const size_t len = utf8Length(s);
  if (n >= len) return s;
  const std::string head = utf8Prefix(s, len - n);
  return s.substr(head.size());
}

// The device keeps the focused field in its context.
struct FocusedInput {
  Ref<TextInput> field;
};

void TextInput::setText(const std::string& t) {
  const std::string clean = withoutControls(repairUtf8(t));
  mText = characterLimit ? utf8Prefix(clean, characterLimit) : clean;
  // Raised even when the text is the same, unlike in type().
  onValueChanged.raise(mText);
}

void TextInput::focus() {
  auto& f = device().context<FocusedInput>();
  if (f.field.get() == this) return;
  if (auto* other = f.field.get()) other->endEdit();
  f.field = gameObject().getRef<TextInput>();
  mFocused = true;
}

void TextInput::endEdit() {
  if (!mFocused) return;
  // Cleared before the handlers run, so a handler that ends the edit again returns at once.
  mFocused = false;
  auto& f = device().context<FocusedInput>();
  if (f.field.get() == this) f.field.reset();
  onEndEdit.raise(mText);
}

void TextInput::submit() {
  // onEndEdit therefore comes before onSubmit, and is left out if the field had no focus.
  endEdit();
  onSubmit.raise(mText);
}

void TextInput::type(const std::string& utf8) {
  if (!isValidUtf8(utf8)) {
    device().log().debug("text input: typed text is not valid UTF-8; ignored");
    return;
  }
  // One line of text: tabs, line breaks and escapes have no place in it.
  std::string next = mText + withoutControls(utf8);
  if (characterLimit) next = utf8Prefix(next, characterLimit);
  if (next == mText) return;
  mText = next;
  onValueChanged.raise(mText);
}

void TextInput::backspace() {
  if (mText.empty()) return;
  size_t i = mText.size() - 1;
  while (i > 0 && isCont(static_cast<unsigned char>(mText[i]))) --i;
  mText.erase(i);
  onValueChanged.raise(mText);
}

void TextInput::onDisable() {
  if (mFocused) endEdit();
}

TextInput* focusedTextInput(Device& d) { return d.context<FocusedInput>().field.get(); }

}  // namespace engine
