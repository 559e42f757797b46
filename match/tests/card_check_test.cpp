/*
 * Feeds the card check a correct split of 54 cards, then a card moved between lists, then three
 * spoilt copies that must be refused with exact counts. One checker serves throughout, so it meets
 * the spoilt lists after passing ones, while a fresh checker gets each of them with no history.
 */
#include <gtest/gtest.h>

#include "match/sim/CardCheck.h"

namespace zepo::sim {
namespace {

TEST(CardCheck, EveryCardOnceInOneListAndNothingElse) {
  // Only the addresses count: the cards are never looked at.
  alignas(Card*) static char slots[60];
  auto card = [](int i) { return reinterpret_cast<Card*>(&slots[i]); };
  CardList deck, pile, hand;
  for (int i = 0; i < 40; ++i) deck.push_back(card(i));
  for (int i = 40; i < 47; ++i) pile.push_back(card(i));
  for (int i = 47; i < 54; ++i) hand.push_back(card(i));
  CardCheck check;
  std::string why;
  // Holds pointers, so the move below shows through without rebuilding the list.
  const std::vector<const CardList*> lists{&deck, &pile, &hand};
  ASSERT_TRUE(check(lists, why)) << why;
  // Moving a card keeps it passing without the full test's cost.
  pile.push_back(deck.back());
  deck.pop_back();
  EXPECT_TRUE(check(lists, why)) << why;

  struct Case {
    const char* what;
    void (*spoil)(CardList& deck, CardList& hand);
    std::string why;
  };
  // By now the lists hold 39, 8 and 7. Overwriting h[0] still places 54, so only the distinct
  // count, 53, betrays it.
  const Case cases[] = {
      {"a card in two lists", [](CardList& d, CardList& h) { h.push_back(d.front()); },
       "cards: 55 placed, 54 distinct"},
      {"a card lost", [](CardList& d, CardList&) { d.pop_back(); }, "cards: 53 placed, 53 distinct"},
      {"one card twice, another lost", [](CardList& d, CardList& h) { h[0] = d[0]; },
       "cards: 54 placed, 53 distinct"},
  };
  for (const Case& c : cases) {
    // Copies keep one case's damage out of the next.
    CardList d = deck, h = hand;
    c.spoil(d, h);
    CardCheck fresh;
    std::string reason;
    const std::vector<const CardList*> spoilt{&d, &pile, &h};
    EXPECT_FALSE(check(spoilt, reason)) << c.what;
    EXPECT_EQ(reason, c.why) << c.what;
    EXPECT_FALSE(fresh(spoilt, reason)) << c.what;
  }
}

}  // namespace
}  // namespace zepo::sim
