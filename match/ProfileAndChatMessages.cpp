// The table's receivers of the profile and chat messages, and the chat
// button.
#include "engine/Device.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "match/online/MultiplayerManager.h"

namespace zepo {

void GameScene::registerProfileAndChatMessages() {
  MultiplayerManager& mm = *mMultiplayerMgr;
  using M = MultiplayerManager;
  mm.registerMessage("onProfileInfoUpdate", [this](const room::Args& a, int sender) {
    const auto id = M::intArg(a, 0), pic = M::intArg(a, 1);
    const auto name = M::stringArg(a, 2), url = M::stringArg(a, 3);
    // One missing or mistyped argument drops the whole message, so updateProfileInfo is not called
    // with half a profile. The test must come before the values are dereferenced below.
    if (!id || !pic || !name || !url) {
      device().log().debug("ignored onProfileInfoUpdate from " + std::to_string(sender) + ": malformed");
      return;
    }
    // A member speaks for its own seat only.
    if (*id != sender) {
      device().log().debug("ignored onProfileInfoUpdate from " + std::to_string(sender) + " for member " +
                           std::to_string(*id));
      return;
    }
    updateProfileInfo(*id, *pic, *name, *url);
  });
  mm.registerMessage("onReceivedChatMessge", [this](const room::Args& a, int sender) {
    const auto name = M::stringArg(a, 0), text = M::stringArg(a, 1);
    const auto from = M::intArg(a, 2);
    // The sender's number comes from the room, the third argument from the message itself. Member
    // 3 signing a line as member 2 is dropped and logged.
    if (!name || !text || !from || *from != sender) {
      device().log().debug("ignored onReceivedChatMessge from " + std::to_string(sender));
      return;
    }
    // Name and text are both cut before they are joined into the line the chat shows.
    if (auto* chat = mChatComp.get()) chat->onOthersChat(othersChatText(cutChatName(*name), cutChatLine(*text)));
  });
}

void GameScene::onChatButtonTap() {
  // Chat opens only in a running game, online or against computer players. Before that a tap does
  // nothing.
  if (!(mMultiplayerMgr && mMultiplayerMgr->mGameStarted) && !mIsFakeAIGameStarted) return;
  if (auto* chat = mChatComp.get()) chat->toggleChat();
}

}  // namespace zepo
