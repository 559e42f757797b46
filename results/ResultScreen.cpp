/*
 * Fills the result screen, starts its presentation and puts everything back on hiding. showResult
 * branches on whether the first placing is seat 0: a win schedules the winner's growth, whose
 * completion brings in the other panels, while a loss moves the panels at once and schedules the
 * local player's glow. The delayed steps run by name, so hideResult can cancel them. It also
 * returns the panels to the positions awake recorded, so awake has to run before any panel moves.
 */
#include "results/ResultScreen.h"

#include <algorithm>
#include <string>

#include "engine/Device.h"

namespace zepo {

namespace {
// Its delayed calls, by name.
constexpr engine::Method kShowAnimations{"showAnimations"};
constexpr engine::Method kShowMyGlow{"showMyGlow"};
}  // namespace


namespace {
void setShown(const engine::ObjRef& o, bool on) {
  if (o) o->setActive(on);
}
}  // namespace

ResultScreen::ResultScreen() {
  bindMethod(kShowAnimations, [this] { showAnimations(); });
  bindMethod(kShowMyGlow, [this] { showMyGlow(); });
}

// A missing panel still gets a zero entry, which keeps index i here the same panel as index i of
// panels().
void ResultScreen::awake() {
  initPos.clear();
  for (engine::GameObject* p : panels()) initPos.push_back(p ? p->localPosition() : engine::Vec3{});
}

std::array<engine::GameObject*, 4> ResultScreen::panels() const {
  return {m1stPlace.get(), m2ndPlace.get(), m3rddPlace.get(), m4thPlace.get()};
}

engine::Button* ResultScreen::continueButton() const {
  return mContinueBtn ? mContinueBtn->getComponent<engine::Button>() : nullptr;
}

// Null players are dropped and later ones move up a placing: {A, null, B} shows B as second.
void ResultScreen::showResult(const PlayerList& players) {
  std::vector<ResultEntry> entries;
  for (const PlayerPtr& p : players)
    if (p) entries.push_back(ResultEntry::from(*p));
  showResult(entries);
}

void ResultScreen::showResult(const std::vector<ResultEntry>& players) {
  // A result over one still being presented starts from a clean screen, so
  // the earlier presentation's pending steps and glows do not mix in.
  if (gameObject().activeSelf()) hideResult();

  gameObject().setActive(true);
  setShown(mBg, true);
  setShown(mContinueBtn, true);
  mPlayers = players;
  // Four panels: anything beyond is not shown.
  if (mPlayers.size() > 4) mPlayers.resize(4);
  for (const ResultEntry& p : mPlayers) device().log().debug("name: " + p.mName);

  mIsPlayerWinner = !mPlayers.empty() && mPlayers[0].mSeatID == 0;
  const size_t n = mPlayers.size();

  if (!mIsPlayerWinner) {
    for (size_t i = 0; i < n; ++i) fillSlot(i, mPlayers[i]);
    setShown(m1stPlace, true);
    if (n == 4) showOtherPlayersEx();
    else showOtherPlayers();
    setShown(mYouLostText, true);
    // The fourth panel arrives only at 0.6 + 0.3 = 0.9, but its glow is a child of it and travels
    // along.
    invoke(kShowMyGlow, 0.7);
  } else {
    // The winner grows from 0.3 to 0.7, and only then do the other panels start. Pictures and
    // names are set below right away, so they are ready before anything appears.
    invoke(kShowAnimations, 0.3);
    for (size_t i = 0; i < n; ++i) {
      const ResultEntry& p = mPlayers[i];
      if (i == 0) {
        if (p.mIsFbProfile) showPicture(mWinnerFBImage.get(), mWinnerImage.get(), p.mProfileTexture);
        else showPicture(mWinnerImage.get(), mWinnerFBImage.get(), p.mProfileTexture);
        setShown(mWinnerFBImageBorder, true);
      } else {
        fillSlot(i, p);
      }
      if (engine::Text* label = mProfileNames[i].get()) label->text = p.mName;
    }
  }
  // The third place also shows on the fourth-place panel.
  if (n == 3) fillSlot(3, mPlayers[2]);
}

void ResultScreen::fillSlot(size_t slot, const ResultEntry& p) {
  device().log().debug("score: " + std::to_string(p.mSeatID));
  if (p.mIsFbProfile) showPicture(mFBProfileImages[slot].get(), mProfileImages[slot].get(), p.mProfileTexture);
  else showPicture(mProfileImages[slot].get(), mFBProfileImages[slot].get(), p.mProfileTexture);
  if (engine::Text* label = mProfileNames[slot].get()) label->text = p.mName;
}

// The Facebook and the plain picture share one spot, so showing one hides the other. Either
// pointer may be null.
void ResultScreen::showPicture(engine::Image* pick, engine::Image* other, const std::string& sprite) {
  if (pick) {
    pick->sprite = sprite;
    pick->gameObject().setActive(true);
  }
  if (other) other->gameObject().setActive(false);
}

void ResultScreen::stopPresentation() {
  cancelInvoke(kShowAnimations);
  cancelInvoke(kShowMyGlow);
  auto& tw = device().tweens();
  for (engine::GameObject* p : panels())
    if (p) tw.killTweensOf(*p);
  if (mWinner) tw.killTweensOf(*mWinner);
}

void ResultScreen::hideResult() {
  // A presentation still under way must not move or light anything once hidden.
  stopPresentation();
  gameObject().setActive(false);
  setShown(mGlow, false);
  setShown(mBg, false);
  const auto ps = panels();
  // Bounding by initPos too leaves the panels alone if awake has not recorded anything yet.
  for (size_t i = 0; i < ps.size() && i < initPos.size(); ++i)
    if (ps[i]) ps[i]->setLocalPosition(initPos[i]);
  // Back to zero, so that the next win grows from nothing again.
  if (mWinner) mWinner->setLocalScale({0, 0, 0});
  for (const engine::ObjRef& g : mGlows) setShown(g, false);
  setShown(mYouLostText, false);
  setShown(mContinueBtn, false);
}

}  // namespace zepo
