#pragma once
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextInput.h"

namespace zepo {

class MultiplayerManager;

// The table's chat: a log of lines in rich text, an input field with a send
// control, a panel that slides in from the side, and an unread badge on the
// chat button while the panel is closed.
class ChatComp : public engine::Component {
 public:
  static constexpr float kSlideSeconds = 0.3f;

  engine::Ref<engine::Text> mChatArea;
  engine::Ref<engine::TextInput> mChatInput;
  // "n/200" by the input while it holds text.
  engine::Ref<engine::Text> mChatCount;
  engine::Ref<engine::ScrollList> mScorllRect;
  engine::ObjRef mChatRoot;
  engine::ObjRef mChatInTarget;
  float mChatInitX = 0;
  bool isOpen = false;
  engine::ObjRef mChatClosedImage, mChatOpenedImage;
  MultiplayerManager* mMultiplayerMgr = nullptr;
  engine::ObjRef mSoundMgr;  // may be empty: no sound
  std::string mName;
  engine::ObjRef mTicker;
  engine::Ref<engine::Text> mMsgCounterText;
  int mUnReadMsg = 0;

  // The send control (and Enter in the field).
  void onChatSubmit();
  // A line from another member, already formatted by the receiver.
  void onOthersChat(const std::string& chatText);
  void toggleChat();
  void open();
  void close();
  void scrollToEnd();

 protected:
  void start() override;
  void onEnable() override;
  void onDisable() override;

 private:
  void appendLine(const std::string& line);
  void showCount(const std::string& typed);
  size_t mLogLines = 0;
  float mCountFontSize = 0;  // the badge's own; "99+" is drawn smaller to fit
  engine::Subscription mSubmitSub, mTypedSub;
};

// Lines cut to the chat's size, and the log's line formats. Outside text is
// put in as a literal: markup in it shows as typed.
inline constexpr size_t kChatLineLimit = 200;
// Lines the log keeps; older ones go, so a stream of lines cannot grow it
// (and the time to lay it out) without end.
inline constexpr size_t kChatLogLines = 200;
inline constexpr size_t kChatNameLimit = 16;
// The badge's number: what it counts stops with the log (older lines are
// gone), and two digits are what the badge has room for.
std::string unreadBadgeText(int unread);
std::string cutChatLine(const std::string& s);
std::string cutChatName(const std::string& s);
std::string ownChatLine(const std::string& text);
// What the receiver passes to onOthersChat.
std::string othersChatText(const std::string& name, const std::string& text);
// What onOthersChat appends.
std::string othersChatLine(const std::string& chatText);

}  // namespace zepo
