// The house rules at the local table: what the model allows is what is
// highlighted, a stack passes the turn on, and a take shows every card the
// model gave.
#include <algorithm>

#include "engine/Device.h"
#include "match/GameScene.h"
#include "match/TableSound.h"
#include "table/Apply.h"

namespace zepo {

CardList GameScene::playableByRules(const CardList& plain) const {
  if (!modelled() || mTable.rules.plain()) return plain;
  CardList out;
  for (Card* c : plain)
    if (table::refusal(mTable, table::Move::lay(mTable.turn, valueOf(*c).id)).empty()) out.push_back(c);
  return out;
}

int GameScene::cardsTaken() const { return modelled() ? std::max(1, mShown.drew) : 1; }

bool GameScene::showStacked() {
  if (!modelled() || mShown.stacked <= 0) return false;
  sound().playSfxEx(sound::kPlusTwo);
  // As after a penalty dealt: the next turn, the answering seat's, follows.
  invoke(Calls::setTurnFinish, 0.8);
  return true;
}

engine::Task GameScene::drawTaken(int seat, int count) {
  Busy busy(mDealing);
  for (int i = 0; i < count; ++i) {
    onAddNewCard(seat);
    if (i + 1 < count) co_await engine::seconds(0.5);
  }
}

}  // namespace zepo
