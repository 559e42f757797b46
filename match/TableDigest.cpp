// The table's game state as one line, for comparing members' tables.
#include <algorithm>
#include <cstddef>
#include <string>

#include "cards/Constants.h"
#include "match/GameRecord.h"
#include "match/GameScene.h"

namespace zepo {

namespace {
std::string pile(const CardList& cards) {
  std::string s;
  for (const Card* c : cards) s += GameRecord::card(*c);
  return s;
}
}  // namespace

std::string GameScene::tableDigest() const {
  // Seats differ between members; member numbers do not.
  std::vector<const Player*> byMember;
  for (auto& p : mPlayers) byMember.push_back(p.get());
  std::sort(byMember.begin(), byMember.end(), [](const Player* a, const Player* b) { return a->mID < b->mID; });
  std::string s;
  for (const Player* p : byMember) {
    CardList hand = p->mCards;
    std::sort(hand.begin(), hand.end(), [](const Card* a, const Card* b) {
      return std::tie(a->COLOR, a->RANK, a->ACTION, a->SCORE) < std::tie(b->COLOR, b->RANK, b->ACTION, b->SCORE);
    });
    s += "h" + std::to_string(p->mID) + (p->mIsActive ? "" : "-") + "=" + pile(hand) + ";";
  }
  // The piles as the refills under way will leave them: a refill moves a
  // card a frame and reaches the members at different frames, and a turn
  // may begin while it runs. What it moves is fixed when it arrives.
  CardList draw = mCards, discard = mDroppedCards;
  const size_t owed = static_cast<size_t>(std::max(0, mRefillOwed));
  const size_t moves = std::min(owed, discard.size() > 2 ? discard.size() - 2 : 0);
  for (size_t i = 0; i < moves; ++i) draw.insert(draw.begin(), discard[i]);
  discard.erase(discard.begin(), discard.begin() + static_cast<std::ptrdiff_t>(moves));
  const Player* cur = playerAtSeat(mCurPlayerIndex);
  s += "draw=" + pile(draw) + ";discard=" + pile(discard) + ";colour=" + std::to_string(DROPPED_CARD_COLOR) +
       ";rank=" + std::to_string(DROPPED_CARD_RANK) + ";dir=" + std::to_string(mPlayDirection) +
       ";turn=" + std::to_string(cur ? cur->mID : -1);
  // Tables that agreed on other rules are not alike; plain tables digest as before.
  if (const uint32_t rules = Constants::of(device()).HOUSE_RULES; rules != 0) s += ";rules=" + std::to_string(rules);
  return s;
}

}  // namespace zepo
