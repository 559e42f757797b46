/*
 * Builds the match chat under the table and hands its objects to the components that run it:
 * ChatComp gets the panel, its slide target, the log, the input and the badge, while GameScene
 * gets the ChatComp and the chat button. The log is a masked scroll list whose "Content" and
 * "Text" children ChatLogView looks up by name on each update, so renaming either stops the log's
 * layout. The opened look, the unread badge and the button itself start switched off.
 */
#include "match/ChatLayout.h"

#include "engine/ui/Image.h"
#include "engine/ui/RectMask.h"
#include "engine/ui/ScrollList.h"
#include "engine/ui/TextInput.h"
#include "match/ChatComp.h"
#include "match/ChatLogView.h"
#include "match/GameScene.h"

namespace zepo {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {
constexpr Vec2 kPanel{640, 840};
// Half the canvas, since positions here count from the centre. The panel is 640 wide: centred at
// kEdge + 340 its left side is 20 past the edge, and at kEdge - 350 its right side is 30 inside
// it.
constexpr float kEdge = engine::kCanvasWidth / 2;
}  // namespace

void buildChat(LookBuilder& b, GameObject& table, GameScene& gs) {
  auto& chat = b.node("Chat", &table, {0, 0}, {engine::kCanvasWidth, engine::kCanvasHeight});
  auto& comp = chat.addComponent<ChatComp>();
  gs.mChatComp = chat.getRef<ChatComp>();

  // Closed, the panel waits just past the right edge; open, it stands at
  // the marker.
  auto& root = b.panel("ChatPanel", &chat, {kEdge + kPanel.x / 2 + 20, -40}, kPanel, true);
  comp.mChatRoot = root.ref();
  comp.mChatInTarget = b.node("ChatInTarget", &chat, {kEdge - kPanel.x / 2 - 30, -40}, {10, 10}).ref();
  b.heading("title", &root, "Chat", {0, kPanel.y / 2 - 60}, {kPanel.x - 60, 70});

  auto& log = b.image("Log", &root, "", {0, 30}, {kPanel.x - 60, 560}, true, Color(0, 0, 0, 0.25f));
  log.addComponent<engine::RectMask>();
  auto& scroll = log.addComponent<engine::ScrollList>();
  scroll.horizontal = false;
  log.addComponent<ChatLogView>();
  comp.mScorllRect = log.getRef<engine::ScrollList>();
  auto& content = b.node("Content", &log, {0, 0}, {kPanel.x - 60, 560});
  auto& area = b.text("Text", &content, "", {0, 0}, {kPanel.x - 90, 560}, 30);
  area.getComponent<engine::Text>()->align = engine::TextAlign::Left;
  comp.mChatArea = area.getRef<engine::Text>();

  auto& input = b.textInput("Input", &root, "Say something", {-90, -kPanel.y / 2 + 80}, {400, 90});
  // The same limit cutChatLine cuts to, so the field and the log agree on the longest line.
  input.getComponent<engine::TextInput>()->characterLimit = kChatLineLimit;
  comp.mChatInput = input.getRef<engine::TextInput>();
  // What is typed against what a line may hold, so the cut is no surprise.
  auto& typed = b.text("Count", &root, "", {60, -kPanel.y / 2 + 145}, {400, 36}, 24, Color(1, 1, 1, 0.7f));
  typed.getComponent<engine::Text>()->align = engine::TextAlign::Right;
  comp.mChatCount = typed.getRef<engine::Text>();
  // The captured reference holds because the button sits below the Chat node that owns comp.
  b.button("Send", &root, "Send", {205, -kPanel.y / 2 + 80}, {150, 90}, [&comp] { comp.onChatSubmit(); },
           sprites::kGreenButton);

  // The chat button: a transparent tap target over its two looks.
  auto& button = b.button("ChatIcon", &table, "", {880, 470}, {90, 90}, [&gs] { gs.onChatButtonTap(); });
  button.getComponent<engine::Image>()->color = Color(1, 1, 1, 0);
  comp.mChatClosedImage = b.image("closed", &button, sprites::kChatIcon, {0, 0}, {90, 90}).ref();
  auto& opened = b.image("opened", &button, sprites::kCloseButton, {0, 0}, {80, 80});
  opened.setActive(false);
  comp.mChatOpenedImage = opened.ref();
  auto& ticker = b.image("ticker", &button, sprites::kUnreadBadge, {36, 36}, {50, 50});
  auto& count = b.text("count", &ticker, "0", {0, 2}, {50, 50}, 28);
  count.getComponent<engine::Text>()->bold = true;
  ticker.setActive(false);
  comp.mTicker = ticker.ref();
  // Hidden until play needs it: resetForNewGame switches it on through mChatIcon, and onGameOver
  // and showResult switch it off.
  button.setActive(false);
  gs.mChatIcon = button.ref();
}

}  // namespace zepo
