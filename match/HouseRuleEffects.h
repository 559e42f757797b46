#pragma once
#include <array>
#include <functional>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/ui/Text.h"
#include "table/Event.h"
#include "ui/Look.h"

namespace zepo {

class GameScene;

// What the table shows for the house rules: the stack's running total on
// the pile, the picker of the seat a 7 swaps hands with, hands that change
// seats, and a jump-in's notice. It lives beside the table's GameScene and
// is driven by the table model's events.
class HouseRuleEffects : public engine::Component {
 public:
  engine::ObjRef mStackBadge;
  engine::Ref<engine::Text> mStackText;
  engine::ObjRef mJumpInNotice;
  engine::ObjRef mTargetPicker;  // "seat0".."seat2": one button a possible target
  std::array<engine::ObjRef, 3> mTargetButtons;
  // Called with the seat the local player picked for its 7.
  std::function<void(int)> onTargetChosen;

  static HouseRuleEffects* of(GameScene& gs);

  // Shows one of the model's events; false for one that is not the house rules'.
  bool show(const table::Event& e);
  void showStack(int total);  // 0 hides the badge
  void showJumpIn(int seat);
  // The local player's 7: a button for each other seat still playing,
  // naming its player and the cards in its hand.
  void askTarget();
  void onTargetTapped(size_t button);
  // Card objects follow a swap or a pass: each moves to its new seat's
  // fan, face up only at seat 0 and never tappable until its turn says so.
  void swapHands(int a, int b);
  void passHands(int direction);

 private:
  GameScene& table() const;
  void rehome(int seat);
  std::array<int, 3> mButtonSeat{-1, -1, -1};
};

// Builds the badge, the notice and the picker over `table`, and the component.
void buildHouseRuleEffects(LookBuilder& b, engine::GameObject& table);

}  // namespace zepo
