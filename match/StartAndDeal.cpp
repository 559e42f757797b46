// Opening sequence, event hook-up, seating, the shuffled order and the deal.
#include <algorithm>

#include "cards/HandOrder.h"
#include "cards/Seating.h"
#include "cards/ShuffledOrder.h"
#include "engine/Device.h"
#include "assets/SpriteNames.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "match/TableSound.h"
#include "match/online/MultiplayerManager.h"
#include "services/Timer.h"
#include "table/Move.h"

namespace zepo {

GameScene::GameScene() {
  wantUpdates();
  mPlusCards = {"badges/plus2", "badges/plus4"};
  bindNamedMethods();
}

// Lets these methods be called by name. The constructor makes the bindings, so they are in place
// before any other method of the table runs.
void GameScene::bindNamedMethods() {
  bindMethod(Calls::setTurnFinish, [this] { setTurnFinish(); });
  bindMethod(Calls::invokeSetTurnOnTimeout, [this] { invokeSetTurnOnTimeout(); });
  bindMethod(Calls::showTakeFromDeck, [this] { showTakeFromDeck(); });
  bindMethod(Calls::showAnnounceZEPO, [this] { showAnnounceZEPO(); });
  bindMethod(Calls::onGameOver, [this] { onGameOver(); });
  bindMethod(Calls::hideWildCardAnim, [this] { hideWildCardAnim(); });
  bindMethod(Calls::hideColorChangeAnim, [this] { hideColorChangeAnim(); });
  bindMethod(Calls::hideSkipAnim, [this] { hideSkipAnim(); });
  bindMethod(Calls::hidePlusCardAnim, [this] { hidePlusCardAnim(); });
  bindMethod(Calls::onNewCardTakenByPlayer, [this] { onNewCardTakenByPlayer(); });
  bindMethod(Calls::notifyCardTaken, [this] { notifyCardTaken(); });
  bindMethod(Calls::hideBLEFinfo, [this] { hideBLEFinfo(); });
  bindMethod(Calls::hideTimeOutCatchInfo, [this] { hideTimeOutCatchInfo(); });
  bindMethod(Calls::rematchCountdownTick, [this] { rematchCountdownTick(); });
  bindMethod(Calls::playWinSound, [this] { playWinSound(); });
  bindMethod(Calls::playLoseSound, [this] { playLoseSound(); });
  bindMethod(Calls::showInterstitialAds, [this] { showInterstitialAds(); });
  bindMethod(Calls::createNewCards, [this] { createNewCards(); });
}

// Made at the first call and kept, so later calls share one TableSound.
TableSound& GameScene::sound() {
  if (!mSound) mSound = std::make_unique<TableSound>(device());
  return *mSound;
}

void GameScene::awake() { mObserver = device().context<TableObserverHook>().observer; }

// The order of these subscriptions matters: onDisable takes them back by index, 0 for card taps, 1
// for created cards, 2 for the music switch.
void GameScene::onEnable() {
  auto& d = device();
  mSubs.clear();
  mSubs.push_back(Card::onCardTap(d).subscribe([this](engine::GameObject* o) { onCardSelected(o); }));
  mSubs.push_back(Deck::onCardsCreated(d).subscribe([this](CardList& l) { onCardsGenerated(l); }));
  mSubs.push_back(subscribeMusicToggle(d, [this](bool on) { onBgSoundStateChanged(on); }));
}

// Relies on a preceding onEnable having stored its three subscriptions.
void GameScene::onDisable() {
  auto& d = device();
  Card::onCardTap(d).unsubscribe(mSubs[0]);
  Deck::onCardsCreated(d).unsubscribe(mSubs[1]);
  unsubscribeMusicToggle(d, mSubs[2]);
  mSubs.clear();
}

void GameScene::start() {
  auto& d = device();
  auto& c = Constants::of(d);
  // Neither local nor among friends means a random match; presentResult reads this to offer Play
  // again.
  mSeeksRandomRoom = !c.PLAY_LOCAL && !c.PLAY_WITH_FRIENDS;
  // Chat needs a room: the button shows once the seats are a room's members.
  if (auto* chat = mChatIcon.get()) chat->setActive(false);
  for (const char* n : {"Evan", "Noel", "Cody", "Darcy"}) mPlayerNames.push_back(n);
  if (auto* s = d.find("SoundMgr")) mSoundMgr = s->ref();
  if (auto* f = d.find("FBManager")) mFacebookMgr = f->ref();
  if (c.NUM_OF_PLAYERS == 3)
    if (auto* pic = mProfileImages[3].get(); pic && pic->parent()) pic->parent()->setActive(false);
  // Must come before any anchor slides, as the cached places are what resetCardPlaceHolders later
  // restores.
  cacheCardPlaceHoldersInitPos();
  mMultiplayerMgr = gameObject().getComponent<MultiplayerManager>();
  // Set before any of the init calls below, so the manager can reach the table as soon as it has
  // something to report.
  mMultiplayerMgr->mGameComp = this;
  mMultiplayerMgr->setNumOfPlayers(c.NUM_OF_PLAYERS);
  if (auto* chat = mChatComp.get()) {
    chat->mMultiplayerMgr = mMultiplayerMgr;
    chat->mSoundMgr = mSoundMgr;
  }
  // The handlers are in place before the connection is begun, so an early message finds them.
  registerProfileAndChatMessages();
  // The notice goes up first: a service that fails at once takes it down.
  if (c.PLAY_WITH_FRIENDS && c.CREATE_PVT_ROOM) {
    updateNotificationText("Creating private room...");
    d.log().debug("Creating pvt room");
    mMultiplayerMgr->initAndCreatePrivateRoom();
  } else if (c.PLAY_WITH_FRIENDS) {
    updateNotificationText("Joining private room...");
    d.log().debug("Joining pvt room");
    mMultiplayerMgr->initAndJoinPrivateRoom();
  } else {
    if (!c.PLAY_LOCAL)
      if (auto* n = mNotification.get()) n->setActive(true);  // with the text the table gives it
    mMultiplayerMgr->init();
    if (c.PLAY_LOCAL) hideNotification();
  }
  // Online the panels wait for updateJoinedPlayers, which shows those of the seats taken. A local
  // game keeps its panels.
  if (!c.PLAY_LOCAL) hideAllProfiles();
  if (isMultipleBg) {
    const std::string name = "BG" + std::to_string(d.random().range(1, 4));
    if (auto* bg = mBGImage.get())
      if (auto* img = bg->getComponent<engine::Image>()) img->sprite = name;
    d.log().debug(name);
  }
}

void GameScene::update(float) {
  if (device().input().backKeyDown()) onBackPressed();
  watchTurnClock();
}

void GameScene::showNotification(const std::string& text) {
  if (auto* n = mNotification.get()) n->setActive(true);
  if (auto* t = mNotificationText.get())
    if (auto* txt = t->getComponent<engine::Text>()) txt->text = text;
}

void GameScene::hideNotification() {
  if (auto* n = mNotification.get()) n->setActive(false);
}

// The seat is used as the index into mPlayers, so that list must stay in seat order. A seat
// outside the table gives null.
Player* GameScene::playerAtSeat(int seat) const {
  return seat >= 0 && seat < numSeated() ? mPlayers[static_cast<size_t>(seat)].get() : nullptr;
}

// Searches by member number, which is not the seat: members count from 1, seats from 0.
Player* GameScene::playerById(int id) const {
  for (auto& p : mPlayers)
    if (p->mID == id) return p.get();
  return nullptr;
}

Deck* GameScene::deck() const { return mCardManager ? mCardManager->getComponent<Deck>() : nullptr; }

// Appends the cards in the order they come, the creation order that updateCardIndices needs. Only
// a rematch in a connected room reports them to the master.
void GameScene::onCardsGenerated(CardList& cards) {
  mCards.insert(mCards.end(), cards.begin(), cards.end());
  device().log().debug(std::string("mIsResetForNewGame ") + (mIsResetForNewGame ? "True" : "False"));
  if (mIsResetForNewGame && mMultiplayerMgr && mMultiplayerMgr->isConnected())
    mMultiplayerMgr->sendCardCreatedAckToMaster();
}

std::vector<int> GameScene::getShuffledCardIndices() { return zepo::getShuffledCardIndices(device().random()); }

std::vector<int> GameScene::shuffleIndexes(std::vector<int>& inList) {
  return zepo::shuffleIndexes(inList, device().random());
}

// Turns an agreed order into a deal: the pile is sorted by it, an offline game is also dealt in
// the table model, and then the cards are moved on screen.
void GameScene::updateCardIndices(const std::vector<int>& inList) {
  // The pile must be in creation order for the order to mean anything; a
  // refused order leaves it so, and nothing is dealt.
  if (!reorderByIndices(mCards, inList, device().log())) return;
  mModelled = offline();
  if (mModelled) {
    // The local player, member 1, opens.
    std::vector<int> members;
    for (const auto& p : mPlayers) members.push_back(p->mID);
    mShown = {};
    // The model's events are kept in mDealShown for dealCardsEx to follow. If the model refuses
    // the deal, nothing is dealt on screen either.
    if (!applyToModel(table::Move::deal(members, inList, 1, tableNow()), "the deal", &mDealShown)) return;
  } else {
    // An empty list tells dealCardsEx to deal by member number; events left from a local game
    // would make it follow an old deal.
    mDealShown.clear();
  }
  if (mObserver) mObserver->onOrder(inList);
  startCoroutine(dealCardsEx());
}

// Seats the players, then gives the seated list to a new ZEPO and to the profiles, which both need
// the finished seating.
void GameScene::updateJoinedPlayers(const std::vector<RoomMemberPtr>& players) {
  const bool inRoom = mMultiplayerMgr && mMultiplayerMgr->isConnected();
  mPlayers = seatPlayers(players, inRoom, device().log());
  if (auto* chat = mChatIcon.get()) chat->setActive(inRoom);
  mZEPO = std::make_unique<ZEPO>();
  mZEPO->setPlayers(mPlayers);
  hideNotification();
  setUpSeatProfiles();
  // Cleared only after setUpSeatProfiles has read it, since on a rematch that call keeps the names
  // and pictures already shown.
  mIsResetForNewGame = false;
  if (mObserver) mObserver->onTable(mPlayers);
}

// Deals over many frames: a second's pause, one card a frame, the open card, another pause, then
// the hands are laid out and the manager is told.
engine::Task GameScene::dealCardsEx() {
  // Lives in the coroutine, so it lasts through all the waits until the deal ends.
  Busy busy(mDealing);
  auto& d = device();
  hideZepoBubbles();
  if (auto* dk = mDeck.get()) dk->setActive(true);
  co_await engine::seconds(1.0);
  const int n = numSeated();
  d.log().debug("numOfPlayers: " + std::to_string(n));
  mPlayDirection = DIRECTION_CLOCKWISE;
  // A local game deals as its model did; online the deal goes round the
  // member numbers from the top of the ordered pile.
  std::vector<table::Event> dealt;
  int openedId = -1;
  for (const table::Event& e : mDealShown) {
    if (e.kind == table::EventKind::Dealt) dealt.push_back(e);
    if (e.kind == table::EventKind::Opened) openedId = e.card.id;
  }
  const bool byModel = !mDealShown.empty();
  int number = 1;
  // By the model there is one round for each Dealt event. Otherwise three players take 21 rounds,
  // numbered 1, 2, 3, 1 and so on, which gives seven cards each. An empty pile ends the deal
  // early.
  for (int k = 0; k < (byModel ? static_cast<int>(dealt.size()) : 7 * n) && !mCards.empty(); ++k) {
    Player* p = byModel ? playerAtSeat(dealt[static_cast<size_t>(k)].seat) : playerById(number);
    // Moves on before the test for a missing player, so an unheld number costs a round but no
    // card: the top card goes to the next member.
    number = number >= n ? 1 : number + 1;
    if (!p) {
      d.log().debug("dealCardsEx: no player with member number " + std::to_string(number));
      continue;
    }
    const int seat = p->mSeatID;
    auto* anchor = mCardPlaceHolders[static_cast<size_t>(seat)].get();
    // The model names its card by id, wherever that lies in the pile; online it is the top one.
    Card* card = byModel ? cardObjectOf(dealt[static_cast<size_t>(k)].card.id) : mCards.front();
    if (!card) continue;
    card->gameObject().setActive(true);
    p->mCards.push_back(card);
    // Only the local hand is turned up and heard.
    if (seat == 0) {
      card->turnUpCard(true);
      sound().playSfxEx(sound::kCard);
    }
    // The side seats of a larger table hold their cards turned a quarter. With two players seat 1
    // sits across and needs no turn.
    const float angle = (n > 2 && (seat == 1 || seat == 3)) ? 90.0f : 0.0f;
    d.tweens().rotateLocal(card->gameObject(), angle, 0.3f);
    if (anchor) d.tweens().moveWorld(card->gameObject(), anchor->worldPosition(), 0.3f);
    // Taken off the pile at once, so the front is again the next card to deal.
    std::erase(mCards, card);
    if (mObserver) mObserver->onDeal(seat, *card);
    co_await engine::nextFrame();
  }
  // Online the choice follows from the pile's order alone. A local game replaces it with the card
  // its model opened, and -1 opens none.
  int open = getAnOpenCard();
  if (byModel) {
    open = -1;
    for (size_t i = 0; i < mCards.size(); ++i)
      if (valueOf(*mCards[i]).id == openedId) open = static_cast<int>(i);
  }
  if (open >= 0) {
    Card* c = mCards[static_cast<size_t>(open)];
    openACard(*c);
    mCards.erase(mCards.begin() + open);
    if (mObserver) mObserver->onOpen(*c);
  }
  // A second outlasts the 0.3 second moves, so the cards have arrived before they become children
  // of their anchors.
  co_await engine::seconds(1.0);
  for (auto& p : mPlayers) {
    auto* anchor = mCardPlaceHolders[static_cast<size_t>(p->mSeatID)].get();
    if (!anchor) continue;
    for (Card* c : p->mCards) c->gameObject().setParent(anchor, true);
  }
  for (auto& p : mPlayers) sortCards(*p);
  // Reported only after the hands are laid out and the open card is down.
  mMultiplayerMgr->onDealComplete();
  mMultiplayerMgr->mIsPlayAgainSentToAll = false;
}

// Gives the index in mCards of the first card without an action, or -1 if there is none.
int GameScene::getAnOpenCard() const {
  for (size_t i = 0; i < mCards.size(); ++i)
    if (mCards[i]->ACTION == ACTION_CARDS::None) return static_cast<int>(i);
  return -1;
}

// Lays the card face up on the dropped pile and records its colour and rank as the ones now lying
// open.
void GameScene::openACard(Card& card) {
  sound().playSfx(sound::kCard);
  auto& o = card.gameObject();
  o.setActive(true);
  // Must come before updateBgColor below, because the wild colour marker looks at the last dropped
  // card.
  mDroppedCards.push_back(&card);
  auto* target = mDropTarget.get();
  if (target) o.setParent(target, true);
  const float angle = kLandingAngles[device().random().range(0, 5)];
  device().tweens().rotateLocal(o, angle, 0.3f);
  if (target) {
    const engine::Vec3 w = target->worldPosition();
    device().tweens().moveLocal(o, {w.x, w.y, 0}, 0.3f);
  }
  o.toFront();
  card.turnUpCard(true);
  // It lies on the pile now, and a tap on it must not count as playing it.
  card.mIsTappable = false;
  enableDeck(true);
  DROPPED_CARD_COLOR = card.COLOR;
  DROPPED_CARD_RANK = card.RANK;
  updateBgColor(card.COLOR);
}

void GameScene::updateWildColorMarker(int c) {
  auto* marker = mWildColorMarker.get();
  if (!marker) return;
  const Card* top = getLastDroppedCard();
  // The marker is for a black card on top with a colour chosen. The range test also keeps c within
  // the four colours when it picks a shape below; any other value hides the marker.
  const bool show = top && top->COLOR == COLOR_BLACK && c >= 0 && c < 4;
  marker->setActive(show);
  if (!show) return;
  if (auto* img = marker->getComponent<engine::Image>()) {
    img->sprite = sprites::kColorShapes[c];
    img->color = Constants::displayColor(c);
  }
}

void GameScene::updateBgColor(int color) {
  updateWildColorMarker(color);
  auto* layer = mColorLayer.get();
  if (!layer) return;
  auto* img = layer->getComponent<engine::Image>();
  if (!img) return;
  const engine::Color to = Constants::displayColor(color);
  // The fade takes half a second and the image may go in that time, so both callbacks test this
  // reference before they use it.
  engine::Ref<engine::Image> ref = layer->getRef<engine::Image>();
  device().tweens().color(
      *layer, [ref] { return ref ? ref->color : engine::Color{}; },
      [ref](engine::Color c) {
        if (ref) ref->color = c;
      },
      to, 0.5f);
}

// Switches only whether the deck takes taps; its look stays the same.
void GameScene::enableDeck(bool val) {
  if (auto* t = mDeckTapCard.get())
    if (auto* img = t->getComponent<engine::Image>()) img->raycastTarget = val;
}

Card* GameScene::getLastDroppedCard() const { return mDroppedCards.empty() ? nullptr : mDroppedCards.back(); }

// A missing anchor still gets an entry, at zero, so the index stays the seat. The list is appended
// to, so this is meant to run once.
void GameScene::cacheCardPlaceHoldersInitPos() {
  for (auto& a : mCardPlaceHolders) mCardPlaceHolderInitPos.push_back(a ? a->worldPosition() : engine::Vec3{});
}

// Puts the anchors of the seats in use back where start() found them.
void GameScene::resetCardPlaceHolders() {
  for (auto& p : mPlayers) {
    const size_t seat = static_cast<size_t>(p->mSeatID);
    if (auto* a = mCardPlaceHolders[seat].get(); a && seat < mCardPlaceHolderInitPos.size())
      a->setWorldPosition(mCardPlaceHolderInitPos[seat]);
  }
}

CardList GameScene::getGroupedCards(const CardList& cards) const { return zepo::getGroupedCards(cards); }

void GameScene::sortCards(Player& player) {
  // A seat outside 0 to 3 is drawn to the nearest end, so the lookup stays in range.
  auto* anchor = mCardPlaceHolders[static_cast<size_t>(std::clamp(player.mSeatID, 0, 3))].get();
  if (!anchor) return;
  layoutHand(player, *anchor, numSeated(), HandGaps{CARD_GAP_PLAYER, CARD_GAP_AI});
}

void GameScene::onCardDealComplete(int pIndex) {
  if (Player* p = playerAtSeat(pIndex)) sortCards(*p);
}

// Works from the cached first position and the present number of cards, not from where the anchor
// stands after earlier slides.
void GameScene::shiftPlaceHolderCard(int playerIndex) {
  Player* p = playerAtSeat(playerIndex);
  auto* anchor = p ? mCardPlaceHolders[static_cast<size_t>(playerIndex)].get() : nullptr;
  if (!anchor || static_cast<size_t>(playerIndex) >= mCardPlaceHolderInitPos.size()) return;
  slideAnchor(*anchor, playerIndex, numSeated(), p->mCards.size(),
              mCardPlaceHolderInitPos[static_cast<size_t>(playerIndex)]);
}

void GameScene::highlightDropableCards(Player& player, const CardList& droppable) {
  zepo::highlightDropableCards(player, droppable);
}

void GameScene::dehighlightPlayerCards() {
  if (Player* p = playerAtSeat(0)) zepo::dehighlightPlayerCards(*p);
}

void GameScene::scaleIn(engine::GameObject& o, float seconds) {
  device().tweens().scale(o, {1, 1, 1}, seconds);
}

void GameScene::scaleOut(engine::GameObject& o, float seconds, float delay) {
  device().tweens().scale(o, {0, 0, 0}, seconds).setDelay(delay);
}

// The panel starts from nothing and grows. If it is not found, the layer simply appears.
void GameScene::showDialog(engine::GameObject& layer, float seconds, const char* panel) {
  layer.setActive(true);
  if (auto* p = layer.find(panel)) {
    p->setLocalScale({0, 0, 0});
    scaleIn(*p, seconds);
  }
}

// The layer goes off only when the panel has shrunk, and `then` runs after that. Without a panel
// both happen at once, before this returns.
void GameScene::hideDialog(engine::GameObject& layer, float seconds, std::function<void()> then, const char* panel) {
  engine::ObjRef ref = layer.ref();
  auto finish = [ref, then = std::move(then)] {
    // The layer may be gone by the end of the tween; `then` runs all the same.
    if (auto* l = ref.get()) l->setActive(false);
    if (then) then();
  };
  if (auto* p = layer.find(panel)) device().tweens().scale(*p, {0, 0, 0}, seconds).onComplete(finish);
  else finish();
}

}  // namespace zepo
