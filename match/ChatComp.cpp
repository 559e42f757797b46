// The chat panel: sending, receiving, the badge and the slide.
#include "match/ChatComp.h"

#include <algorithm>

#include "engine/Device.h"
#include "engine/Tween.h"
#include "match/online/MultiplayerManager.h"
#include "services/SoundManager.h"

namespace zepo {

// Runs the chat panel: a submitted line goes into the log and out through the multiplayer manager,
// a received one goes into the log and, while the panel is not open, raises the unread badge. Both
// pass through appendLine, which keeps the log bounded, and then scroll to the end. start()
// records the panel's resting x, which close() slides back to, so it must run before the panel
// first moves. Most object references are checked before use, so a layout may lack parts.
void ChatComp::start() {
  if (auto* root = mChatRoot.get()) mChatInitX = root->worldPosition().x;
  if (auto* s = mScorllRect.get()) s->normalizedPosition.y = 1;  // the top
  if (auto* t = mTicker.get())
    if (auto* c = t->find("count")) mMsgCounterText = c->getRef<engine::Text>();
  if (auto* c = mMsgCounterText.get()) mCountFontSize = c->fontSize;
}

// 99 stays "99" and 100 becomes "99+", although the count itself may run on to 200.
std::string unreadBadgeText(int unread) { return unread > 99 ? "99+" : std::to_string(unread); }

// The subscriptions are kept so that onDisable can remove them; the counter is refreshed at once
// because the field may already hold text.
void ChatComp::onEnable() {
  if (auto* in = mChatInput.get()) {
    mSubmitSub = in->onSubmit.subscribe([this](const std::string&) { onChatSubmit(); });
    mTypedSub = in->onValueChanged.subscribe([this](const std::string& t) { showCount(t); });
    showCount(in->text());
  }
}

void ChatComp::onDisable() {
  if (auto* in = mChatInput.get()) {
    in->onSubmit.unsubscribe(mSubmitSub);
    in->onValueChanged.unsubscribe(mTypedSub);
  }
}

void ChatComp::showCount(const std::string& typed) {
  auto* c = mChatCount.get();
  if (!c) return;
  const size_t n = engine::utf8Length(typed);
  // Twelve characters show as "12/200"; an empty field shows nothing.
  c->text = n == 0 ? "" : std::to_string(n) + "/" + std::to_string(kChatLineLimit);
  // At the limit it stands out: more typing goes nowhere.
  c->color = n >= kChatLineLimit ? engine::Color::rgb8(255, 170, 120) : engine::Color(1, 1, 1, 0.7f);
}

void ChatComp::onChatSubmit() {
  auto* in = mChatInput.get();
  if (!in) return;
  // A copy, since the field is cleared below.
  const std::string text = in->text();
  if (text.empty()) return;
  appendLine(ownChatLine(text));
  if (mMultiplayerMgr) mMultiplayerMgr->onBroadcastMyChat(mName, text);
  scrollToEnd();
  in->focus();
  in->setText("");
}

void ChatComp::onOthersChat(const std::string& chatText) {
  if (!isOpen) {
    mUnReadMsg = std::min(mUnReadMsg + 1, static_cast<int>(kChatLogLines));
    if (auto* c = mMsgCounterText.get()) {
      c->text = unreadBadgeText(mUnReadMsg);
      c->fontSize = c->text.size() > 2 ? mCountFontSize * 0.7f : mCountFontSize;
    }
    if (auto* t = mTicker.get()) {
      t->setActive(true);
      auto& tw = device().tweens();
      tw.killTweensOf(*t, true);  // a punch already under way ends at full size first
      tw.punchScale(*t, {1, 1, 1}, 0.5f, 5, 1);
    }
    if (auto* s = mSoundMgr.get())
      if (auto* m = s->getComponent<SoundManager>()) m->playSfx(sound::kTap);
  }
  appendLine(othersChatLine(chatText));
  scrollToEnd();
}

// Each line begins with its line break, and no line holds another one.
void ChatComp::appendLine(const std::string& line) {
  auto* a = mChatArea.get();
  if (!a) return;
  a->text += line;
  if (++mLogLines <= kChatLogLines) return;
  // The search starts at 1 to skip the oldest line's own break: "\na\nb" finds 2 and leaves "\nb".
  // If there is no second break, only the line just added is kept.
  const size_t second = a->text.find('\n', 1);
  a->text.erase(0, second == std::string::npos ? a->text.size() - line.size() : second);
  --mLogLines;
}

void ChatComp::scrollToEnd() {
  auto* s = mScorllRect.get();
  if (!s) return;
  s->normalizedPosition.y = 0;
  // Coasting on towards the end keeps the view there as the log grows.
  s->velocity = {0, -100.0f / std::max(1.0f, s->scrollRange.y)};
}

void ChatComp::open() {
  mUnReadMsg = 0;
  if (auto* t = mTicker.get()) t->setActive(false);
  if (auto* o = mChatOpenedImage.get()) o->setActive(true);
  if (auto* c = mChatClosedImage.get()) c->setActive(false);
  if (auto* in = mChatInput.get()) in->focus();  // ready to type
  auto* root = mChatRoot.get();
  auto* target = mChatInTarget.get();
  if (!root || !target) return;
  auto& tw = device().tweens();
  // A slide still running would pull the panel the other way.
  tw.killTweensOf(*root);
  tw.moveWorldX(*root, target->worldPosition().x, kSlideSeconds).onComplete([this] { isOpen = true; });
}

void ChatComp::close() {
  if (auto* o = mChatOpenedImage.get()) o->setActive(false);
  if (auto* c = mChatClosedImage.get()) c->setActive(true);
  if (auto* in = mChatInput.get()) in->endEdit();
  auto* root = mChatRoot.get();
  if (!root) return;
  auto& tw = device().tweens();
  tw.killTweensOf(*root);
  tw.moveWorldX(*root, mChatInitX, kSlideSeconds).onComplete([this] { isOpen = false; });
}

void ChatComp::toggleChat() {
  if (isOpen) close();
  else open();
}

}  // namespace zepo
