/*
 * Sets up a card table in a simulated device and drives it with taps, so that tests can start from
 * an exact position. Opening loads the scene and runs the deal until seat 0 is on the move. A test
 * can then replace the dealt cards with hands, discards and draw cards given by short names, start
 * a chosen seat's turn and tap. The log writes cards in the same short names and searches recorded
 * events by text or by prefix.
 */
#include "match/tests/TableFixture.h"

#include <algorithm>

namespace zepo::testing {

// The two wild kinds are tested first because their names carry no colour. Otherwise the colour
// indexes "rgby", so colour 1 with rank 12 gives "g+" and colour 0 with rank 7 gives "r7".
std::string EventLog::name(const Card& c) {
  if (c.ACTION == ACTION_CARDS::PlusFour) return "P4";
  if (c.ACTION == ACTION_CARDS::Wild) return "W";
  std::string s(1, "rgby"[c.COLOR]);
  if (c.RANK == 10) return s + "S";
  if (c.RANK == 11) return s + "R";
  if (c.RANK == 12) return s + "+";
  return s + std::to_string(c.RANK);
}

// Needs an exact match at or after index from, and returns -1 when there is none. events and times
// run in parallel, one time per event.
double EventLog::timeOf(const std::string& e, size_t from) const {
  for (size_t i = from; i < events.size(); ++i)
    if (events[i] == e) return times[i];
  return -1;
}

int EventLog::count(const std::string& prefix) const {
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

void TableFixture::open(int seats) {
  log.dev = &d;
  d.context<TableObserverHook>().observer = &log;
  registerTableScreens(d.screens());
  d.screens().registerScreen("TitleScene", [](engine::Device& dev, engine::GameObject& root) {
    dev.create("title", &root);
  });
  auto& c = Constants::of(d);
  c.NUM_OF_PLAYERS = seats;
  c.PLAY_LOCAL = true;
  d.screens().load(seats == 2 ? "GameScene_2P" : "GameScene");
  drv.step();
  gs = d.find("Table")->getComponent<GameScene>();
  ASSERT_TRUE(drv.runUntil([&] { return gs->mCurPlayerIndex == 0; }, 5.0)) << "the deal ends with seat 0 on the move";
}

// Reverses EventLog::name by position, relying on the deck holding 13 ranks per colour in "rgby"
// order: "b+" is 13 * 2 + 12 = 38. The name must be well formed, as nothing checks it.
Card* TableFixture::card(const std::string& n) const {
  Deck* deck = gs->deck();
  if (n == "P4") return deck->mCards[52];
  if (n == "W") return deck->mCards[53];
  const int col = static_cast<int>(std::string("rgby").find(n[0]));
  const char r = n[1];
  const int rank = r == 'S' ? 10 : r == 'R' ? 11 : r == '+' ? 12 : r - '0';
  return deck->mCards[static_cast<size_t>(13 * col + rank)];
}

CardList TableFixture::cards(std::initializer_list<const char*> names) const {
  CardList out;
  for (auto n : names) out.push_back(card(n));
  return out;
}

bool TableFixture::hasCard(int s, const std::string& n) const {
  auto& h = seat(s).mCards;
  return std::find(h.begin(), h.end(), card(n)) != h.end();
}

// Name a card once at most across the three lists, since each name stands for one Card object.
// discard needs at least one entry, because its last card sets the colour and rank to follow.
void TableFixture::arrange(const std::vector<std::vector<const char*>>& hands, std::vector<const char*> discard,
                           std::vector<const char*> drawTop) {
  // Pending calls, coroutines and tweens go first, or leftovers from the deal could still move
  // cards after they are placed.
  gs->cancelInvoke();
  gs->stopAllCoroutines();
  d.tweens().clear();
  std::vector<Card*> used;
  for (auto& p : gs->mPlayers) p->mCards.clear();
  for (size_t s = 0; s < hands.size(); ++s) {
    Player& p = seat(static_cast<int>(s));
    auto* anchor = gs->mCardPlaceHolders[s].get();
    for (auto n : hands[s]) {
      Card* c = card(n);
      used.push_back(c);
      p.mCards.push_back(c);
      c->gameObject().setParent(anchor, true);
      c->gameObject().setLocalRotation({0, 0, (gs->numSeated() > 2 && (s == 1 || s == 3)) ? 90.0f : 0.0f});
      c->turnUpCard(s == 0);
      c->mIsTappable = false;
    }
  }
  gs->mDroppedCards.clear();
  for (auto n : discard) {
    Card* c = card(n);
    used.push_back(c);
    gs->mDroppedCards.push_back(c);
    c->gameObject().setParent(gs->mDropTarget.get(), true);
    c->gameObject().setLocalPosition({0, 0, 0});
    c->turnUpCard(true);
    c->mIsTappable = false;
  }
  CardList top;
  for (auto n : drawTop) {
    top.push_back(card(n));
    used.push_back(card(n));
  }
  gs->mCards.clear();
  // Unnamed cards keep deck order, so the same arguments give the same pile.
  for (Card* c : gs->deck()->mCards)
    if (std::find(used.begin(), used.end(), c) == used.end()) gs->mCards.push_back(c);
  gs->mCards.insert(gs->mCards.end(), top.begin(), top.end());
  for (Card* c : gs->mCards) {
    c->gameObject().setParent(gs->mCardRoot.get(), false);
    c->gameObject().setLocalPosition({0, 0, 0});
    c->turnUpCard(false);
    c->mIsTappable = false;
  }
  Card* t = gs->getLastDroppedCard();
  gs->DROPPED_CARD_COLOR = t->COLOR;
  gs->DROPPED_CARD_RANK = t->RANK;
  gs->lastCardType = ACTION_CARDS::None;
  gs->mPlayerZepoBtn->setActive(false);
  gs->mColorPickerDlg->setActive(false);
  for (auto& p : gs->mPlayers) {
    p->mIsZEPOdisplayed = false;
    gs->sortCards(*p);
  }
  gs->modelFromTable();  // the local game's rules run on the model
  drv.advance(0.3);  // hands settle
}

void TableFixture::beginTurn(int s) {
  gs->mCurPlayerIndex = s;
  gs->lastCardType = ACTION_CARDS::None;
  // The model is rebuilt after the seat and card type are set, so setTurn starts from matching
  // state.
  gs->modelFromTable();
  gs->setTurn();
}

void TableFixture::tapCard(const std::string& n) {
  const engine::Vec2 w = card(n)->gameObject().toWorld({-35, 0});
  drv.tapAt(engine::worldToCanvas(w));
  drv.step();
}

void TableFixture::tapDeck() {
  drv.tap(*gs->mDeckTapCard);
  drv.step();
}

void TableFixture::tapZepo() {
  drv.tap(*gs->mPlayerZepoBtn);
  drv.step();
}

void TableFixture::tapColor(int c) {
  drv.tap(*gs->mColorPickerDlg->find("dlg/color" + std::to_string(c)));
  drv.step();
}

}  // namespace zepo::testing
