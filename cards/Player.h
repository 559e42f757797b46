#pragma once
#include <memory>
#include <string>
#include <vector>

#include "cards/Deck.h"
#include "members/RoomMember.h"

namespace zepo {

// One seat at the table with its hand.
class Player {
 public:
  CardList mCards;  // the hand, in display order
  int32_t mID = -1;      // member number
  int32_t mSeatID = -1;  // 0 is the local player
  RoomMemberPtr mMember;
  bool mIsZEPOdisplayed = false;
  bool mIsActive = true;
  std::string mProfileTexture;  // picture (a sprite name)
  std::string mName;
  bool mIsFbProfile = false;

  // A human behind a network seat: the member set "isRealPlayer" to true.
  bool isRealNWPlayer() const;
  // The first card of the hand with all four values, or null.
  Card* getCard(int color, int rank, int action, int score) const;
  // Destroys every card object of the hand and empties it.
  void destroyCards();
};

using PlayerPtr = std::shared_ptr<Player>;
using PlayerList = std::vector<PlayerPtr>;

// Orders players by cards in hand, fewer first.
struct PlayerSort {
  static int Compare(const Player& lhs, const Player& rhs) {
    if (lhs.mCards.size() > rhs.mCards.size()) return 1;
    if (lhs.mCards.size() < rhs.mCards.size()) return -1;
    return 0;
  }
  bool operator()(const PlayerPtr& a, const PlayerPtr& b) const { return Compare(*a, *b) < 0; }
};

}  // namespace zepo
