// The timed steps of the result screen's presentation.
#include <algorithm>

#include "engine/Device.h"
#include "results/ResultScreen.h"

namespace zepo {

void ResultScreen::movePanel(const engine::ObjRef& panel, size_t target, float duration, float delay) {
  if (!panel || !mOtherPlayerTargets[target]) return;
  device()
      .tweens()
      .moveWorld(*panel, mOtherPlayerTargets[target]->worldPosition(), duration)
      .setDelay(delay)
      .setEase(engine::Ease::InOutQuad);
}

void ResultScreen::showAnimations() {
  if (!mWinner) return;
  device().tweens().scale(*mWinner, {1, 1, 1}, 0.4f).onComplete([this] { onWinnerShown(); });
}

void ResultScreen::onWinnerShown() {
  if (mGlow) mGlow->setActive(true);
  if (mPlayers.size() == 4) showOtherPlayersEx();
  else showOtherPlayers();
}

// Two or three players. When the local player won, the winner presentation
// stands where the first-place panel would go.
void ResultScreen::showOtherPlayers() {
  if (!mIsPlayerWinner) movePanel(m1stPlace, 0, 0.5f, 0);
  movePanel(m2ndPlace, 1, 0.3f, 0.2f);
  if (mPlayers.size() == 3) {
    if (m4thPlace)
      if (engine::GameObject* label = m4thPlace->find("Image (2)/score"))
        if (auto* t = label->getComponent<engine::Text>()) t->text = "3rd Place";
    movePanel(m4thPlace, 3, 0.4f, 0.4f);
  }
}

// Four players.
void ResultScreen::showOtherPlayersEx() {
  if (!mIsPlayerWinner) movePanel(m1stPlace, 0, 0.5f, 0);
  movePanel(m2ndPlace, 1, 0.5f, 0.2f);
  movePanel(m3rddPlace, 2, 0.4f, 0.4f);
  movePanel(m4thPlace, 3, 0.3f, 0.6f);
}

void ResultScreen::showMyGlow() {
  const auto it = std::find_if(mPlayers.begin(), mPlayers.end(), [](const ResultEntry& p) { return p.mSeatID == 0; });
  if (it == mPlayers.end()) return;
  const long placing = it - mPlayers.begin();
  // With three players the third place sits on the fourth-place panel.
  const long glow = (mPlayers.size() == 3 && placing == 2) ? 2 : placing - 1;
  // The winner has no place glow.
  if (glow < 0 || glow >= static_cast<long>(mGlows.size())) return;
  if (mGlows[glow]) mGlows[glow]->setActive(true);
}

}  // namespace zepo
