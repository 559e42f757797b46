#pragma once
#include <array>
#include <vector>

#include "cards/Player.h"
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "results/ResultEntry.h"

namespace zepo {

// The panel shown over the table when a game ends: the placings with
// picture and name, a winner presentation when the local player won, and
// otherwise the other places, a "you lost" text and a glow on the local
// player's place. It lives on the screen's own object, which is hidden
// until a result is shown.
class ResultScreen : public engine::Component {
 public:
  std::vector<ResultEntry> mPlayers;  // the last result, in placing order
  // Slot i of these belongs to placing i; with three players the third
  // place also shows in slot 3, on the fourth-place panel.
  std::array<engine::Ref<engine::Image>, 4> mProfileImages;
  std::array<engine::Ref<engine::Image>, 4> mFBProfileImages;
  std::array<engine::Ref<engine::Text>, 4> mProfileNames;
  engine::Ref<engine::Image> mWinnerImage, mWinnerFBImage;
  engine::ObjRef mWinnerFBImageBorder;
  engine::ObjRef mBg;
  engine::ObjRef mGlow;  // may be absent
  engine::ObjRef mWinner;
  engine::ObjRef m1stPlace, m2ndPlace, m3rddPlace, m4thPlace;
  engine::ObjRef mYouLostText;
  std::array<engine::ObjRef, 4> mOtherPlayerTargets;
  std::vector<engine::Vec3> initPos;   // the panels' starting positions
  std::array<engine::ObjRef, 3> mGlows;  // of the 2nd, 3rd and 4th place panels
  engine::ObjRef mContinueBtn;
  bool mIsPlayerWinner = false;

  ResultScreen();

  // `players` in placing order, 2 to 4 entries.
  void showResult(const std::vector<ResultEntry>& players);
  void showResult(const PlayerList& players);
  void hideResult();

  // The steps of the presentation.
  void showAnimations();
  void onWinnerShown();
  void showOtherPlayers();
  void showOtherPlayersEx();
  void showMyGlow();

  // The continue control; the table listens to its onClick.
  engine::Button* continueButton() const;

 protected:
  void awake() override;

 private:
  std::array<engine::GameObject*, 4> panels() const;
  void fillSlot(size_t slot, const ResultEntry& p);
  void showPicture(engine::Image* pick, engine::Image* other, const std::string& sprite);
  void movePanel(const engine::ObjRef& panel, size_t target, float duration, float delay);
  void stopPresentation();
};

}  // namespace zepo
