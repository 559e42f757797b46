#pragma once
#include <string>

#include "engine/HeadlessDriver.h"
#include "engine/Random.h"
#include "match/GameScene.h"

namespace zepo::sim {

// Plays seat 0 through the inputs a person uses: taps on cards, on the
// deck, on the ZEPO button, on the colour picker and on the result screen.
class HumanPolicy {
 public:
  enum class Kind { Random, Idle, Computer };
  static bool parse(const std::string& s, Kind& out);

  HumanPolicy(Kind k, uint64_t seed, engine::HeadlessDriver& drv) : mKind(k), mRng(seed), mDrv(drv) {}
  // Called once per frame, before the frame is stepped.
  void act(GameScene& gs, double now);
  // A new table: forget what was pending.
  void reset();

 private:
  void tapCard(const Card& c);
  bool deckTappable(const GameScene& gs) const;
  CardList tappableCards(const GameScene& gs) const;
  void chooseMove(GameScene& gs);

  Kind mKind;
  engine::Random mRng;
  engine::HeadlessDriver& mDrv;
  double mMoveAt = -1;    // when the pending move is due
  double mZepoAt = -1;    // when to press the offered ZEPO button
  double mColorAt = -1;   // when to pick a colour
  double mResultAt = -1;  // when to tap the result screen's continue control
  bool mZepoDecided = false;
  bool mTapSent = false;  // a move was tapped and has not landed yet
};

}  // namespace zepo::sim
