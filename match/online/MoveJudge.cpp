// The moves members send, each judged by the rules on every table before it
// is applied. Every table holds the whole table and applies the same moves
// in the room's one order (the local player's own too, when they come back),
// so every table refuses the same moves: a refused move is applied nowhere
// and the turn runs on as if that player had done nothing.
#include <algorithm>
#include <string>

#include "cards/Card.h"
#include "cards/Player.h"
#include "table/HandRules.h"
#include "engine/Device.h"
#include "match/online/MultiplayerManager.h"
#include "table/CardValue.h"

namespace zepo {

void MultiplayerManager::refuse(const std::string& message, int sender, const std::string& why) const {
  device().log().debug("ignored " + message + " from " + std::to_string(sender) + ": " + why);
}

void MultiplayerManager::beginTurnMoves(const Player& p) {
  const int serial = mMoves.serial + 1;
  mMoves = TurnMoves{};
  mMoves.player = p.mID;
  mMoves.serial = serial;
}

std::string MultiplayerManager::judgeTurn(const Player& p, int sender) const {
  const bool inTurn = mGameComp && p.mSeatID == mGameComp->mCurPlayerIndex && mMoves.player == p.mID;
  // Even a turn that ran out is played by its own member (or, when it stays
  // silent, by the master's onTurnPlayedFor): a move for it from anyone else
  // could cross a move it made in time.
  if (!inTurn) return "not its turn";
  if (p.mID != sender) return "not its member";
  if (mGameComp->mIsEndGame || mGameComp->mIsGameOver) return "the game is over";
  if (mMoves.playedFor) return "the master played this turn";
  if (mMoves.done()) return "its turn is over";
  return {};
}

std::string MultiplayerManager::judgeLay(const Player& p, int sender, const Card& card) const {
  if (auto why = judgeTurn(p, sender); !why.empty()) return why;
  if (mMoves.laid) return "a card is laid already this turn";
  const OnlineTable& gs = *mGameComp;
  if (!ZEPO::isPlayable(card, gs.DROPPED_CARD_RANK, gs.DROPPED_CARD_COLOR))
    return "the card may not be laid on colour " + std::to_string(gs.DROPPED_CARD_COLOR) + " rank " +
           std::to_string(gs.DROPPED_CARD_RANK);
  return {};
}

// One voluntary take a turn; a turn that runs out after it takes one more
// (the time-out's move), and nothing after that.
std::string MultiplayerManager::judgeTake(const Player& p, int sender, bool timeOut) const {
  if (auto why = judgeTurn(p, sender); !why.empty()) return why;
  if (mMoves.laid) return "a card is laid already this turn";
  if (mMoves.took && !(timeOut && !mMoves.timeOutTook)) return "a card is taken already this turn";
  return {};
}

// The offer and its withdrawal come with two cards in hand (before the card
// is laid, before the take); the call with one or two.
std::string MultiplayerManager::judgeZepo(const Player& p, int sender, const std::string& message) const {
  if (auto why = judgeTurn(p, sender); !why.empty() && !(mMoves.laid && why == "its turn is over")) return why;
  const size_t n = p.mCards.size();
  if (message == msg::ZepoAnnounced::kName) {
    if (n == 1 || n == 2) return {};
  } else if (message == msg::ZepoShown::kName) {
    if (n == 2 && !mMoves.laid) return {};
  } else if (n == 2 && !mMoves.took && !mMoves.laid) {
    return {};
  }
  return "not with " + std::to_string(n) + " cards in hand";
}

void MultiplayerManager::layFor(Player& p, Card& card) {
  OnlineTable& gs = *mGameComp;
  // A new step: the take's acknowledgements before it decide nothing now.
  cancelInvoke(Calls::ackTimedOut);
  ++mMoves.moves;
  mAckSerial = mMoves.serial;
  mAckTake = 0;
  mMoves.laid = true;
  mMoves.laidAction = card.ACTION;
  mMoves.colourDue = table::waitsForColour(card.ACTION);
  gs.DROPPED_CARD_COLOR = card.COLOR;
  gs.DROPPED_CARD_RANK = card.RANK;
  card.turnUpCard(true);
  gs.dropACard(p.mSeatID, card);
}

void MultiplayerManager::registerMoveMessages() {
  // The player a move names (its first argument), when it is seated; else null.
  auto named = [this](const room::Args& a, const char* msg) -> Player* {
    auto n = msg::argAs<int32_t>(a, 0);
    if (!n) {
      device().log().debug(std::string("ignored ") + msg + ": no player");
      return nullptr;
    }
    return seatedPlayer(*n, msg);
  };
  // A move of the local player that comes back refused: its table stops
  // waiting for it.
  auto refused = [this](const char* msg, int sender, const std::string& why) {
    refuse(msg, sender, why);
    if (sender == localNumber() && mGameComp) mGameComp->onOwnMoveRefused();
  };
  registerMessage(msg::CardDropped::kName, [this, named, refused](const room::Args& a, int sender) {
    const char* msg = msg::CardDropped::kName;
    Player* p = named(a, msg);
    if (!p) return;
    auto m = msg::CardDropped::decode(a);
    if (!m) return refused(msg, sender, "no card");
    Card* card = p->getCard(m->colour, m->rank, m->action, m->score);
    if (!card) {
      if (auto why = judgeTurn(*p, sender); !why.empty()) return refused(msg, sender, why);
      return refused(msg, sender, "the hand holds no such card");
    }
    if (auto why = judgeLay(*p, sender, *card); !why.empty()) return refused(msg, sender, why);
    layFor(*p, *card);
  });
  registerMessage(msg::NewCardToPlayer::kName, [this, named, refused](const room::Args& a, int sender) {
    const char* msg = msg::NewCardToPlayer::kName;
    Player* p = named(a, msg);
    if (!p) return;
    const bool timeOut = msg::NewCardToPlayer::decode(a)->timeOut;
    if (auto why = judgeTake(*p, sender, timeOut); !why.empty()) return refused(msg, sender, why);
    if (mMoves.took) mMoves.timeOutTook = true;
    mMoves.took = true;
    ++mMoves.moves;
    onTakeShown();
    if (p->mSeatID == 0) mGameComp->onOwnTakeRelayed();
    else mGameComp->onOtherPlayerDeckTap(p->mSeatID);
  });
  registerMessage(msg::ColourChanged::kName, [this, refused](const room::Args& a, int sender) {
    const char* msg = msg::ColourChanged::kName;
    auto m = msg::ColourChanged::decode(a);
    auto c = m ? std::optional<int32_t>(m->value) : std::nullopt;
    if (!c || *c < 0 || *c > 3) return refused(msg, sender, "no colour");
    Player* p = mGameComp ? mGameComp->playerAtSeat(mGameComp->mCurPlayerIndex) : nullptr;
    if (!p || p->mID != sender || mMoves.player != sender) return refused(msg, sender, "not in its turn");
    if (mMoves.playedFor) return refused(msg, sender, "the master played this turn");
    if (!mMoves.colourDue) return refused(msg, sender, "no wild or +4 of its waits for a colour");
    mMoves.colourDue = false;
    ++mMoves.moves;
    if (p->mSeatID == 0) mGameComp->applyOwnColour(*c);
    else mGameComp->onColorChangedByOther(*c);
  });
  // The offer of the ZEPO call, its withdrawal and the call itself.
  for (const char* msg : {msg::ZepoShown::kName, msg::ZepoHidden::kName, msg::ZepoAnnounced::kName}) {
    registerMessage(msg, [this, named, msg](const room::Args& a, int sender) {
      Player* p = named(a, msg);
      if (!p) return;
      if (auto why = judgeZepo(*p, sender, msg); !why.empty()) return refuse(msg, sender, why);
      const std::string m = msg;
      if (m == msg::ZepoShown::kName) {
        p->mIsZEPOdisplayed = true;
      } else if (m == msg::ZepoHidden::kName) {
        p->mIsZEPOdisplayed = false;
      } else {
        mGameComp->makeZEPOAnnouncement(p->mSeatID);
        p->mIsZEPOdisplayed = false;
      }
    });
  }
  // The master's move for a member that stayed silent through its turn.
  registerMessage(msg::TurnPlayedFor::kName, [this](const room::Args& a, int sender) {
    auto m = msg::TurnPlayedFor::decode(a);
    if (!m || m->colour < 0 || m->colour > 3) return refuse("onTurnPlayedFor", sender, "no player or colour");
    // Optional: the moves of the turn the master had seen; an older master sends none.
    onTurnPlayedFor(m->player, m->colour, sender, m->moves);
  }, SenderRule::MasterOnly);
}

}  // namespace zepo
