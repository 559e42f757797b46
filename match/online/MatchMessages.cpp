// The receivers of the match's messages: the deal, the moves and draws, the
// acknowledgements that gate the turn, and the master's decisions.
#include <algorithm>
#include <string>

#include "cards/Card.h"
#include "cards/Player.h"
#include "engine/Device.h"
#include "match/online/MultiplayerManager.h"
#include "table/CardValue.h"

namespace zepo {

namespace {
std::optional<ACTION_CARDS> actionOf(std::optional<int32_t> v) {
  if (!v || !table::isAction(*v)) return std::nullopt;
  return static_cast<ACTION_CARDS>(*v);
}
}  // namespace

void MultiplayerManager::registerMatchMessages() {
  using R = SenderRule;
  auto none = [this](void (MultiplayerManager::*f)()) {
    return [this, f](const room::Args&, int) { (this->*f)(); };
  };
  // Only the master breaks a room up, starts, deals, decides and ends a game.
  registerMessage(msg::LeaveRoom::kName, none(&MultiplayerManager::onLeaveRoom), R::MasterOnly);
  registerMessage(msg::WaitTimeOver::kName, none(&MultiplayerManager::onWaitTimeOver), R::MasterOnly);
  registerMessage(msg::CardIndices::kName, [this](const room::Args& a, int) {
    auto m = msg::CardIndices::decode(a);
    if (!m) return device().log().debug("ignored setCardIndices: no index list");
    setCardIndices(std::vector<int>(m->list.begin(), m->list.end()));
  }, R::MasterOnly);
  registerMessage(msg::NextPlayerTurn::kName, [this](const room::Args& a, int) {
    auto m = msg::NextPlayerTurn::decode(a);
    if (!m) return device().log().debug("ignored setNextPlayerTurn: no player");
    setNextPlayerTurn(m->player);
  }, R::MasterOnly);
  registerMessage(msg::CatchToPlayer::kName, [this](const room::Args& a, int) {
    if (auto m = msg::CatchToPlayer::decode(a)) onCatchToPlayer(m->player);
  }, R::MasterOnly);
  registerMessage(msg::ReloadDeck::kName, [this](const room::Args& a, int) {
    auto m = msg::ReloadDeck::decode(a);
    if (!m || m->value < 1 || m->value > kDeckSize) return device().log().debug("ignored onReloadDeck: no card count");
    onReloadDeck(m->value);
  }, R::MasterOnly);
  registerMessage(msg::GameResult::kName, [this](const room::Args& a, int) {
    auto m = msg::GameResult::decode(a);
    if (!m) return device().log().debug("ignored onGameResultRecvd: no order");
    std::vector<int> order;
    for (int id : m->list)
      if (seatedPlayer(id, "onGameResultRecvd") && std::find(order.begin(), order.end(), id) == order.end())
        order.push_back(id);
    mGameComp->showResult(order);
  }, R::MasterOnly);
  registerMessage(msg::PlayAgain::kName, [this](const room::Args& a, int) {
    // Names who asked; a master that does not say is still obeyed.
    onPlayAgain(msg::PlayAgain::decode(a).requester);
  }, R::MasterOnly);

  // Acknowledgements: from any member, counted by who sent them.
  // Each only for the step it acknowledges: the deal before the first turn,
  // a card laid in this turn, a card taken in this turn.
  registerMessage(msg::DealAck::kName, [this](const room::Args&, int sender) {
    if (!mGameComp || mGameComp->mCurPlayerIndex != -1) return refuse("dealACK", sender, "the game has begun");
    dealACK(sender);
  });
  registerMessage(msg::AckTurnOver::kName, [this](const room::Args& a, int sender) {
    auto m = msg::AckTurnOver::decode(a);
    auto act = actionOf(m ? std::optional<int32_t>(m->action) : std::nullopt);
    if (!act) return device().log().debug("ignored onAckTurnOver: no action");
    if (!mMoves.laid) return refuse("onAckTurnOver", sender, "no card was laid this turn");
    // The turn it acknowledges; an older member names none.
    if (m->turn && *m->turn != mMoves.serial)
      return refuse("onAckTurnOver", sender, "for another turn");
    onAckTurnOver(sender, *act);
  });
  registerMessage(msg::NewCardTaken::kName, [this](const room::Args& a, int sender) {
    if (!mMoves.took) return refuse("onNewCardTakenACK", sender, "no card was taken this turn");
    // The turn and take it acknowledges; an older member names neither.
    const msg::NewCardTaken m = msg::NewCardTaken::decode(a);
    if (m.turn && *m.turn != mMoves.serial)
      return refuse("onNewCardTakenACK", sender, "for another turn");
    if (m.take && *m.take != mMoves.takes())
      return refuse("onNewCardTakenACK", sender, "for another take");
    if (sender == mMoves.player) {
      // The drawer's own: it lays nothing, and the turn is over. After the
      // master's take for it, its table acknowledges that take once.
      const bool counted = std::count(mNewCardAckFrom.begin(), mNewCardAckFrom.end(), sender) > 0;
      if (mMoves.laid) return refuse("onNewCardTakenACK", sender, "it laid a card after its take");
      if ((mMoves.passed && !mMoves.playedFor) || (mMoves.playedFor && counted))
        return refuse("onNewCardTakenACK", sender, "its turn is over");
      mMoves.passed = true;
    }
    onNewCardTakenACK(sender);
  });
  registerMessage(msg::AskMasterToSetTurn::kName, [this](const room::Args& a, int) {
    auto m = msg::AskMasterToSetTurn::decode(a);
    auto act = actionOf(m ? std::optional<int32_t>(m->value) : std::nullopt);
    if (!act) return device().log().debug("ignored onAskMasterToSetTurn: no action");
    onAskMasterToSetTurn(*act);
  });
  registerMessage(msg::PlayAgainRequest::kName, [this](const room::Args&, int sender) {
    if (!mRoom->isMasterClient()) return;
    if (!mIsPlayAgainSentToAll && !rematchAllowed())
      return refuse("onPlayAgainReqToMaster", sender, "its game is not over in a full private room");
    onPlayAgainReqToMaster(sender);
  });
  registerMessage(msg::CardCreatedAck::kName, [this](const room::Args&, int sender) {
    if (mRoom->isMasterClient()) cardCreatedAck(sender);
  });
  registerMoveMessages();
}

void MultiplayerManager::onReloadDeck(int count) {
  mGameComp->mRefillOwed += count;
  mRefills.push_back(count);
  if (!mRefilling) startCoroutine(runRefills());
}

engine::Task MultiplayerManager::runRefills() {
  mRefilling = true;
  while (!mRefills.empty() && mGameComp) {
    const int n = mRefills.front();
    mRefills.pop_front();
    co_await mGameComp->onDeckEmpty(n);
  }
  mRefilling = false;
}

void MultiplayerManager::setCardIndices(const std::vector<int>& indices) {
  mMoves = TurnMoves{};
  if (isConnected()) mRoom->setBackgroundTimeout(30);
  mRefillPromised = 0;
  mGameComp->mRefillMoved = 0;
  mGameComp->mRefillOwed = 0;
  mGameComp->updateCardIndices(indices);
}

bool MultiplayerManager::countAck(int32_t& counter, std::vector<int>& from, int sender) {
  if (counter == 0) from.clear();  // a new step: the counter was cleared
  if (std::find(from.begin(), from.end(), sender) != from.end()) return false;
  ++counter;
  from.push_back(sender);
  return true;
}

void MultiplayerManager::onTakeShown() {
  // Each take is acknowledged by itself: those of an earlier take in this
  // turn must not stand in for the drawer's own of the last one.
  mNewCardAck = 0;
  mNewCardAckFrom.clear();
  mAckSerial = mMoves.serial;
  mAckTake = mMoves.takes();
}

void MultiplayerManager::dealACK(int sender) {
  if (!countAck(mDealAck, mDealAckFrom, sender)) return;
  armAckTimeout();
  if (!mRoom->isMasterClient() || mGameComp->mCurPlayerIndex != -1) return;
  if (countComplete(mDealAck)) setTurn(ACTION_CARDS::None);
}

void MultiplayerManager::setNextPlayerTurn(int playerID) {
  Player* p = seatedPlayer(playerID, "setNextPlayerTurn");
  if (!p) return;
  mTurnOverAck = 0;
  mNewCardAck = 0;
  mTurnDecided = false;
  cancelInvoke(Calls::ackTimedOut);
  beginTurnMoves(*p);
  watchTurn(mMoves.serial, p->mID);
  OnlineTable& gs = *mGameComp;
  gs.lastCardType = ACTION_CARDS::None;
  gs.mCurPlayerIndex = p->mSeatID;
  gs.setTurn();
}

void MultiplayerManager::onAckTurnOver(int sender, ACTION_CARDS action) {
  if (!countAck(mTurnOverAck, mTurnOverAckFrom, sender)) return;
  armAckTimeout();
  if (!mRoom->isMasterClient()) return;
  lastAct = action;
  // Half a second after the count is complete, not after each one.
  if (countComplete(mTurnOverAck)) startCoroutine(invokeTurnOver());
}

engine::Task MultiplayerManager::invokeTurnOver() {
  co_await engine::seconds(0.5);
  if (mRoom->isMasterClient() && mTurnOverAck > 0 && countComplete(mTurnOverAck)) setTurn(lastAct);
}

void MultiplayerManager::onNewCardTakenACK(int sender) {
  if (!countAck(mNewCardAck, mNewCardAckFrom, sender)) return;
  armAckTimeout();
  if (mRoom->isMasterClient() && countComplete(mNewCardAck)) setTurn(ACTION_CARDS::None);
}

void MultiplayerManager::onAskMasterToSetTurn(ACTION_CARDS action) {
  if (!mRoom->isMasterClient()) {
    device().log().debug("im not MASTER");
    return;
  }
  device().log().debug("im  MASTER");
  // Only a count that is complete: an early ask must not cut a step short
  // on members still showing it.
  if (mTurnDecided) return;
  if ((mTurnOverAck > 0 && countComplete(mTurnOverAck)) || (mNewCardAck > 0 && countComplete(mNewCardAck)))
    setTurn(action);
}

}  // namespace zepo
