/*
 * Puts the result screen over a table, fills it from the ranked players and takes it down again.
 * Building adds the table's own extras as named children, switched off, and the later calls find
 * them by those names through the table's mResultScreen, so a renamed child would simply stop
 * showing. Button taps go back to the table through a captured reference, so the table must
 * outlive the screen.
 */
#include "match/ResultBridge.h"

#include "engine/Device.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "ui/Look.h"
#include "match/GameScene.h"

#include "results/ResultScreen.h"
#include "results/ResultScreenLayout.h"

namespace zepo {

namespace {
// The distance runs from centre to centre: with both buttons shown they stand at x -240 and 240,
// and Play again, 420 wide, ends at -30.
constexpr float kButtonsY = -430, kButtonsApart = 480;
}

engine::GameObject& buildResultScreenFor(GameScene& table, engine::GameObject& parent) {
  ResultScreen& rs = buildResultScreen(parent);
  rs.continueButton()->onClick.subscribe([&table] { table.onContinueGame(); });
  LookBuilder look{table.device()};
  auto& again = look.button("PlayAgain", &rs.gameObject(), "Play again", {-kButtonsApart / 2, kButtonsY}, {420, 120},
                            [&table] { table.onPlayAgainRandom(); }, sprites::kBlueButton, "Label");
  again.setActive(false);
  // Who asked for the rematch, and how long this result stays.
  auto& notice = look.text("RematchNotice", &rs.gameObject(), "", {0, kButtonsY + 115}, {1100, 64}, 34);
  notice.getComponent<engine::Text>()->mode = engine::TextMode::Plain;  // a name from outside
  // On a dark plate: readable over the cards of the hand.
  notice.addComponent<engine::Image>(sprites::kPanel, engine::Color(0.05f, 0.07f, 0.1f, 0.85f), false);
  notice.setActive(false);
  // The house rules the game was played by; off for the plain rules.
  auto& rules = look.text("RulesPlayed", &rs.gameObject(), "", {0, 505}, {1400, 50}, 30);
  rules.getComponent<engine::Text>()->color = engine::Color(1, 1, 1, 0.85f);
  rules.setActive(false);
  return rs.gameObject();
}

void presentResult(GameScene& table, const std::vector<Player*>& ranked) {
  auto* o = table.mResultScreen.get();
  auto* rs = o ? o->getComponent<ResultScreen>() : nullptr;
  if (!rs) return;
  // After a random match, Play again beside Continue.
  const bool again = table.mSeeksRandomRoom;
  if (auto* b = o->find("PlayAgain")) b->setActive(again);
  // Placed anew at each showing: x 240 beside Play again, x 0 when it stands alone.
  if (auto* c = rs->continueButton()) c->gameObject().setLocalPosition({again ? kButtonsApart / 2 : 0, kButtonsY, 0});
  if (auto* r = o->find("RulesPlayed")) {
    const table::HouseRules& played = table.mTable.rules;
    // Shown only for a game the table model followed and whose rules are not the plain ones.
    r->setActive(table.modelled() && !played.plain());
    if (auto* t = r->getComponent<engine::Text>()) t->text = "House rules: " + table::rulesTitle(played);
  }
  std::vector<ResultEntry> entries;
  // Keeps the order of `ranked`, so the caller decides who stands first.
  for (Player* p : ranked) entries.push_back(ResultEntry::from(*p));
  rs->showResult(entries);
}

void hideResultScreen(GameScene& table) {
  auto* o = table.mResultScreen.get();
  if (auto* rs = o ? o->getComponent<ResultScreen>() : nullptr) rs->hideResult();
  if (auto* b = o ? o->find("PlayAgain") : nullptr) b->setActive(false);
  // RulesPlayed is not touched here, as presentResult sets it anew each time.
  if (auto* n = o ? o->find("RematchNotice") : nullptr) n->setActive(false);
}

}  // namespace zepo
