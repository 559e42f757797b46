#include "match/ResultBridge.h"

#include "engine/Device.h"
#include "match/GameScene.h"

#include "results/ResultScreen.h"
#include "results/ResultScreenLayout.h"

namespace zepo {

engine::GameObject& buildResultScreenFor(GameScene& table, engine::GameObject& parent) {
  ResultScreen& rs = buildResultScreen(parent);
  rs.continueButton()->onClick.subscribe([&table] { table.onContinueGame(); });
  return rs.gameObject();
}

void presentResult(GameScene& table, const std::vector<Player*>& ranked) {
  auto* o = table.mResultScreen.get();
  auto* rs = o ? o->getComponent<ResultScreen>() : nullptr;
  if (!rs) return;
  std::vector<ResultEntry> entries;
  for (Player* p : ranked) entries.push_back(ResultEntry::from(*p));
  rs->showResult(entries);
}

void hideResultScreen(GameScene& table) {
  auto* o = table.mResultScreen.get();
  if (auto* rs = o ? o->getComponent<ResultScreen>() : nullptr) rs->hideResult();
}

}  // namespace zepo
