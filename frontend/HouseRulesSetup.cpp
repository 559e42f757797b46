/*
 * Builds the house rules dialog and converts between its switches and a bit set in which bit i
 * stands for rule i. buildHouseRules creates one toggle a rule and stores references in the title
 * scene's HouseRulesChoice; show and chosen then write and read the switches through them. It must
 * run before these have any effect, since empty references are skipped.
 */
#include "frontend/HouseRulesSetup.h"

#include <string>

#include "assets/SpriteNames.h"
#include "frontend/TitleScene.h"
#include "match/RulesAtTable.h"
#include "ui/Look.h"

namespace zepo {

// With bits 0 and 2 left after rulesAtTable, switches 0 and 2 go on and the others off. Each
// switch that really changes raises onValueChanged, so the title scene hears of it as it does of a
// tap.
void HouseRulesChoice::show(uint32_t bits) {
  bits = rulesAtTable(bits).bits();
  for (size_t i = 0; i < toggles.size(); ++i)
    if (auto* t = toggles[i].get()) t->setIsOn((bits >> i) & 1u);
}

// A switch that no longer exists counts as off.
uint32_t HouseRulesChoice::chosen() const {
  uint32_t bits = 0;
  for (size_t i = 0; i < toggles.size(); ++i)
    if (auto* t = toggles[i].get(); t && t->isOn()) bits |= 1u << i;
  return rulesAtTable(bits).bits();
}

void HouseRulesChoice::showSummary(uint32_t bits) {
  if (auto* s = summary.get()) s->text = "Rules: " + table::rulesTitle(table::HouseRules::fromBits(bits));
}

// The handlers keep a reference to ts, so the scene must outlive these controls.
void buildHouseRules(LookBuilder& b, engine::GameObject& host, engine::GameObject& modes, TitleScene& ts) {
  b.button("HouseRules", &modes, "House Rules", {-480, -130}, {420, 90}, [&ts] { ts.onShowHouseRules(); },
           sprites::kBlueButton);
  auto& summary = b.text("RulesSummary", &modes, "", {250, -130}, {1000, 60}, 30, engine::Color(1, 1, 1, 0.85f));
  summary.getComponent<engine::Text>()->align = engine::TextAlign::Left;
  ts.mHouseRules.summary = summary.getRef<engine::Text>();

  auto& dlg = b.dialog("HouseRulesDlg", &host, "House Rules", {1100, 860});
  auto* panel = dlg.find("dlg");
  const uint32_t played = rulesAtTable(table::HouseRules::kAllBits).bits();
  for (size_t i = 0; i < table::kHouseRuleCount; ++i) {
    // Rows run downwards 95 units apart: rule 0 at 250, rule 2 at 60.
    const float y = 250 - static_cast<float>(i) * 95;
    const bool atTable = (played >> i) & 1u;
    auto& t = b.image(std::string("Rule_") + table::ruleName(i), panel, sprites::kRoundButton, {-420, y}, {80, 80},
                      true);
    // Hidden at first, matching a new toggle, which starts off.
    b.image("bg", &t, sprites::kToggleOn, {0, 0}, {92, 92}).setActive(false);
    auto& tog = t.addComponent<engine::Toggle>();
    tog.tag = table::ruleName(i);
    // Judged by the rules already, not yet played at the table: shown, dimmed, locked.
    tog.interactable = atTable;
    tog.onValueChanged.subscribe([&ts, &tog](bool) { ts.onToggleValueChanged(tog); });
    auto& label = *b.text("label", &t, table::ruleTitle(i), {470, 0}, {800, 80}, 38).getComponent<engine::Text>();
    label.align = engine::TextAlign::Left;
    if (!atTable) {
      label.text += " (soon)";
      label.color = engine::Color(1, 1, 1, 0.45f);
      if (auto* img = t.getComponent<engine::Image>()) img->color = engine::Color(1, 1, 1, 0.45f);
    }
    ts.mHouseRules.toggles[i] = t.getRef<engine::Toggle>();
  }
  b.button("Done", panel, "Done", {0, -340}, {360, 110}, [&ts] { ts.onHouseRulesDone(); }, sprites::kGreenButton);
  ts.mHouseRulesDlg = dlg.ref();
}

}  // namespace zepo
