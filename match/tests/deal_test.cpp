/*
 * Checks what the deal leaves on a local table: the hands, the draw pile, the open card and the
 * first turn. Most tests let open() run the deal and then read the finished table, while one loads
 * the scene itself so that its observer is in place before the first card moves. The later tests
 * rearrange the pile or the colour on an open table and call the scene's own steps directly.
 */
#include "match/tests/TableFixture.h"
#include "services/Timer.h"

using namespace zepo;
using zepo::testing::TableFixture;

namespace {

struct DealCase {
  int seats;
  size_t pileAfter;
};

class DealTest : public TableFixture, public ::testing::WithParamInterface<DealCase> {};

TEST_P(DealTest, SevenEachFromTheShuffledPileThenAnOpenNumberCard) {
  const DealCase c = GetParam();
  open(c.seats);
  ASSERT_EQ(gs->numSeated(), c.seats);
  for (int s = 0; s < c.seats; ++s) {
    EXPECT_EQ(seat(s).mCards.size(), 7u) << "seat " << s;
    EXPECT_EQ(seat(s).mSeatID, s);
    EXPECT_EQ(seat(s).mID, s + 1) << "a local game seats members 1..n in order";
    for (Card* card : seat(s).mCards) {
      EXPECT_EQ(card->isFaceUp(), s == 0) << "only seat 0 sees its cards";
      const float rot = card->gameObject().localRotation().z;
      // Only the side seats of a table of three or four hold their cards turned; with two players
      // seat 1 keeps them upright.
      EXPECT_FLOAT_EQ(rot, (c.seats > 2 && (s == 1 || s == 3)) ? 90.0f : 0.0f);
      EXPECT_EQ(card->gameObject().parent(), gs->mCardPlaceHolders[static_cast<size_t>(s)].get());
    }
  }
  EXPECT_EQ(gs->mCards.size(), c.pileAfter);
  ASSERT_EQ(gs->mDroppedCards.size(), 1u);
  Card* open = gs->mDroppedCards[0];
  EXPECT_EQ(open->ACTION, ACTION_CARDS::None) << "the first open card is a number card";
  EXPECT_EQ(gs->DROPPED_CARD_COLOR, open->COLOR);
  EXPECT_EQ(gs->DROPPED_CARD_RANK, open->RANK);
  EXPECT_EQ(gs->mCurPlayerIndex, 0) << "the local player opens";
  EXPECT_TRUE(gs->timerOf(0)->coolingDown);
  EXPECT_EQ(log.count("turn 0"), 1);
}

// The pile is 54 less seven a seat and the open card: 54 - 14 - 1 = 39, 54 - 21 - 1 = 32, 54 - 28
// - 1 = 25.
INSTANTIATE_TEST_SUITE_P(Seats, DealTest, ::testing::Values(DealCase{2, 39}, DealCase{3, 32}, DealCase{4, 25}));

TEST_F(TableFixture, DealOrderFollowsMemberNumbersRoundTheTable) {
  // Seat s receives positions s, s+4, s+8, ... of the shuffled pile.
  std::vector<int> order;
  struct OrderSpy : TableObserver {
    std::vector<int>* order;
    std::vector<std::pair<int, const Card*>> deals;
    void onOrder(const std::vector<int>& o) override { *order = o; }
    void onDeal(int seat, const Card& c) override { deals.push_back({seat, &c}); }
  } spy;
  spy.order = &order;
  // Hooked up before the scene loads, or the shuffle and the first deals would go unseen.
  d.context<TableObserverHook>().observer = &spy;
  registerTableScreens(d.screens());
  d.screens().load("GameScene");
  drv.step();
  gs = d.find("Table")->getComponent<GameScene>();
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 0; }, 5.0));
  ASSERT_EQ(spy.deals.size(), 28u);
  ASSERT_EQ(order.size(), 54u);
  // `order` holds indexes into the unshuffled deck. Deal 5, for example, goes to seat 5 % 4 = 1
  // and is the deck's card number order[5].
  for (size_t k = 0; k < 28; ++k) {
    EXPECT_EQ(spy.deals[k].first, static_cast<int>(k % 4));
    EXPECT_EQ(spy.deals[k].second, gs->deck()->mCards[static_cast<size_t>(order[k])]);
  }
}

TEST_F(TableFixture, ThreeSeatsHideTheFourthProfile) {
  open(3);
  // The parent is what gets switched off; the image's own flag would not show it.
  EXPECT_FALSE(gs->mProfileImages[3]->parent()->activeSelf());
  EXPECT_FALSE(gs->mChatIcon->activeSelf()) << "a local game hides the chat button";
  EXPECT_TRUE(d.log().contains("play loacl"));
  EXPECT_TRUE(d.log().contains("numOfPlayers: 3"));
}

TEST_F(TableFixture, OpenCardSkipsActionCardsAtTheFront) {
  open(4);
  // Re-deal by hand: a +2 and a skip at positions 0 and 1, a blue 7 at 2.
  for (auto& p : gs->mPlayers) p->mCards.clear();
  gs->mDroppedCards.clear();
  gs->mCards = gs->deck()->mCards;
  std::vector<Card*> front = {card("r+"), card("gS"), card("b7")};
  // The three cards are taken out before they go in at the front, so the pile still holds each
  // card once.
  std::erase_if(gs->mCards, [&](Card* c) { return std::find(front.begin(), front.end(), c) != front.end(); });
  gs->mCards.insert(gs->mCards.begin(), front.begin(), front.end());
  // The result is an index into the pile, not a card: 0 and 1 are action cards, so the blue 7 at 2
  // is chosen.
  EXPECT_EQ(gs->getAnOpenCard(), 2);
  gs->openACard(*gs->mCards[2]);
  EXPECT_EQ(gs->DROPPED_CARD_COLOR, COLOR_BLUE);
  EXPECT_EQ(gs->DROPPED_CARD_RANK, 7);
  // The skipped cards keep their places at the front of the pile.
  EXPECT_EQ(gs->mCards[0], card("r+"));
  EXPECT_EQ(gs->mCards[1], card("gS"));
}

TEST_F(TableFixture, TintFadesToTheColourInForce) {
  open(4);
  auto* tint = gs->mColorLayer->getComponent<engine::Image>();
  // Starts from a settled red, so that the first case has a different colour to fade from.
  gs->updateBgColor(COLOR_RED);
  drv.advance(0.5);
  struct Case {
    int color;
    engine::Color expect;
  };
  // Black and none both fade to the same clear tint. Yellow stands between them because a fade
  // from one to the other would change nothing and fail the halfway check.
  for (Case c : {Case{COLOR_GREEN, Constants::COLOR_GREEN}, Case{COLOR_BLACK, Constants::COLOR_NONE},
                 Case{COLOR_YELLOW, Constants::COLOR_YELLOW}, Case{COLOR_NONE, Constants::COLOR_NONE}}) {
    gs->updateBgColor(c.color);
    drv.advance(0.25);
    EXPECT_NE(tint->color, c.expect) << "still fading";
    drv.advance(0.25);
    EXPECT_EQ(tint->color, c.expect) << c.color;
  }
}

}  // namespace
