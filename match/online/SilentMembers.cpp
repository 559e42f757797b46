// Members that stay connected and send nothing: the master plays a turn
// whose move never came, and takes an acknowledgement that never came as
// given, so no silent or lost message holds the table.
#include <algorithm>
#include <string>

#include "cards/Card.h"
#include "cards/Player.h"
#include "table/HandRules.h"
#include "engine/Device.h"
#include "match/online/MultiplayerManager.h"
#include "table/TableState.h"

namespace zepo {

// Every table watches the turn it begins; only the member that is master
// when the watch ends acts, so a master that leaves hands it on.
void MultiplayerManager::watchTurn(int serial, int player) {
  startCoroutine(watchTurnTask(serial, player));
}

engine::Task MultiplayerManager::watchTurnTask(int serial, int player) {
  co_await engine::seconds(table::kTurnSeconds + kSilentGrace);
  if (mMoves.serial == serial) playTurnFor(player, "sent no move in its turn");
}

// A move of the member beat the master's move for its turn, and the turn is
// still open: when nothing more comes, the master plays the rest of it.
engine::Task MultiplayerManager::rewatchTurnTask(int serial, int player, int moves) {
  co_await engine::seconds(kSilentGrace + kAckTimeout);
  if (mMoves.serial == serial && mMoves.moves == moves) playTurnFor(player, "sent nothing after its move");
}

// The master's move for a member whose own never came. If its move is on
// the way after all, the room relays it first and every table refuses this.
void MultiplayerManager::playTurnFor(int player, const std::string& why) {
  OnlineTable* gs = mGameComp;
  if (!gs || !mRoom->isMasterClient() || mTurnDecided) return;
  if (gs->mIsEndGame || gs->mIsGameOver || mMoves.done() || mMoves.playedFor) return;
  Player* p = gs->playerById(player);
  if (!p || !p->mIsActive) return;  // a departure passes its turn on
  device().log().debug("member " + std::to_string(player) + " " + why + "; the master plays it");
  // With the moves of the turn seen here: one that reaches the room before
  // this message was made in time and wins over it.
  sendToAll(msg::TurnPlayedFor{player, device().random().range(0, 4), mMoves.moves});
}

// On every table, in the room's order: the turn's time-out move, as its own
// member would have made it. A colour that is due; else a number card the
// rules choose; else one card is taken (after two takes, the turn passes).
void MultiplayerManager::onTurnPlayedFor(int player, int colour, int sender, std::optional<int> seen) {
  OnlineTable* gs = mGameComp;
  Player* p = seatedPlayer(player, "onTurnPlayedFor");
  if (!gs || !p) return;
  const std::string who = "member " + std::to_string(player);
  const bool inTurn = p->mSeatID == gs->mCurPlayerIndex && mMoves.player == player;
  if (!inTurn || gs->mIsEndGame || gs->mIsGameOver) return refuse("onTurnPlayedFor", sender, who + ": not its turn");
  // Sent while it was away and relayed after it left: its departure passes
  // the turn on instead.
  if (!p->mIsActive) return refuse("onTurnPlayedFor", sender, who + ": it has left");
  if (mMoves.done() || mMoves.playedFor || (seen && mMoves.moves > *seen)) {
    refuse("onTurnPlayedFor", sender,
           who + (mMoves.done() || mMoves.playedFor ? ": its move came first" : ": a move of its reached the room first"));
    // Its move may still leave the turn unfinished (a take, then silence):
    // watch it once more rather than leave it open.
    if (!mMoves.done() && !mMoves.playedFor) startCoroutine(rewatchTurnTask(mMoves.serial, player, mMoves.moves));
    return;
  }
  mMoves.playedFor = true;
  if (p->mSeatID == 0) gs->onOwnTurnPlayedFor();
  if (mMoves.colourDue) {
    mMoves.colourDue = false;
    ++mMoves.moves;
    if (p->mSeatID == 0) gs->applyOwnColour(colour);
    else gs->onColorChangedByOther(colour);
    return;
  }
  if (!mMoves.laid) {
    if (Card* card = ZEPO{}.getTimeOutCard(p->mCards, gs->DROPPED_CARD_RANK, gs->DROPPED_CARD_COLOR)) {
      layFor(*p, *card);
      return;
    }
  }
  if (mMoves.timeOutTook) {
    // Both takes made: the drawer's own acknowledgement, which never came.
    mMoves.passed = true;
    onNewCardTakenACK(player);
    return;
  }
  if (mMoves.took) mMoves.timeOutTook = true;
  mMoves.took = true;
  mMoves.passed = true;
  ++mMoves.moves;
  onTakeShown();
  // Every table, the silent member's own too, acknowledges it as another's draw.
  gs->onOtherPlayerDeckTap(p->mSeatID);
}

// Restarted by every acknowledgement counted, on every table.
void MultiplayerManager::armAckTimeout() {
  cancelInvoke(Calls::ackTimedOut);
  invoke(Calls::ackTimedOut, kAckTimeout);
}

std::string MultiplayerManager::missingAcks(const std::vector<int>& from) const {
  std::string out;
  if (!mGameComp) return out;
  for (int seat = 0; Player* p = mGameComp->playerAtSeat(seat); ++seat)
    if (p->mIsActive && p->isRealNWPlayer() && std::find(from.begin(), from.end(), p->mID) == from.end())
      out += (out.empty() ? "" : " ") + std::to_string(p->mID);
  return out.empty() ? "none" : out;
}

void MultiplayerManager::ackTimedOut() {
  OnlineTable* gs = mGameComp;
  if (!gs || !mRoom->isMasterClient() || mTurnDecided || gs->mIsEndGame || gs->mIsGameOver) return;
  // A mover still in its turn (a take it may lay after, a colour to come)
  // owes nothing yet; its turn's own time-out comes first.
  if (gs->mCurPlayerIndex != -1 && !mMoves.done()) return;
  auto say = [this](const char* what, const std::vector<int>& from) {
    device().log().debug(std::string("no ") + what + " from member " + missingAcks(from) + " within " +
                         std::to_string(kAckTimeout).substr(0, 3) + " s: taken as given");
  };
  if (gs->mCurPlayerIndex == -1) {
    if (mOpeningSent || mDealAck == 0) return;
    say("dealACK", mDealAckFrom);
    setTurn(ACTION_CARDS::None);
  } else if (mMoves.laid) {
    if (mTurnOverAck == 0) return;
    say("onAckTurnOver", mTurnOverAckFrom);
    setTurn(lastAct);
  } else if (mNewCardAck > 0) {
    say("onNewCardTakenACK", mNewCardAckFrom);
    setTurn(ACTION_CARDS::None);
  }
}

}  // namespace zepo
