#pragma once
#include <string>
#include <vector>

#include "cards/Card.h"
#include "engine/Component.h"
#include "engine/Event.h"

namespace zepo {

using CardList = std::vector<Card*>;

// Makes the 54 cards of a game from the card template and hands them out
// through onCardsCreated.
class Deck : public engine::Component {
 public:
  static engine::Event<CardList&>& onCardsCreated(engine::Device& d);

  engine::ObjRef mRefCard;   // the card template
  engine::ObjRef mCardRoot;  // parent of every card
  std::vector<std::string> RANKS;  // 13 rank symbols: digits, skip, reverse, +2
  CardList mCards;                 // the last createCards, in creation order
  std::string mPlusTwo, mPlusFour, mWildCard, mPlusFourDraw;

  Deck();
  void createCards();

 protected:
  void start() override { createCards(); }

 private:
  Card& copyTemplate();
};

}  // namespace zepo
