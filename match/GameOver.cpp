// Game over, the result, the next game, the dialogs and the back key.
#include <algorithm>

#include "ads/AdsManager.h"
#include "engine/Device.h"
#include "engine/ui/Text.h"
#include "match/ChatComp.h"
#include "match/GameScene.h"
#include "match/ResultBridge.h"
#include "match/TableSound.h"
#include "match/online/MultiplayerManager.h"
#include "ui/ScreenNames.h"

namespace zepo {

// Ends the game on this device: closes the chat, collects pictures and card counts by seat, ranks
// the players and stops the clocks. Only the master client goes on to broadcast the order and
// present the result here; showResult presents one from a list of member numbers.
void GameScene::onGameOver() {
  auto& d = device();
  d.log().debug("onGameOver");
  if (mGameOverRan) return;  // one end per game, however it was reached
  mGameOverRan = true;
  if (auto* chat = mChatComp.get()) chat->close();
  if (auto* c = mChatIcon.get()) c->setActive(false);
  hideMenuDlg();
  mIsGameOver = true;
  // Pictures are read while mPlayers is still in seat order, because index i picks both the seat's
  // image and its player. After the sort below that pairing is gone.
  for (int i = 0; i < numSeated(); ++i) {
    auto* pic = mProfileImages[static_cast<size_t>(i)].get();
    Player& p = *mPlayers[static_cast<size_t>(i)];
    if (!pic) continue;
    auto* fb = pic->find("fb");
    auto* fbImg = fb ? fb->getComponent<engine::Image>() : nullptr;
    // A non-empty "fb" sprite wins over the stock avatar and marks the profile as such.
    if (fbImg && !fbImg->sprite.empty()) {
      p.mProfileTexture = fbImg->sprite;
      p.mIsFbProfile = true;
    } else if (auto* av = pic->find("Image/Image")) {
      if (auto* img = av->getComponent<engine::Image>()) p.mProfileTexture = img->sprite;
    }
  }
  // Indexed by seat, not by rank, so the counts keep their meaning once mPlayers is sorted. Each
  // mSeatID has to be below the number of players.
  std::vector<int> cardsBySeat(mPlayers.size());
  for (auto& p : mPlayers) cardsBySeat[static_cast<size_t>(p->mSeatID)] = static_cast<int>(p->mCards.size());
  std::stable_sort(mPlayers.begin(), mPlayers.end(), PlayerSort{});
  // Players who left rank behind everyone still here, whatever their hands.
  std::stable_partition(mPlayers.begin(), mPlayers.end(), [](const PlayerPtr& p) { return p->mIsActive; });
  // Seat 0 is the local player, so the winning sound plays only when that seat came first in the
  // sorted list.
  invoke(mPlayers.front()->mSeatID == 0 ? Calls::playWinSound : Calls::playLoseSound, 0.5);
  hidePlayerLeftDlg();
  for (auto& g : mProfileGlows)
    if (auto* o = g.get()) o->setActive(false);
  for (int s = 0; s < 4; ++s) stopTimer(s);
  if (mMultiplayerMgr->isMasterClient()) {
    std::vector<int> order;
    for (auto& p : mPlayers) {
      if (!p->mIsActive) d.log().debug("DISCON ID: " + std::to_string(p->mID));
      order.push_back(p->mID);
    }
    // A local game ranks as its model does.
    if (modelled() && mTable.over) order = mTable.winOrder;
    // Member numbers go out, not seats. The observer gets the whole order too, while the ranked
    // list below leaves out numbers that playerById cannot find.
    mMultiplayerMgr->broadcastResult(order);
    if (mObserver) mObserver->onGameOver(order, cardsBySeat);
    if (mObserver) mObserver->onResultShown(order);
    std::vector<Player*> ranked;
    for (int id : order) {
      d.log().debug("arr " + std::to_string(id));
      if (Player* p = playerById(id)) ranked.push_back(p);
    }
    if (auto* rs = mResultScreen.get()) rs->setActive(true);
    presentResult(*this, ranked);
  }
  if (!Constants::of(d).PLAY_WITH_FRIENDS) invoke(Calls::showInterstitialAds, 1.0);
}

// Presents a ranking given as member numbers, best first, without sorting mPlayers or counting
// cards.
void GameScene::showResult(const std::vector<int>& winOrder) {
  auto& d = device();
  d.log().debug("showResult");
  mIsGameOver = true;
  if (auto* c = mChatIcon.get()) c->setActive(false);
  std::vector<Player*> ranked;
  for (int id : winOrder)
    if (Player* p = playerById(id)) ranked.push_back(p);
  d.log().debug("RESULT: " + std::to_string(ranked.size()));
  if (mObserver) mObserver->onResultShown(winOrder);
  hidePlayerLeftDlg();
  if (auto* rs = mResultScreen.get()) rs->setActive(true);
  presentResult(*this, ranked);
}

void GameScene::playWinSound() { sound().playSfxEx(sound::kWin); }
void GameScene::playLoseSound() { sound().playSfxEx(sound::kLose); }

// Continue means a rematch only among friends, while connected and with the room at exactly
// MIN_PLAYERS members. Otherwise it leaves the room and goes to the title.
void GameScene::onContinueGame() {
  auto& c = Constants::of(device());
  if (c.PLAY_WITH_FRIENDS && mMultiplayerMgr->isConnected() &&
      static_cast<int>(mMultiplayerMgr->room().members().size()) == mMultiplayerMgr->MIN_PLAYERS) {
    // Another asked already: this player has finished looking.
    if (mRematchCountdown > 0) {
      resetForNewGame();
      return;
    }
    // With this set, onPlayAgainAsked resets at once, whoever asked, instead of starting the
    // countdown.
    mContinuePressed = true;
    mMultiplayerMgr->onContinue();
    return;
  }
  if (mMultiplayerMgr->isConnected()) mMultiplayerMgr->disconnect();
  loadScreen(device(), Screen::Title);
}

void GameScene::onPlayAgainRandom() {
  if (!mSeeksRandomRoom) return;
  // The same seek as from the title: a fall-back game set PLAY_LOCAL.
  auto& c = Constants::of(device());
  // These settings have to be in place before the load, since tableScreen picks the screen from
  // NUM_OF_PLAYERS.
  c.PLAY_LOCAL = false;
  c.PLAY_WITH_FRIENDS = false;
  c.JOIN_PVT_ROOM = false;
  c.NUM_OF_PLAYERS = mMultiplayerMgr->MIN_PLAYERS;
  mIsGameOver = true;
  mMultiplayerMgr->disconnect();
  loadScreen(device(), tableScreen(c.NUM_OF_PLAYERS));
}

void GameScene::onPlayAgainAsked(int memberNumber) {
  // A second request neither restarts a running countdown nor disturbs a table already reset.
  if (mIsResetForNewGame || mRematchCountdown > 0) return;
  if (mContinuePressed || memberNumber == mMultiplayerMgr->localNumber()) {
    resetForNewGame();
    return;
  }
  // Another player asked: leave ours the result until Continue or the countdown.
  const Player* p = playerById(memberNumber);
  mRematchAsker = p ? p->mName : "";
  mRematchCountdown = kRematchCountdown;
  showRematchNotice();
  invoke(Calls::rematchCountdownTick, 1.0);
}

// Each tick books the next one a second later. From 10 the notice counts 9, 8 and so on to 1, and
// the tenth tick resets the table without showing 0.
void GameScene::rematchCountdownTick() {
  if (mRematchCountdown <= 0) return;
  if (--mRematchCountdown == 0) {
    resetForNewGame();
    return;
  }
  showRematchNotice();
  invoke(Calls::rematchCountdownTick, 1.0);
}

// An empty asker name, left when the member is unknown, reads as "A player". Without the notice
// object the countdown still runs, just unseen.
void GameScene::showRematchNotice() {
  auto* o = mResultScreen.get();
  auto* notice = o ? o->find("RematchNotice") : nullptr;
  if (!notice) return;
  const std::string who = mRematchAsker.empty() ? "A player" : mRematchAsker;
  notice->getComponent<engine::Text>()->text =
      who + " asked for a new game: it starts in " + std::to_string(mRematchCountdown) + " s";
  notice->setActive(true);
}

// Clears the table for a rematch and books the new cards. It is reached from Continue, from a
// request and from the countdown, so mIsResetForNewGame, set near the end, turns repeated calls
// into no-ops.
void GameScene::resetForNewGame() {
  device().log().debug(std::string("mIsResetForNewGame: ww ") + (mIsResetForNewGame ? "True" : "False"));
  if (mIsResetForNewGame) return;
  // A tick still pending would otherwise carry on after the reset.
  cancelInvoke(Calls::rematchCountdownTick);
  mRematchCountdown = 0;
  mContinuePressed = false;
  mIsGameOver = false;
  mGameOverRan = false;
  mInFlight = 0;  // the old cards go, and their flights with them
  resetCardPlaceHolders();
  hideZepoBubbles();
  if (auto* c = mChatIcon.get()) c->setActive(true);
  updateBgColor(COLOR_NONE);
  // A card is in a hand, the draw pile or the discard pile, so all three are destroyed. The
  // objects go before the lists are cleared, as the lists are what leads to them.
  for (auto& p : mPlayers) p->destroyCards();
  for (Card* c : mCards) c->gameObject().destroy();
  for (Card* c : mDroppedCards) c->gameObject().destroy();
  mCards.clear();
  mDroppedCards.clear();
  mRefillMoved = 0;
  mRefillOwed = 0;
  invoke(Calls::createNewCards, 0.2);
  mPlayDirection = DIRECTION_CLOCKWISE;
  hideResultScreen(*this);
  // Until the last player has continued.
  if (Constants::of(device()).PLAY_WITH_FRIENDS) showNotification("Waiting for the other players...");
  mIsResetForNewGame = true;
  mMultiplayerMgr->mDealAck = 0;
  mMultiplayerMgr->mTurnOverAck = 0;
  mMultiplayerMgr->mNewCardAck = 0;
  // No seat has the turn now, so onPlayerDeckTap, which wants seat 0, ignores taps on the deck.
  mCurPlayerIndex = -1;
}

// The deck keeps a list of its own besides the scene's mCards. It still names the destroyed cards,
// so it is emptied before new ones are made.
void GameScene::createNewCards() {
  if (Deck* dk = deck()) {
    dk->mCards.clear();
    dk->createCards();
  }
}

void GameScene::onQuitGame() { device().quit(); }

// Toggles the quit dialog. mIsShowingQuitDlg is also true while the menu is open, so back then
// closes the menu rather than asking to quit.
void GameScene::onBackPressed() {
  if (!mIsShowingQuitDlg) {
    sound().playSfx(sound::kTap);
    hideMenuDlg();
    // Set after hideMenuDlg, which clears the flag; the other way round the next back press would
    // open the dialog again.
    mIsShowingQuitDlg = true;
    showQuitDlg();
  } else {
    hideMenuDlg();
    hideQuitDlg();
    mIsShowingQuitDlg = false;
  }
}

void GameScene::showMenuDlg() {
  mIsShowingQuitDlg = true;
  if (auto* m = mMenuDlg.get()) showDialog(*m, 0.4f);
}

void GameScene::hideMenuDlg() {
  mIsShowingQuitDlg = false;
  auto* m = mMenuDlg.get();
  // Only a visible menu is shrunk, so callers such as onGameOver may call this without checking.
  if (m && m->activeSelf()) hideDialog(*m, 0.4f);
}

void GameScene::onShowQuitDlg() {
  showQuitDlg();
  hideMenuDlg();
  // Last for the same reason as in onBackPressed: hideMenuDlg has just cleared it.
  mIsShowingQuitDlg = true;
}

void GameScene::showQuitDlg() {
  if (auto* q = mQuitDlg.get()) showDialog(*q, 0.3f);
}

void GameScene::hideQuitDlg() {
  auto* q = mQuitDlg.get();
  if (q && q->activeSelf()) hideDialog(*q, 0.3f, [this] { onQuitDlgHideComplete(); });
}

void GameScene::onQuitDlgHideComplete() {}

// Leaves the match for good: the room is left and the ad requested before the title loads. Unlike
// onGameOver, it asks for the ad in friends' games too.
void GameScene::onQuitGameYes() {
  mIsGameOver = true;
  mMultiplayerMgr->disconnect();
  showInterstitialAds();
  loadScreen(device(), Screen::Title);
}

void GameScene::onQuitGameNo() {
  mIsShowingQuitDlg = false;
  hideQuitDlg();
}

void GameScene::showInterstitialAds() {
  device().log().debug("showInterstitialAds");
  // No ad manager (a table on its own, in tests): the ad is skipped.
  if (auto* ads = AdsManager::instance(device())) ads->ShowInterstitial(false);
}

void GameScene::onBgSoundStateChanged(bool val) {
  if (val) sound().playBG(0);
  else sound().stopBGSound();
}

}  // namespace zepo
