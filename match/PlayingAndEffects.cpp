// A card's flight to the pile, its landing effect, the colour choice and the
// effect badges.
#include "cards/CardKinds.h"
#include "engine/Device.h"
#include "match/GameScene.h"
#include "match/TableSound.h"
#include "match/online/MultiplayerManager.h"
#include "table/Move.h"

namespace zepo {

// Handles the local player's tap, always for seat 0. Offline the card flies at once; online only
// the move is sent, and the card stays in the hand until the relay.
void GameScene::onCardSelected(engine::GameObject* cardObj) {
  if (mIsTimeOut || misCardTap || !cardObj) return;
  Card* card = cardObj->getComponent<Card>();
  Player* me = playerAtSeat(0);
  if (!card || !me) return;
  // The model is asked before any flag is set or the timer stopped, so a refused card leaves the
  // player free to tap another.
  if (modelled() && !applyToModel(table::Move::lay(0, valueOf(*card).id, tableNow()), "a tap")) return;
  mIsCardDropped = true;
  misCardTap = true;
  stopTimer(0);
  dehighlightPlayerCards();
  // Online the card is laid when the room relays it back, in the one order
  // every table applies moves.
  if (!mMultiplayerMgr->isConnected()) dropACard(0, *card);
  else if (mObserver) mObserver->onMoveSent(*card);
  mMultiplayerMgr->onCardDrop(me->mID, card->COLOR, card->RANK, static_cast<int>(card->ACTION), card->SCORE);
}

// Does its work in two stages: the pile, its colour and rank and the player's hand change at once,
// while the card's effect waits for onCardDropComplete at the end of the flight.
void GameScene::dropACard(int seat, Card& card) {
  auto& d = device();
  stopTimer(seat);
  enableDeck(false);
  if (auto* b = mPlayerZepoBtn.get()) b->setActive(false);
  sound().playSfx(sound::kCard);
  mDroppedCards.push_back(&card);
  DROPPED_CARD_COLOR = card.COLOR;
  DROPPED_CARD_RANK = card.RANK;
  if (mObserver) mObserver->onPlay(seat, card);

  auto& o = card.gameObject();
  const float angle = kLandingAngles[d.random().range(0, 5)];
  auto* target = mDropTarget.get();
  if (target) o.setParent(target, true);
  o.toFront();
  // Copied now because mCurPlayerIndex may have changed by the time the tween completes.
  const int landIndex = mCurPlayerIndex;  // the seat on the move when the card left
  d.tweens().rotateLocal(o, angle, 0.3f);
  engine::Vec3 to{};
  if (target) {
    const engine::Vec3 w = target->worldPosition();
    to = {w.x, w.y, 0};
  }
  engine::Ref<Card> ref = o.getRef<Card>();
  // applyOwnColour reads this count to tell whether a card is still in the air. It drops before
  // onCardDropComplete runs, so a colour taken up there finds the landed card no longer counted.
  ++mInFlight;
  d.tweens().moveLocal(o, to, 0.3f).onComplete([this, landIndex, ref] {
    --mInFlight;
    if (mObserver && ref) mObserver->onLand(landIndex, *ref);
    onCardDropComplete(landIndex);
  });

  if (Player* p = playerAtSeat(seat)) {
    // Removed at take-off, so without a model an empty hand at landing means this was the player's
    // last card.
    std::erase(p->mCards, &card);
    refreshZepoBubble(seat);
    shiftPlaceHolderCard(seat);
    sortCards(*p);
  }
}

// Runs the landed card's effect for index, the seat that was on the move at take-off. Each branch
// leads on by its own route: straight to the turn's end, through a timed call, through dealing a
// penalty, or by waiting for a colour.
void GameScene::onCardDropComplete(int index) {
  mIsCardDropped = false;
  // onPlayerDisconnected reads this to know that our own card is down when it decides whether to
  // ask the master for the next turn.
  if (index == 0) isCardDropComplete = true;
  Card* top = getLastDroppedCard();
  if (!top) return;
  top->turnUpCard(true);
  top->mIsTappable = false;
  enableDeck(false);
  updateBgColor(DROPPED_CARD_COLOR);
  lastCardType = top->ACTION;
  Player* player = playerAtSeat(index);
  if (!player) return;
  const bool model = modelled();
  // The model has applied the card already: whether it ended the game, and
  // who takes its penalty.
  const bool hasCards = model ? !mTable.over : !player->mCards.empty();
  // Gives -1 when there is no next player. Callers must check, because the badge functions use the
  // seat as an array index.
  auto nextSeat = [&]() {
    Player* n = getNextPlayer(player->mID, false);
    return n ? n->mSeatID : -1;
  };
  auto victim = [&]() { return model ? mShown.penaltySeat : nextSeat(); };
  switch (top->ACTION) {
    case ACTION_CARDS::None: setTurnOver(index, false); break;
    case ACTION_CARDS::PluseTwo:
      if (hasCards) {
        showWildCardAnim();
        const int next = victim();
        // With a model the penalty seat can be negative, and then no badge is shown and nothing is
        // dealt.
        if (next >= 0) {
          showPlusCardAnimation(next, mPlusCards[0]);
          startCoroutine(DealNumOfCards(model ? mShown.penaltyCount : kindOf(top->ACTION).penalty, next, true, false));
        }
        sound().playSfxEx(sound::kPlusTwo);
      } else {
        invoke(Calls::onGameOver, 0.5);
      }
      break;
    case ACTION_CARDS::PlusFour:
      // A +4 that ends the game asks for no colour and deals no penalty.
      if (!hasCards) {
        invoke(Calls::onGameOver, 0.5);
      } else if (index == 0) {
        // Only the badge is shown now; the cards are dealt by applyColour once the colour is
        // known.
        if (int next = nextSeat(); next >= 0) showPlusCardAnimation(next, mPlusCards[1]);
        if (!applyWaitingColour()) showColorPicker();
      } else if (player->isRealNWPlayer()) {
        // A remote player's penalty is dealt here, without waiting for the colour, since
        // onColorChangedByOther only recolours the table and acknowledges.
        if (int next = nextSeat(); next >= 0) {
          showPlusCardAnimation(next, mPlusCards[1]);
          startCoroutine(DealNumOfCards(kindOf(top->ACTION).penalty, next, true, true));
        }
      } else {
        const int color = device().random().range(0, 4);
        device().log().debug("NO REAL PLAYER");
        if (int next = nextSeat(); next >= 0) showPlusCardAnimation(next, mPlusCards[1]);
        onColorSelected(color);
      }
      break;
    case ACTION_CARDS::Reverse:
      sound().playSfxEx(sound::kReverse);
      // The model has already applied the Reverse, so its direction is copied; toggling as well
      // could leave the two out of step.
      if (model) mPlayDirection = mTable.direction;
      else mPlayDirection = mPlayDirection == DIRECTION_CLOCKWISE ? DIRECTION_ANTICLOCKWISE : DIRECTION_CLOCKWISE;
      showPlayDirection();
      invoke(Calls::setTurnFinish, 0.8);
      break;
    case ACTION_CARDS::Skip:
      if (int next = nextSeat(); next >= 0) showSkipAnimation(next);
      invoke(Calls::setTurnFinish, 0.8);
      break;
    case ACTION_CARDS::Wild:
      if (index != 0) showWildCardAnim();
      if (!hasCards) {
        invoke(Calls::onGameOver, 0.5);
      } else if (index == 0) {
        if (!applyWaitingColour()) showColorPicker();
      } else if (!player->isRealNWPlayer()) {
        sound().playSfxEx(sound::kDing);
        onColorSelected(device().random().range(0, 4));
      }
      break;
  }
}

// Returns true if a colour had arrived before its card landed, which tells the caller not to open
// the picker. The slot goes back to -1 so the colour is used once.
bool GameScene::applyWaitingColour() {
  if (mOwnColourWaiting < 0) return false;
  const int color = mOwnColourWaiting;
  mOwnColourWaiting = -1;
  applyColour(color);
  return true;
}

// Online, the local choice is only sent and takes effect on its return. Otherwise it goes through
// the model, when there is one, and is shown at once.
void GameScene::onColorSelected(int color) {
  if (mCurPlayerIndex == 0 && mMultiplayerMgr->isConnected()) {
    // Taken when the room relays it back (applyOwnColour); one per wild.
    hideColorPicker();
    if (mColourSent) return;
    mColourSent = true;
    sound().playSfxEx2(sound::kDing);
    mMultiplayerMgr->onColorChanged(color);
    return;
  }
  if (modelled() && !applyToModel(table::Move::colourOf(mCurPlayerIndex, static_cast<CARD_COLORS>(color), tableNow()),
                                   "a colour"))
    return;
  showColourChosen(color);
}

void GameScene::showColourChosen(int color) {
  if (mCurPlayerIndex == 0) sound().playSfxEx2(sound::kDing);
  applyColour(color);
}

void GameScene::applyOwnColour(int color) {
  // Relayed in the same moment as the card (a time-out's card and colour):
  // its +4 must land before the penalty is dealt, as on every other table.
  if (mInFlight > 0) {
    // Held until the card lands, when onCardDropComplete takes it up through applyWaitingColour.
    mOwnColourWaiting = color;
    return;
  }
  applyColour(color);
}

// The shared end of the local, computer and relayed own colour choices. The top card's kind
// decides what follows: a black card without a penalty ends the turn after 0.5 seconds, one with a
// penalty starts the deal.
void GameScene::applyColour(int color) {
  device().log().debug("onColorSelected: " + std::to_string(color));
  if (mObserver) mObserver->onColor(color);
  hideColorPicker();
  Card* top = getLastDroppedCard();
  // Set before the animation and background below, which both read it. With an empty pile the old
  // colour stays.
  if (top) DROPPED_CARD_COLOR = static_cast<CARD_COLORS>(color);
  const CardKind& kind = kindOf(top ? top->ACTION : ACTION_CARDS::None);
  if (top && kind.black && kind.penalty == 0) {
    sound().playSfxEx(sound::kColourApplied);
    invoke(Calls::setTurnFinish, 0.5);
  }
  if (top && kind.black && kind.penalty > 0) {
    device().log().debug("onColorSelected +4");
    sound().playSfxEx(sound::kColourApplied);
    if (modelled()) {
      if (mShown.penaltySeat >= 0) startCoroutine(DealNumOfCards(mShown.penaltyCount, mShown.penaltySeat, true, false));
    } else {
      // Without a model the victim is worked out from the seat on the move, so mCurPlayerIndex
      // must still be the player who laid the card.
      Player* cur = playerAtSeat(mCurPlayerIndex);
      Player* next = cur ? getNextPlayer(cur->mID, false) : nullptr;
      if (next) startCoroutine(DealNumOfCards(kind.penalty, next->mSeatID, true, false));
    }
  }
  showColorChangeAnim();
  updateBgColor(DROPPED_CARD_COLOR);
}

void GameScene::onColorChangedByOther(int color) {
  DROPPED_CARD_COLOR = static_cast<CARD_COLORS>(color);
  if (mObserver) mObserver->onColor(color);
  showColorChangeAnim();
  updateBgColor(DROPPED_CARD_COLOR);
  // Reports lastCardType, which onCardDropComplete sets when a card lands.
  mMultiplayerMgr->ackCmdExecute(mPlayers[0]->mID, lastCardType);
}

void GameScene::showColorPicker() {
  if (auto* dlg = mColorPickerDlg.get()) showDialog(*dlg, 0.3f);
}

void GameScene::hideColorPicker() {
  auto* dlg = mColorPickerDlg.get();
  // Several paths close the picker, and our own online choice does so twice, on sending and on its
  // return; an inactive picker is left alone.
  if (dlg && dlg->activeSelf()) hideDialog(*dlg, 0.3f);
}

engine::Color GameScene::getDroppedColor() const { return Constants::displayColor(DROPPED_CARD_COLOR); }

namespace {
// When tinted is false the tint argument is ignored and the clip keeps its own colour.
void playClip(engine::GameObject& o, engine::Color tint, bool tinted) {
  o.setActive(true);
  if (auto* clip = o.getComponent<engine::Clip>()) {
    if (tinted) clip->tint = tint;
    clip->play();
  }
}
}  // namespace

void GameScene::showWildCardAnim() {
  if (auto* o = mWildCardAnim.get()) playClip(*o, {}, false);
  invoke(Calls::hideWildCardAnim, 1.0);
}

void GameScene::hideWildCardAnim() {
  if (auto* o = mWildCardAnim.get()) o->setActive(false);
}

void GameScene::showColorChangeAnim() {
  if (auto* o = mColorChangeAnim.get()) playClip(*o, getDroppedColor(), true);
  invoke(Calls::hideColorChangeAnim, 1.0);
}

void GameScene::hideColorChangeAnim() {
  if (auto* o = mColorChangeAnim.get()) o->setActive(false);
}

void GameScene::showSkipAnimation(int seat) {
  // The timed hide takes no argument, so the seat is remembered for it. It must be a valid index,
  // as it is used unchecked.
  lastSkipPlayer = seat;
  if (auto* b = mSkipTurnBtns[static_cast<size_t>(seat)].get()) {
    b->setActive(true);
    scaleIn(*b, 0.5f);
  }
  invoke(Calls::hideSkipAnim, 0.9);
}

void GameScene::hideSkipAnim() {
  if (auto* b = mSkipTurnBtns[static_cast<size_t>(lastSkipPlayer)].get()) scaleOut(*b, 0.5f);
}

void GameScene::showPlusCardAnimation(int seat, const std::string& image) {
  device().log().debug("showPlusCardAnimation playerIndex " + std::to_string(seat) + " " + image);
  lastPlusPlayer = seat;
  if (auto* b = mPlusCardIndicators[static_cast<size_t>(seat)].get()) {
    // One indicator per seat serves both penalties: callers pass mPlusCards[0] for a +2 and
    // mPlusCards[1] for a +4. The sprite is set before the badge is activated, so the previous
    // image does not show.
    if (auto* img = b->getComponent<engine::Image>()) img->sprite = image;
    b->setActive(true);
    scaleIn(*b, 0.5f);
  }
  invoke(Calls::hidePlusCardAnim, 1.0);
}

void GameScene::hidePlusCardAnim() {
  // Relies on showPlusCardAnimation having stored the seat first.
  if (auto* b = mPlusCardIndicators[static_cast<size_t>(lastPlusPlayer)].get()) scaleOut(*b, 0.5f);
}

}  // namespace zepo
