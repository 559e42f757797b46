// The chat log's line formats. Names and lines come from people: they are
// cut to the chat's sizes, kept to one line, and put in as literals so that
// markup in them shows as typed.
#include "engine/Utf8.h"
#include "engine/ui/TextInput.h"
#include "match/ChatComp.h"

namespace zepo {

namespace {
std::string oneLineCut(const std::string& s, size_t limit) {
  return engine::utf8Prefix(engine::withoutControls(engine::repairUtf8(s)), limit);
}
}  // namespace

std::string cutChatLine(const std::string& s) { return oneLineCut(s, kChatLineLimit); }
std::string cutChatName(const std::string& s) { return oneLineCut(s, kChatNameLimit); }

std::string ownChatLine(const std::string& text) {
  return "\n<align=right><#85e6f2>" + engine::richTextLiteral(text) + "</color></align></align>";
}

std::string othersChatText(const std::string& name, const std::string& text) {
  return "<#f1ff6f><b>" + engine::richTextLiteral(name) + "</b>: " + engine::richTextLiteral(text) + "</color>";
}

std::string othersChatLine(const std::string& chatText) { return "\n<align=left>" + chatText + "</align>"; }

}  // namespace zepo
