#pragma once
#include <array>
#include <cstdint>

#include "engine/Ref.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "table/HouseRules.h"

namespace zepo {

class TitleScene;
struct LookBuilder;

// The house rules dialog of the title screen: one switch a rule. What it
// holds is the choice a local game and a private room's creator play by.
struct HouseRulesChoice {
  std::array<engine::Ref<engine::Toggle>, table::kHouseRuleCount> toggles;
  engine::Ref<engine::Text> summary;  // under the mode buttons: the rules chosen

  void show(uint32_t bits);  // the switches as `bits` says
  uint32_t chosen() const;
  void showSummary(uint32_t bits);
};

// Builds the dialog "HouseRulesDlg" under `host` and the "HouseRules" button
// with its summary under the mode panel `modes`.
void buildHouseRules(LookBuilder& b, engine::GameObject& host, engine::GameObject& modes, TitleScene& ts);

}  // namespace zepo
