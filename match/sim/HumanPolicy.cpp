/*
 * Plays seat 0 by looking at what the table currently offers and tapping it through the headless
 * driver. Each frame, act handles the result screen first, then the colour picker, the ZEPO button
 * and last a card or deck move. Every action is planned as a due time, with -1 meaning nothing is
 * planned, and carried out in the first frame at or past that time. After a move is tapped, no
 * other is planned until the table has stopped offering taps.
 */
#include "match/sim/HumanPolicy.h"

#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

namespace zepo::sim {

bool HumanPolicy::parse(const std::string& s, Kind& out) {
  if (s == "random") out = Kind::Random;
  else if (s == "idle") out = Kind::Idle;
  else if (s == "computer") out = Kind::Computer;
  else return false;
  return true;
}

void HumanPolicy::reset() {
  mMoveAt = mZepoAt = mColorAt = mResultAt = -1;
  mZepoDecided = mTapSent = false;
}

bool HumanPolicy::deckTappable(const GameScene& gs) const {
  auto* t = gs.mDeckTapCard.get();
  auto* img = t ? t->getComponent<engine::Image>() : nullptr;
  return img && img->raycastTarget && t->activeInHierarchy();
}

CardList HumanPolicy::tappableCards(const GameScene& gs) const {
  CardList out;
  if (gs.mPlayers.empty()) return out;
  for (Card* c : gs.mPlayers[0]->mCards)
    if (c->mIsTappable) out.push_back(c);
  return out;
}

void HumanPolicy::tapCard(const Card& c) {
  // Each card lies under the next one but for a strip on its left.
  const engine::Vec2 w = c.gameObject().toWorld({-35, 0});
  mDrv.tapAt(engine::worldToCanvas(w));
}

// Computer taps the card the rules pick, or the deck when that card is not tappable. Random gives
// every tappable card and the deck equal odds: with three cards and the deck there are four
// options, 0 to 2 being cards and 3 the deck.
void HumanPolicy::chooseMove(GameScene& gs) {
  CardList cards = tappableCards(gs);
  const bool deck = deckTappable(gs);
  if (mKind == Kind::Computer) {
    Card* pick = gs.mZEPO->getDropCard(gs.mPlayers[0]->mCards, gs.DROPPED_CARD_RANK, gs.DROPPED_CARD_COLOR);
    if (pick && pick->mIsTappable) tapCard(*pick);
    else if (deck) mDrv.tap(*gs.mDeckTapCard);
    return;
  }
  const int options = static_cast<int>(cards.size()) + (deck ? 1 : 0);
  if (options == 0) return;
  const int k = mRng.range(0, options);
  if (k < static_cast<int>(cards.size())) tapCard(*cards[static_cast<size_t>(k)]);
  else mDrv.tap(*gs.mDeckTapCard);
}

void HumanPolicy::act(GameScene& gs, double now) {
  // The result screen's continue control (an idle player leaves it too).
  if (auto* rs = gs.mResultScreen.get(); rs && rs->activeInHierarchy()) {
    // The first tap comes three seconds after the screen appears, then one each second for as long
    // as it stays up.
    if (mResultAt < 0) mResultAt = now + 3.0;
    if (now >= mResultAt) {
      // Depth-first search that takes the first active button under the result screen, so no
      // object name is needed.
      std::function<engine::GameObject*(engine::GameObject&)> findButton =
          [&](engine::GameObject& o) -> engine::GameObject* {
        if (o.activeInHierarchy() && o.getComponent<engine::Button>()) return &o;
        for (auto& ch : o.children())
          if (auto* r = findButton(*ch)) return r;
        return nullptr;
      };
      if (auto* b = findButton(*rs)) mDrv.tap(*b);
      mResultAt = now + 1.0;
    }
    return;
  }
  mResultAt = -1;
  // Idle leaves here, after the result screen has been handled, so it makes no move during play.
  if (mKind == Kind::Idle || gs.mPlayers.empty()) return;

  // The colour picker.
  if (auto* picker = gs.mColorPickerDlg.get(); picker && picker->activeInHierarchy()) {
    if (mColorAt < 0) mColorAt = now + 0.5;
    if (now >= mColorAt) {
      const int c = mRng.range(0, 4);
      if (auto* b = picker->find("dlg/color" + std::to_string(c))) mDrv.tap(*b);
      // Clearing the time lets a picker that is still open after the tap be planned and tapped
      // again.
      mColorAt = -1;
    }
  } else {
    mColorAt = -1;
  }

  // The ZEPO button.
  if (auto* z = gs.mPlayerZepoBtn.get(); z && z->activeInHierarchy()) {
    // One decision per offer: without the flag, Random would draw its 70% chance again every frame
    // and end up pressing nearly always. The flag clears when the button goes away.
    if (!mZepoDecided) {
      mZepoDecided = true;
      const bool press = mKind == Kind::Computer || mRng.value() < 0.7f;
      mZepoAt = press ? now + 0.05 : -1;
    }
    if (mZepoAt >= 0 && now >= mZepoAt) {
      mDrv.tap(*z);
      mZepoAt = -1;
    }
  } else {
    mZepoDecided = false;
    mZepoAt = -1;
  }

  // A move: plan one whenever seat 0 has something to tap and nothing is planned.
  const bool canTap = !tappableCards(gs).empty() || deckTappable(gs);
  if (mTapSent) {
    // Wait until the tap has landed (everything untappable) before planning again.
    if (!canTap) mTapSent = false;
    return;
  }
  const bool myChance = gs.mCurPlayerIndex == 0 && !gs.misCardTap && !gs.mIsGameOver && canTap;
  // Losing the chance drops the plan, so a due time left from an earlier turn can't fire at the
  // start of the next one.
  if (!myChance) {
    mMoveAt = -1;
    return;
  }
  if (mMoveAt < 0) {
    const double delay = mKind == Kind::Computer ? GameScene::kThinkingDelays[mRng.range(0, 5)]
                                                  : mRng.rangeF(0.2f, 16.0f);
    mMoveAt = now + delay;
  }
  if (now >= mMoveAt) {
    chooseMove(gs);
    mMoveAt = -1;
    mTapSent = true;
  }
}

}  // namespace zepo::sim
