/*
 * Checks the deck from card creation through taps to shuffling and reordering. The fixture runs
 * one frame before each deck test, so the cards already exist in creation order, and that order is
 * the reference for every index used here. Shuffling yields a list of indexes and reordering
 * applies such a list to a pile, so the two are tested separately: first that the list is a
 * permutation, then that a pile follows it or is left alone. Settings are checked at the end on
 * two devices of their own.
 */
#include <numeric>
#include <set>

#include "assets/SpriteNames.h"
#include "cards/Constants.h"
#include "cards/ShuffledOrder.h"
#include "cards/tests/CardFixture.h"

using namespace zepo;
using zepo::testing::DeckFixture;

namespace {

TEST_F(DeckFixture, CreatesFiftyFourCardsInCreationOrder) {
  ASSERT_EQ(deck.mCards.size(), 54u);
  EXPECT_EQ(created.size(), 54u) << "onCardsCreated carries the list";
  std::set<std::pair<int, int>> seen;
  for (size_t i = 0; i < 54; ++i) {
    Card& c = *deck.mCards[i];
    // The set refuses a pair it already holds, so a second card with the same colour and rank
    // fails here.
    EXPECT_TRUE(seen.insert({c.COLOR, c.RANK}).second) << "colour and rank identify a card";
    EXPECT_FALSE(c.isFaceUp());
    EXPECT_FALSE(c.mIsTappable);
    EXPECT_EQ(c.gameObject().parent(), &cardRoot);
    EXPECT_FLOAT_EQ(c.gameObject().localRotation().z, -60);
    // The index formula holds for the coloured cards only: the +4 has colour 4 and rank 13, which
    // would give 65 instead of its index 52.
    if (i < 52) {
      EXPECT_EQ(static_cast<int>(i), 13 * c.COLOR + c.RANK);
    }
  }
  struct Expect {
    size_t index;
    int color, rank;
    ACTION_CARDS action;
    int score;
  };
  // One sample for each kind of card. Index 24 is 13 * 1 + 11, the reverse of colour 1, and 38 is
  // 13 * 2 + 12, the +2 of colour 2. A number card scores its rank, a coloured action card 20 and
  // a black card 50.
  for (auto e : {Expect{0, 0, 0, ACTION_CARDS::None, 0}, Expect{9, 0, 9, ACTION_CARDS::None, 9},
                 Expect{10, 0, 10, ACTION_CARDS::Skip, 20}, Expect{24, 1, 11, ACTION_CARDS::Reverse, 20},
                 Expect{38, 2, 12, ACTION_CARDS::PluseTwo, 20}, Expect{52, 4, 13, ACTION_CARDS::PlusFour, 50},
                 Expect{53, 4, 14, ACTION_CARDS::Wild, 50}}) {
    Card& c = *deck.mCards[e.index];
    EXPECT_EQ(c.COLOR, e.color) << e.index;
    EXPECT_EQ(c.RANK, e.rank) << e.index;
    EXPECT_EQ(c.ACTION, e.action) << e.index;
    EXPECT_EQ(c.SCORE, e.score) << e.index;
  }
  // Faces: the colour's tint, and the symbols.
  EXPECT_EQ(card(COLOR_BLUE, 3)->color->color, Constants::COLOR_BLUE);
  EXPECT_EQ(card(COLOR_BLUE, 3)->imageC->sprite, deck.RANKS[3]);
  EXPECT_EQ(card(COLOR_RED, 12)->imageLT->sprite, deck.mPlusTwo);
  EXPECT_EQ(plusFour()->color->color, Constants::COLOR_BLACK_FACE);
  EXPECT_EQ(plusFour()->imageC->sprite, deck.mPlusFourDraw);
  EXPECT_EQ(wild()->imageRB->sprite, deck.mWildCard);
  EXPECT_NE(card(0, 0)->color.get(), card(0, 1)->color.get()) << "each copy has its own face";
  // Colours differ by shape too; the black cards have none.
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(card(c, 5)->gameObject().find("shape")->getComponent<engine::Image>()->sprite, sprites::kColorShapes[c]);
  EXPECT_FALSE(wild()->gameObject().find("shape")->activeSelf());
}

TEST_F(DeckFixture, SecondCreateAfterClearingGivesFiftyFour) {
  for (Card* c : deck.mCards) c->gameObject().destroy();
  deck.mCards.clear();
  // A frame runs between destroying the old cards and making new ones. The child count below would
  // exceed 54 if any old card were still under the root.
  drv.step();
  deck.createCards();
  EXPECT_EQ(deck.mCards.size(), 54u);
  EXPECT_EQ(cardRoot.childCount(), 54u);
}

TEST_F(DeckFixture, TapRaisesOnlyWhenTappableAndListened) {
  std::vector<engine::GameObject*> taps;
  Card& c = *card(COLOR_GREEN, 5);
  c.turnUpCard(true);
  c.gameObject().setLocalPosition({600, 300});  // away from the other cards at the root
  c.gameObject().setLocalRotation({0, 0, 0});
  c.onTap();  // no listener but the empty one: nothing happens
  auto sub = Card::onCardTap(d).subscribe([&](engine::GameObject* o) { taps.push_back(o); });
  // The card is still in its created state, face up now but not tappable, so this tap must not
  // reach the listener.
  drv.tap(c.gameObject());
  drv.step();
  EXPECT_TRUE(taps.empty()) << "not tappable";
  c.disable();
  c.enable();
  EXPECT_TRUE(c.mIsTappable);
  EXPECT_FALSE(c.cardState->activeSelf());
  EXPECT_TRUE(c.isFaceUp()) << "enable and disable leave the face alone";
  drv.tap(c.gameObject());
  drv.step();
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0], &c.gameObject());
  c.disable();
  EXPECT_TRUE(c.cardState->activeSelf());
  // Calling onTap directly goes round the pointer handling, which shows that the card itself
  // refuses while disabled.
  c.onTap();
  EXPECT_EQ(taps.size(), 1u);
  // The listener holds a reference to the local taps vector, so it must be gone before the test
  // returns.
  Card::onCardTap(d).unsubscribe(sub);
}

TEST(ShuffledOrder, IsAPermutationAndShufflesEdgeLists) {
  engine::Random rng(11);
  for (int run = 0; run < 20; ++run) {
    auto order = getShuffledCardIndices(rng);
    EXPECT_TRUE(isPermutation(order, 54));
  }
  std::vector<int> empty;
  EXPECT_TRUE(shuffleIndexes(empty, rng).empty());
  std::vector<int> one{7};
  EXPECT_EQ(shuffleIndexes(one, rng), std::vector<int>{7});
  EXPECT_TRUE(one.empty()) << "the input is left empty";
  // Every position sees many values: not the identity, not fixed.
  std::set<int> firsts;
  // With 54 possible first values, 200 even draws should show about 52 different ones. The bound
  // of 40 leaves room for chance yet fails a shuffle that favours a few cards.
  for (int run = 0; run < 200; ++run) firsts.insert(getShuffledCardIndices(rng)[0]);
  EXPECT_GT(firsts.size(), 40u);
}

TEST_F(DeckFixture, ReorderAppliesOrRefuses) {
  CardList pile = deck.mCards;
  std::vector<int> identity(54);
  std::iota(identity.begin(), identity.end(), 0);
  ASSERT_TRUE(reorderByIndices(pile, identity, d.log()));
  EXPECT_TRUE(d.log().contains("COUNT: 54"));
  EXPECT_EQ(pile.front(), card(COLOR_RED, 0));
  EXPECT_EQ(pile.back(), wild());

  std::vector<int> wildFirst = identity;
  // Position 0 now names index 53 and position 53 names index 0. The pile is still in creation
  // order after the identity pass, so the wild card comes to the front.
  std::swap(wildFirst[0], wildFirst[53]);
  ASSERT_TRUE(reorderByIndices(pile, wildFirst, d.log()));
  EXPECT_EQ(pile.front(), wild());

  // Two devices applying one order to fresh decks agree at every position.
  engine::Random rng(5);
  auto order = getShuffledCardIndices(rng);
  CardList a = deck.mCards;
  ASSERT_TRUE(reorderByIndices(a, order, d.log()));
  // An order lists sources: position i receives the card that was at order[i]. The swap above is
  // its own inverse and can't tell this from the opposite reading, but a general shuffle can.
  for (size_t i = 0; i < 54; ++i) EXPECT_EQ(a[i], deck.mCards[static_cast<size_t>(order[i])]);

  struct Bad {
    const char* why;
    std::vector<int> order;
  };
  std::vector<int> repeat = identity;
  // Index 11 now appears twice and 10 is missing, while the length is still 54, so a length check
  // alone would let it pass.
  repeat[10] = 11;
  std::vector<int> outOfRange = identity;
  // The last valid index is 53, so 54 is the nearest value that is too large.
  outOfRange[3] = 54;
  std::vector<int> negative = identity;
  negative[0] = -1;
  std::vector<int> shortList(identity.begin(), identity.end() - 1);
  std::vector<int> longList = identity;
  longList.push_back(0);
  for (const Bad& b : {Bad{"repeat", repeat}, Bad{"out of range", outOfRange}, Bad{"negative", negative},
                       Bad{"short", shortList}, Bad{"long", longList}, Bad{"empty", {}}}) {
    CardList before = deck.mCards;
    CardList p = before;
    // Emptied for each case, so that the refusal found below belongs to this order and not to an
    // earlier one.
    d.log().clear();
    EXPECT_FALSE(reorderByIndices(p, b.order, d.log())) << b.why;
    EXPECT_EQ(p, before) << b.why << ": the pile stays as it was";
    EXPECT_TRUE(d.log().contains("refused")) << b.why;
  }
}

TEST(ConstantsTest, DefaultsAndDisplayColours) {
  engine::Device a, b;
  Constants& ca = Constants::of(a);
  EXPECT_EQ(ca.NUM_OF_PLAYERS, 4);
  EXPECT_TRUE(ca.PLAY_LOCAL);
  EXPECT_FALSE(ca.PRIVATE_ROOM_CODE.has_value());
  EXPECT_EQ(ca.mNames[1], "Kate");
  // Changed on the first device only; the second must still read the default.
  ca.NUM_OF_PLAYERS = 2;
  EXPECT_EQ(Constants::of(b).NUM_OF_PLAYERS, 4) << "settings are per device";
  EXPECT_EQ(Constants::displayColor(COLOR_BLACK), Constants::COLOR_NONE);
  EXPECT_EQ(Constants::COLOR_NONE.a, 0.0f);
  EXPECT_EQ(Constants::displayColor(COLOR_YELLOW), engine::Color::rgb8(255, 198, 0));
}

}  // namespace
