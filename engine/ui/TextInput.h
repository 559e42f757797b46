#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Input.h"

namespace engine {

// A one-line text input. A tap focuses it; typed text goes to the focused
// input; Enter or a tap elsewhere ends the edit (onEndEdit with the text).
// characterLimit counts characters (UTF-8 code points), 0 for none. Typed
// text that is not valid UTF-8 is refused; control characters are dropped.
class TextInput : public Cloneable<TextInput>, public PointerTarget {
 public:
  Event<const std::string&> onEndEdit;
  Event<const std::string&> onValueChanged;
  // Enter in this field: raised after onEndEdit, with the text.
  Event<const std::string&> onSubmit;
  size_t characterLimit = 0;
  std::string placeholder;

  TextInput() = default;
  TextInput(const TextInput& o)
      : Cloneable<TextInput>(o), characterLimit(o.characterLimit), placeholder(o.placeholder), mText(o.mText) {}

  const std::string& text() const { return mText; }
  // Sets the text without ending an edit; cut to the limit, ill-formed
  // bytes replaced and control characters dropped.
  void setText(const std::string& t);
  bool focused() const { return mFocused; }
  void focus();
  void endEdit();
  // Enter: ends the edit, then onSubmit.
  void submit();

  // Called by the input for the focused field.
  void type(const std::string& utf8);
  void backspace();

  void onPointerClick() override { focus(); }

 protected:
  void onDisable() override;

 private:
  std::string mText;
  bool mFocused = false;
};

// Number of UTF-8 code points in s (invalid bytes count one each).
size_t utf8Length(const std::string& s);
// The first n code points of s.
std::string utf8Prefix(const std::string& s, size_t n);
// The last n code points of s.
std::string utf8Suffix(const std::string& s, size_t n);

}  // namespace engine
