#pragma once
#include <vector>

#include "engine/Audio.h"

namespace zepo {

// The game's own sounds, made in code the first time they are asked for and
// shared by every device after that (they never change).
//
// Effect slots, played by name (a bare number does not compile): 0 button tap, 1 card flick, 2 colour applied to a wild card,
// 3 lose jingle, 4 win jingle, 5 attention ding (colour chosen, ZEPO offered),
// 6 reverse, 7 +2, 8 the ZEPO call shout.
namespace sound {
enum Slot {
  kTap = 0,
  kCard = 1,
  kColourApplied = 2,
  kLose = 3,
  kWin = 4,
  kDing = 5,
  kReverse = 6,
  kPlusTwo = 7,
  kZepoCall = 8,
  kSlotCount = 9
};

// One effect, made the first time it is asked for (null past the slots).
const engine::ClipRef& effect(int slot);
// Stands in a slot whose built-in effect is made when first played.
const engine::ClipRef& notMadeYet();
// Every effect (all made at once).
const std::vector<engine::ClipRef>& effects();
// Music clips; slot 0 is the table and title loop.
const std::vector<engine::ClipRef>& music();

// The recipes, one clip each (also used by the export tool and the tests).
engine::ClipRef makeTap();
engine::ClipRef makeCardFlick();
engine::ClipRef makeColourApplied();
engine::ClipRef makeLoseJingle();
engine::ClipRef makeWinJingle();
engine::ClipRef makeDing();
engine::ClipRef makeReverse();
engine::ClipRef makePlusTwo();
engine::ClipRef makeZepoCall();
engine::ClipRef makeMusicLoop();
}  // namespace sound

}  // namespace zepo
