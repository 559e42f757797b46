/*
 * Clones the card template once per card, writes colour, rank, action, score and sprites into each
 * clone, and announces the full list. The start hook runs createCards, which makes the coloured
 * cards first and the black ones last, taking each blank card from copyTemplate. Creation order
 * matters beyond this code, because shuffled orders name cards by their creation index.
 */
#include "cards/Deck.h"

#include <algorithm>

#include "assets/SpriteNames.h"
#include "cards/CardKinds.h"
#include "cards/Constants.h"
#include "engine/Device.h"

namespace zepo {

namespace {
struct DeckEvents {
  engine::Event<CardList&> onCardsCreated;
};
}  // namespace

// The event sits in the device's context and not in a Deck, so a listener can subscribe before the
// deck's start raises it.
engine::Event<CardList&>& Deck::onCardsCreated(engine::Device& d) { return d.context<DeckEvents>().onCardsCreated; }

Deck::Deck()
    : RANKS(std::begin(sprites::kRankSymbols), std::end(sprites::kRankSymbols)),
      mPlusTwo(sprites::kPlusTwoCorner),
      mPlusFour(sprites::kPlusFourCorner),
      mWildCard(sprites::kWild),
      mPlusFourDraw(sprites::kPlusFourDraw) {}

// The template is switched off, so the clone has to be activated here. Precondition: the template
// carries a Card.
Card& Deck::copyTemplate() {
  auto* root = mCardRoot.get();
  auto& o = device().instantiate(*mRefCard, root);
  o.setLocalScale({1, 1, 1});
  o.setLocalRotation({0, 0, -60});
  o.setLocalPosition({0, 0, 0});
  o.setActive(true);
  Card& c = *o.getComponent<Card>();
  c.turnUpCard(false);
  c.mIsTappable = false;
  return c;
}

void Deck::createCards() {
  if (!mRefCard || !mCardRoot) {
    device().log().debug("createCards: no card template");
    return;
  }
  auto setSprite = [](const engine::Ref<engine::Image>& img, const std::string& s) {
    if (auto* i = img.get()) i->sprite = s;
  };
  // The kinds in rank order: per colour the numbers, then its action cards;
  // then the black cards.
  std::vector<const CardKind*> coloured, blacks;
  // Kinds without an action are passed over, as the number loop below makes those cards.
  for (const CardKind& k : kCardKinds)
    if (k.action != ACTION_CARDS::None) (k.black ? blacks : coloured).push_back(&k);
  auto byRank = [](const CardKind* a, const CardKind* b) { return a->rank < b->rank; };
  // Sorting by rank ties creation order to rank: with ranks 10 to 12 after the ten numbers, a
  // coloured card has index 13 * colour + rank, so the green skip is 13 * 1 + 10 = 23.
  std::sort(coloured.begin(), coloured.end(), byRank);
  std::sort(blacks.begin(), blacks.end(), byRank);
  for (int c = 0; c < kColours; ++c) {
    const engine::Color col = Constants::displayColor(c);
    auto make = [&](int32_t r, ACTION_CARDS action, int32_t score) {
      Card& card = copyTemplate();
      card.COLOR = static_cast<CARD_COLORS>(c);
      card.RANK = r;
      card.ACTION = action;
      card.SCORE = score;
      const std::string& symbol = RANKS[static_cast<size_t>(r) % RANKS.size()];
      if (auto* i = card.color.get()) i->color = col;
      setSprite(card.imageC, symbol);
      setSprite(card.imageLT, symbol);
      setSprite(card.imageRB, symbol);
      if (auto* i = card.imageC.get()) i->color = col;
      if (auto* shape = card.gameObject().find("shape"))
        if (auto* i = shape->getComponent<engine::Image>()) i->sprite = sprites::kColorShapes[c];
      // The +2's corners carry a symbol of their own.
      if (action == ACTION_CARDS::PluseTwo) {
        setSprite(card.imageLT, mPlusTwo);
        setSprite(card.imageRB, mPlusTwo);
      }
      mCards.push_back(&card);
    };
    // A number scores its own value: the 7 gets rank 7 and score 7.
    for (int r = 0; r < kNumbersPerColour; ++r) make(r, ACTION_CARDS::None, r);
    for (const CardKind* k : coloured) make(k->rank, k->action, k->score);
  }
  auto black = [&](const CardKind& k, const std::string& centre, const std::string& corner) {
    Card& card = copyTemplate();
    card.COLOR = COLOR_BLACK;
    card.RANK = k.rank;
    card.ACTION = k.action;
    card.SCORE = k.score;
    if (auto* i = card.color.get()) i->color = Constants::COLOR_BLACK_FACE;
    setSprite(card.imageC, centre);
    setSprite(card.imageLT, corner);
    setSprite(card.imageRB, corner);
    if (auto* i = card.imageC.get()) i->color = engine::Color::white();
    if (auto* shape = card.gameObject().find("shape")) shape->setActive(false);
    mCards.push_back(&card);
  };
  for (const CardKind* k : blacks) {
    if (k->action == ACTION_CARDS::PlusFour) black(*k, mPlusFourDraw, mPlusFour);
    else black(*k, mWildCard, mWildCard);
  }
  // Raised last, so listeners see the whole list. They get mCards by reference, and a change they
  // make to it changes the deck's own.
  onCardsCreated(device()).raise(mCards);
}

}  // namespace zepo
