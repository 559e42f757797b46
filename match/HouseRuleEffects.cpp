/*
 * Turns the table model's house-rule events into what the player sees. buildHouseRuleEffects
 * creates the badge, notice and picker once, hidden, and keeps references to them; show() then
 * picks the method that reveals or updates them. Choosing a target is a round trip: askTarget maps
 * buttons to seats, and onTargetTapped turns the tapped button back into a seat for
 * onTargetChosen. Swaps and passes first exchange the players' card lists, then rehome() moves the
 * card objects to match.
 */
#include "match/HouseRuleEffects.h"

#include <vector>

#include "assets/SpriteNames.h"
#include "engine/Device.h"
#include "match/GameScene.h"
#include "table/Rules.h"

namespace zepo {

HouseRuleEffects* HouseRuleEffects::of(GameScene& gs) { return gs.gameObject().getComponent<HouseRuleEffects>(); }

// Dereferenced unchecked, so this component must sit on the same game object as the GameScene.
GameScene& HouseRuleEffects::table() const { return *gameObject().getComponent<GameScene>(); }

// The meaning of e.count depends on the kind: the running total for Stacked, the second seat for
// HandsSwapped, the direction for HandsPassed. A TargetAsked for another seat still returns true,
// because it is a house-rule event even though nothing is shown here.
bool HouseRuleEffects::show(const table::Event& e) {
  switch (e.kind) {
    case table::EventKind::Stacked: showStack(e.count); return true;
    case table::EventKind::Penalised: showStack(0); return true;  // the stack, or a plain penalty, is taken
    case table::EventKind::TargetAsked:
      if (e.seat == 0) askTarget();
      return true;
    case table::EventKind::HandsSwapped: swapHands(e.seat, e.count); return true;
    case table::EventKind::HandsPassed: passHands(e.count); return true;
    case table::EventKind::JumpedIn: showJumpIn(e.seat); return true;
    default: return false;
  }
}

void HouseRuleEffects::showStack(int total) {
  auto* badge = mStackBadge.get();
  if (!badge) return;
  if (total <= 0) {
    // A plain penalty also arrives here with 0, so a badge that is not showing is left alone.
    if (badge->activeSelf()) table().scaleOut(*badge, 0.3f);
    return;
  }
  if (auto* t = mStackText.get()) t->text = "+" + std::to_string(total);
  badge->setActive(true);
  table().scaleIn(*badge, 0.3f);
}

void HouseRuleEffects::showJumpIn(int seat) {
  auto* notice = mJumpInNotice.get();
  if (!notice) return;
  GameScene& gs = table();
  // A seat outside 0 to 3 has no profile to stand on; the notice then appears wherever it was
  // last.
  if (seat >= 0 && seat < 4)
    if (auto* profile = gs.mProfiles[static_cast<size_t>(seat)].get()) notice->setWorldPosition(profile->worldPosition());
  notice->setActive(true);
  gs.scaleIn(*notice, 0.3f);
  gs.scaleOut(*notice, 0.3f, 1.0f);
  gs.sound().playSfxEx(sound::kDing);
}

void HouseRuleEffects::askTarget() {
  GameScene& gs = table();
  auto* picker = mTargetPicker.get();
  if (!picker) return;
  // -1 marks a button with no seat behind it. If mPlayers runs from seat 0 to 3 and seat 2 is out,
  // the array becomes 1, 3, -1: two buttons show and the third is hidden.
  mButtonSeat.fill(-1);
  size_t next = 0;
  for (auto& p : gs.mPlayers) {
    if (p->mSeatID == 0 || !p->mIsActive || next >= mTargetButtons.size()) continue;
    mButtonSeat[next++] = p->mSeatID;
  }
  for (size_t i = 0; i < mTargetButtons.size(); ++i) {
    auto* b = mTargetButtons[i].get();
    if (!b) continue;
    b->setActive(mButtonSeat[i] >= 0);
    if (mButtonSeat[i] < 0) continue;
    const Player* p = gs.playerAtSeat(mButtonSeat[i]);
    if (auto* label = b->find("label"))
      if (auto* t = label->getComponent<engine::Text>())
        t->text = (p->mName.empty() ? "Seat " + std::to_string(mButtonSeat[i]) : p->mName) + "\n" +
                  std::to_string(p->mCards.size()) + (p->mCards.size() == 1 ? " card" : " cards");
  }
  gs.showDialog(*picker, 0.3f);
}

void HouseRuleEffects::onTargetTapped(size_t button) {
  // Takes the button's position, not a seat. Once a choice clears the array, further taps while
  // the dialog closes stop here.
  if (button >= mButtonSeat.size() || mButtonSeat[button] < 0) return;
  const int seat = mButtonSeat[button];
  mButtonSeat.fill(-1);  // one choice a 7
  if (auto* picker = mTargetPicker.get()) table().hideDialog(*picker, 0.3f);
  if (onTargetChosen) onTargetChosen(seat);
}

// Expects p->mCards to hold the new hand already; only the card objects, their facing and their
// layout are brought into line with it.
void HouseRuleEffects::rehome(int seat) {
  GameScene& gs = table();
  Player* p = gs.playerAtSeat(seat);
  auto* anchor = seat >= 0 && seat < 4 ? gs.mCardPlaceHolders[static_cast<size_t>(seat)].get() : nullptr;
  if (!p || !anchor) return;
  // Seats 1 and 3 hold their cards sideways only when more than two are seated; in a two-player
  // game seat 1 stays at 0 degrees.
  const float angle = (gs.numSeated() > 2 && (seat == 1 || seat == 3)) ? 90.0f : 0.0f;
  for (Card* c : p->mCards) {
    c->gameObject().setParent(anchor, true);
    c->turnUpCard(seat == 0);
    // Looks normal and ignores taps: only the turn's highlight makes a card playable.
    c->enable();
    c->mIsTappable = false;
    device().tweens().rotateLocal(c->gameObject(), angle, 0.3f);
  }
  gs.shiftPlaceHolderCard(seat);
  gs.sortCards(*p);
}

void HouseRuleEffects::swapHands(int a, int b) {
  GameScene& gs = table();
  Player* pa = gs.playerAtSeat(a);
  Player* pb = gs.playerAtSeat(b);
  if (!pa || !pb || a == b) return;
  // Both lists change hands before either seat is rehomed, so each rehome works on a final hand.
  std::swap(pa->mCards, pb->mCards);
  rehome(a);
  rehome(b);
}

void HouseRuleEffects::passHands(int direction) {
  GameScene& gs = table();
  const int n = gs.numSeated();
  std::vector<bool> active;
  for (int s = 0; s < n; ++s) active.push_back(gs.playerAtSeat(s) && gs.playerAtSeat(s)->mIsActive);
  // Hands move in a ring, so they are gathered here first. With 0 giving to 1, 1 to 2 and 2 to 0,
  // writing straight into seat 1 would destroy its cards before they reached seat 2.
  std::vector<CardList> moved(static_cast<size_t>(n));
  for (int s = 0; s < n; ++s) {
    if (!active[static_cast<size_t>(s)]) continue;
    const int to = table::nextSeat(active, s, direction, false);
    if (to >= 0) moved[static_cast<size_t>(to)] = std::move(gs.playerAtSeat(s)->mCards);
  }
  for (int s = 0; s < n; ++s) {
    // A seat that is out neither gives nor receives, so its list must not be replaced by the empty
    // one in moved.
    if (!active[static_cast<size_t>(s)]) continue;
    gs.playerAtSeat(s)->mCards = std::move(moved[static_cast<size_t>(s)]);
    rehome(s);
  }
}

void buildHouseRuleEffects(LookBuilder& b, engine::GameObject& table) {
  auto& fx = table.addComponent<HouseRuleEffects>();
  // Left of the pile, clear of the wild's colour marker on its right.
  auto& badge = b.image("StackTotal", &table, sprites::kRoundButton, {150 - 165, 150}, {110, 110});
  auto& total = b.text("total", &badge, "", {0, 0}, {110, 110}, 48);
  total.getComponent<engine::Text>()->bold = true;
  badge.setActive(false);
  // Hidden and at zero scale, ready for the first scaleIn.
  badge.setLocalScale({0, 0, 0});
  fx.mStackBadge = badge.ref();
  fx.mStackText = total.getRef<engine::Text>();

  auto& notice = b.image("JumpIn", &table, sprites::kBanner, {0, 0}, {300, 80});
  b.text("text", &notice, "Jump-in!", {0, 0}, {280, 70}, 36).getComponent<engine::Text>()->bold = true;
  notice.setActive(false);
  notice.setLocalScale({0, 0, 0});
  fx.mJumpInNotice = notice.ref();

  auto& picker = b.dialog("TargetPicker", &table, "Swap hands with", {1000, 420});
  for (size_t i = 0; i < fx.mTargetButtons.size(); ++i) {
    // Centres fall at x = -310, 0 and 310; at 280 wide that leaves gaps of 30. The tap handler
    // copies i, which ends with the loop pass, but refers to fx, so the component must outlive the
    // buttons.
    auto& button = b.button("seat" + std::to_string(i), picker.find("dlg"), "",
                            {-310.0f + 310.0f * static_cast<float>(i), -30}, {280, 150},
                            [&fx, i] { fx.onTargetTapped(i); }, sprites::kBlueButton);
    b.text("label", &button, "", {0, 0}, {260, 140}, 32).getComponent<engine::Text>()->bold = true;
    fx.mTargetButtons[i] = button.ref();
  }
  fx.mTargetPicker = picker.ref();
}

}  // namespace zepo
