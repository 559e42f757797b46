/*
 * Checks the playable list, the single-card choice and the card highlighting on card objects made
 * by the fixture. The short names in a hand and in an expectation lead to the same objects, so
 * results are compared by identity. The last test ties those objects to the model's plain values,
 * by creation index.
 */
#include "table/HandRules.h"
#include "cards/tests/CardFixture.h"

using namespace zepo;

namespace {

using RulesFixture = zepo::testing::DeckFixture;

TEST_F(RulesFixture, PlayableListAndComputerChoice) {
  struct Case {
    const char* why;
    CARD_COLORS color;
    int rank;
    std::initializer_list<const char*> hand, playable;
    const char* choice;  // nullptr: none
  };
  const Case cases[] = {
      {"colour first, then rank, then wild", COLOR_GREEN, 7, {"g2", "gS", "b7", "W"}, {"g2", "gS", "b7", "W"}, "g2"},
      {"rank of an action card", COLOR_YELLOW, 12, {"b3", "r+"}, {"r+"}, "r+"},
      {"only black cards match", COLOR_RED, 5, {"g1", "P4", "W"}, {"P4", "W"}, "P4"},
      {"nothing matches", COLOR_BLUE, 4, {"g1", "r2", "y9"}, {}, nullptr},
      {"empty hand", COLOR_RED, 1, {}, {}, nullptr},
      {"colour beats an earlier rank match", COLOR_BLUE, 3, {"r3", "b8"}, {"r3", "b8"}, "b8"},
      {"skip matches a skip of another colour", COLOR_RED, 10, {"gS", "y2"}, {"gS"}, "gS"},
      {"+4 playable beside the colour in force", COLOR_RED, 5, {"r1", "P4"}, {"r1", "P4"}, "r1"},
      {"after a wild: rank 14 with blue", COLOR_BLUE, 14, {"g4", "b6"}, {"b6"}, "b6"},
  };
  ZEPO rules;
  for (const Case& c : cases) {
    const CardList h = hand(c.hand);
    EXPECT_EQ(rules.getDroppableCardList(h, c.rank, c.color), hand(c.playable)) << c.why;
    // In the blue, rank 3 case the list keeps hand order, r3 then b8, while the choice is b8:
    // colour is searched through the whole hand before rank.
    EXPECT_EQ(rules.getDropCard(h, c.rank, c.color), c.choice ? parse(c.choice) : nullptr) << c.why;
  }
}

TEST_F(RulesFixture, HighlightEnablesOnlyPlayableAndDehighlightLooksNormal) {
  Player p;
  p.mCards = hand({"g1", "r2", "y9"});
  ZEPO rules;
  highlightDropableCards(p, rules.getDroppableCardList(p.mCards, 4, COLOR_BLUE));
  for (Card* c : p.mCards) {
    EXPECT_FALSE(c->mIsTappable);
    EXPECT_TRUE(c->cardState->activeSelf());
  }
  // cardState is active on a card shown as disabled, so the playable r2 must have it off.
  highlightDropableCards(p, hand({"r2"}));
  EXPECT_TRUE(parse("r2")->mIsTappable);
  EXPECT_FALSE(parse("r2")->cardState->activeSelf());
  EXPECT_FALSE(parse("g1")->mIsTappable);
  dehighlightPlayerCards(p);
  for (Card* c : p.mCards) {
    EXPECT_FALSE(c->mIsTappable);
    EXPECT_FALSE(c->cardState->activeSelf()) << "looks enabled";
  }
}

}  // namespace

namespace {

// The deck's card objects are the model's values, in the same creation order.
TEST_F(RulesFixture, TheDeckIsTheModelsDeck) {
  const std::vector<table::CardValue> values = table::deckValues();
  // Stops the test on a mismatch, since the loop indexes both lists by the size of one.
  ASSERT_EQ(deck.mCards.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(valueOf(*deck.mCards[i]), values[i]) << "creation index " << i;
}

}  // namespace
