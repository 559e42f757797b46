// The table's receivers of the profile and chat messages, and the chat
// button.
#include "engine/Device.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "match/online/MultiplayerManager.h"

namespace zepo {

// Runs from start() once mMultiplayerMgr is set, as the pointer is used here without a test. Each
// handler decodes first and drops what does not decode with a debug line.
void GameScene::registerProfileAndChatMessages() {
  MultiplayerManager& mm = *mMultiplayerMgr;
  mm.registerMessage(msg::ProfileInfo::kName, [this](const room::Args& a, int sender) {
    const auto m = msg::ProfileInfo::decode(a);
    if (!m) {
      device().log().debug("ignored onProfileInfoUpdate from " + std::to_string(sender) + ": malformed");
      return;
    }
    // A member speaks for its own seat only.
    if (m->player != sender) {
      device().log().debug("ignored onProfileInfoUpdate from " + std::to_string(sender) + " for member " +
                           std::to_string(m->player));
      return;
    }
    updateProfileInfo(m->player, m->picture, m->name, m->url);
  });
  mm.registerMessage(msg::ChatLine::kName, [this](const room::Args& a, int sender) {
    const auto m = msg::ChatLine::decode(a);
    // The decode result is tested first, so `from` is read only from a line that decoded. Both
    // refusals share one log text.
    if (!m || m->from != sender) {
      device().log().debug("ignored onReceivedChatMessge from " + std::to_string(sender));
      return;
    }
    if (auto* chat = mChatComp.get()) chat->onOthersChat(othersChatText(cutChatName(m->name), cutChatLine(m->text)));
  });
}

void GameScene::onChatButtonTap() {
  // The chat opens only while a game runs, either a started online one or the one flagged by
  // mIsFakeAIGameStarted; before that the tap does nothing.
  if (!(mMultiplayerMgr && mMultiplayerMgr->mGameStarted) && !mIsFakeAIGameStarted) return;
  if (auto* chat = mChatComp.get()) chat->toggleChat();
}

}  // namespace zepo
