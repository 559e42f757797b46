/*
 * Answers questions about one seat's member and hand, and disposes of the hand's card objects.
 */
#include "cards/Player.h"

namespace zepo {

bool Player::isRealNWPlayer() const {
  if (!mMember) return false;
  auto it = mMember->customProperties.find("isRealPlayer");
  if (it == mMember->customProperties.end()) return false;
  // A property stored as an int or string yields null here and counts as not real.
  const bool* v = std::get_if<bool>(&it->second);
  return v && *v;
}

Card* Player::getCard(int color, int rank, int action, int score) const {
  for (Card* c : mCards)
    if (c->COLOR == color && c->RANK == rank && static_cast<int>(c->ACTION) == action && c->SCORE == score) return c;
  return nullptr;
}

// The list is cleared as well, so no pointers to destroyed cards stay in the hand.
void Player::destroyCards() {
  for (Card* c : mCards) c->gameObject().destroy();
  mCards.clear();
}

}  // namespace zepo
