/*
 * Works out where the cards of a hand belong and starts the tweens that take them there.
 * layoutHand sorts the hand and then asks handCardTarget for each place, while slideAnchor
 * separately shifts the whole row or column as the hand grows.
 */
#include "cards/HandLayout.h"

#include "cards/HandOrder.h"
#include "engine/Device.h"

namespace zepo {

// With four seated, an anchor at x = -5 and the default gaps, card 2 of seat 0 goes to x = -5 + 2
// * 70.85 = 136.7. A two-seat table ignores the anchor's y.
engine::Vec3 handCardTarget(int seat, int numSeated, int i, engine::Vec3 w, const HandGaps& gaps) {
  const float fi = static_cast<float>(i);
  if (numSeated == 2) return {w.x + (seat == 0 ? gaps.player : gaps.ai) * fi, 0, 0};
  switch (seat) {
    case 0: return {w.x + gaps.player * fi, w.y, 0};
    case 2: return {w.x + gaps.ai * fi, w.y, 0};
    case 1:
    case 3: return {w.x, w.y + gaps.ai * fi, 0};
    default: return {0, 0, 0};
  }
}

void layoutHand(Player& player, engine::GameObject& anchor, int numSeated, const HandGaps& gaps) {
  // The sorted order is stored back, so a card's index matches its place on the table.
  player.mCards = getGroupedCards(player.mCards);
  const engine::Vec3 base = anchor.worldPosition();
  auto& tweens = anchor.device().tweens();
  for (size_t i = 0; i < player.mCards.size(); ++i) {
    auto& card = player.mCards[i]->gameObject();
    card.toFront();
    tweens.moveLocal(card, handCardTarget(player.mSeatID, numSeated, static_cast<int>(i), base, gaps), 0.3f);
  }
}

// 7 cards give 0, 8 give 0.05 and 10 give 0.15. The test also keeps the unsigned n - 7 from
// wrapping.
float anchorSlide(size_t n) { return n >= 8 ? 0.05f * static_cast<float>(n - 7) : 0.0f; }

// Measured from the initial position, so repeated calls do not add up.
void slideAnchor(engine::GameObject& anchor, int seat, int numSeated, size_t handSize, engine::Vec3 initPos) {
  const float s = anchorSlide(handSize);
  auto& tweens = anchor.device().tweens();
  if (numSeated == 2 || seat == 0 || seat == 2) tweens.moveWorldX(anchor, initPos.x - s, 0.3f);
  else if (seat == 1 || seat == 3) tweens.moveWorldY(anchor, initPos.y - s, 0.3f);
}

}  // namespace zepo
