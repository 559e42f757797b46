#pragma once
#include <gtest/gtest.h>

#include "cards/CardTemplate.h"
#include "cards/Deck.h"
#include "engine/Device.h"
#include "engine/HeadlessDriver.h"

namespace zepo::testing {

// A device with a card root, the card template and a deck that has made its
// 54 cards (started by one frame).
struct DeckFixture : ::testing::Test {
  engine::Device d;
  engine::HeadlessDriver drv{d};
  engine::GameObject& canvas = makeCanvas(d);
  engine::GameObject& cardRoot = d.create("cards", &canvas);
  engine::GameObject& templ = buildCardTemplate(d, &canvas);
  Deck& deck = makeDeck();
  CardList created;

  static engine::GameObject& makeCanvas(engine::Device& dev) {
    auto& c = dev.create("canvas");
    c.setLocalScale({engine::kCanvasScale, engine::kCanvasScale, 1});
    return c;
  }
  Deck& makeDeck() {
    auto& o = d.create("CardManager", &canvas);
    auto& dk = o.addComponent<Deck>();
    dk.mRefCard = templ.ref();
    dk.mCardRoot = cardRoot.ref();
    Deck::onCardsCreated(d).subscribe([this](CardList& l) { created = l; });
    return dk;
  }
  void SetUp() override { drv.step(); }

  // A card by colour and rank (creation index 13*colour + rank, 52 +4, 53 wild).
  Card* card(int color, int rank) const {
    if (color == COLOR_BLACK) return deck.mCards[rank == RANK_PLUS_FOUR ? 52 : 53];
    return deck.mCards[static_cast<size_t>(13 * color + rank)];
  }
  Card* wild() const { return deck.mCards[53]; }
  Card* plusFour() const { return deck.mCards[52]; }

  // "r9" red 9, "g5", "b2", "y7", "rS" skip, "rR" reverse, "r+" +2, "P4" +4, "W" wild.
  Card* parse(const std::string& s) const {
    if (s == "P4") return plusFour();
    if (s == "W") return wild();
    const int col = static_cast<int>(std::string("rgby").find(s[0]));
    const char r = s[1];
    const int rank = r == 'S' ? 10 : r == 'R' ? 11 : r == '+' ? 12 : r - '0';
    return card(col, rank);
  }
  CardList hand(std::initializer_list<const char*> names) const {
    CardList out;
    for (auto n : names) out.push_back(parse(n));
    return out;
  }
};

}  // namespace zepo::testing
