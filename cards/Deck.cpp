/*
 * Creates the 54 cards by copying one template and dressing each copy with its colour, rank,
 * action, score and sprites. Starting the component runs createCards, which makes the 52 coloured
 * cards, then the two black ones, and finally raises the device's event with the full list.
 * Creation order matters, because shuffled orders refer to cards by their index in it.
 */
#include "cards/Deck.h"

#include "assets/SpriteNames.h"
#include "cards/Constants.h"
#include "engine/Device.h"

namespace zepo {

namespace {
struct DeckEvents {
  engine::Event<CardList&> onCardsCreated;
};
}  // namespace

engine::Event<CardList&>& Deck::onCardsCreated(engine::Device& d) { return d.context<DeckEvents>().onCardsCreated; }

Deck::Deck()
    : RANKS(std::begin(sprites::kRankSymbols), std::end(sprites::kRankSymbols)),
      mPlusTwo(sprites::kPlusTwoCorner),
      mPlusFour(sprites::kPlusFourCorner),
      mWildCard(sprites::kWild),
      mPlusFourDraw(sprites::kPlusFourDraw) {}

// The template is kept switched off, so the copy has to be activated here. It must carry a Card,
// since the component is dereferenced directly. Each copy starts face down and ignores taps.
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
  // Without a template or a parent no card is made and the event is not raised, so listeners hear
  // nothing.
  if (!mRefCard || !mCardRoot) {
    device().log().debug("createCards: no card template");
    return;
  }
  auto setSprite = [](const engine::Ref<engine::Image>& img, const std::string& s) {
    if (auto* i = img.get()) i->sprite = s;
  };
  for (int c = 0; c < 4; ++c) {
    const engine::Color col = Constants::displayColor(c);
    // Ranks 0 to 12 for each of four colours take indices colour * 13 + rank in a fresh list: the
    // green reverse is 13 + 11 = 24. The black cards follow at 52 and 53.
    for (int r = 0; r <= 12; ++r) {
      Card& card = copyTemplate();
      card.COLOR = static_cast<CARD_COLORS>(c);
      card.RANK = r;
      // Number cards score their rank; the action branches below replace this with 20.
      card.SCORE = r;
      if (auto* i = card.color.get()) i->color = col;
      setSprite(card.imageC, RANKS[r]);
      setSprite(card.imageLT, RANKS[r]);
      setSprite(card.imageRB, RANKS[r]);
      if (auto* i = card.imageC.get()) i->color = col;
      if (auto* shape = card.gameObject().find("shape"))
        if (auto* i = shape->getComponent<engine::Image>()) i->sprite = sprites::kColorShapes[c];
      // Only the corners change to the +2 sprite; the centre keeps the rank symbol set above.
      if (r == RANK_PLUS_TWO) {
        setSprite(card.imageLT, mPlusTwo);
        setSprite(card.imageRB, mPlusTwo);
        card.ACTION = ACTION_CARDS::PluseTwo;
        card.SCORE = 20;
      } else if (r == RANK_REVERSE) {
        card.ACTION = ACTION_CARDS::Reverse;
        card.SCORE = 20;
      } else if (r == RANK_SKIP) {
        card.ACTION = ACTION_CARDS::Skip;
        card.SCORE = 20;
      } else {
        card.ACTION = ACTION_CARDS::None;
      }
      mCards.push_back(&card);
    }
  }
  // Black cards set their face colour directly because displayColor knows only 0 to 3 and would
  // return the fully transparent COLOR_NONE. The centre is tinted white instead of the card's
  // colour, and the colour shape is hidden.
  auto black = [&](int32_t rank, ACTION_CARDS action, const std::string& centre, const std::string& corner) {
    Card& card = copyTemplate();
    card.COLOR = COLOR_BLACK;
    card.RANK = rank;
    card.ACTION = action;
    card.SCORE = 50;
    if (auto* i = card.color.get()) i->color = Constants::COLOR_BLACK_FACE;
    setSprite(card.imageC, centre);
    setSprite(card.imageLT, corner);
    setSprite(card.imageRB, corner);
    if (auto* i = card.imageC.get()) i->color = engine::Color::white();
    if (auto* shape = card.gameObject().find("shape")) shape->setActive(false);
    mCards.push_back(&card);
  };
  black(RANK_PLUS_FOUR, ACTION_CARDS::PlusFour, mPlusFourDraw, mPlusFour);
  black(RANK_WILD, ACTION_CARDS::Wild, mWildCard, mWildCard);
  // Raised last so listeners see every card; they receive the deck's own list by reference, not a
  // copy.
  onCardsCreated(device()).raise(mCards);
}

}  // namespace zepo
