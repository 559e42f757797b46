// The house rules dialog: the switches chosen last come back, and they go
// to a local game; online tables play the plain rules.
#include "TitleFixture.h"
#include "engine/ui/Button.h"
#include "table/HouseRules.h"

namespace zepo::test {
namespace {

const std::string kDlg = "TitleScene/HouseRulesDlg/dlg/";

using HouseRulesSetup = TitleFixture;

TEST_F(HouseRulesSetup, ChosenLastPlayInLocalGames) {
  returningPlayer();
  openTitle();
  openModes();
  EXPECT_EQ(text(kTitle + "PlayType/RulesSummary"), "Rules: plain rules");
  tap(kTitle + "PlayType/HouseRules");
  wait(0.4);
  ASSERT_TRUE(active("TitleScene/HouseRulesDlg"));
  EXPECT_FALSE(active(kDlg + "Rule_stack/bg"));
  tap(kDlg + "Rule_stack");
  tap(kDlg + "Rule_stack-mixed");
  tap(kDlg + "Rule_stack-mixed");  // and off again
  // Not played at the table yet: shown, and locked off.
  tap(kDlg + "Rule_seven-zero");
  EXPECT_FALSE(active(kDlg + "Rule_seven-zero/bg"));
  EXPECT_EQ(text(kDlg + "Rule_seven-zero/label"), "seven and zero (soon)");
  EXPECT_TRUE(active(kDlg + "Rule_stack/bg"));
  EXPECT_FALSE(active(kDlg + "Rule_stack-mixed/bg"));
  tap(kDlg + "Done");
  wait(0.4);
  EXPECT_FALSE(active("TitleScene/HouseRulesDlg"));
  const uint32_t chosen = table::HouseRules{.stack = true}.bits();
  EXPECT_EQ(p().houseRules(), static_cast<int>(chosen));
  EXPECT_EQ(text(kTitle + "PlayType/RulesSummary"), "Rules: stacking");

  // A new title screen shows them again, switches and all.
  openTitle();
  openModes();
  EXPECT_EQ(text(kTitle + "PlayType/RulesSummary"), "Rules: stacking");
  tap(kTitle + "PlayType/HouseRules");
  wait(0.4);
  EXPECT_TRUE(active(kDlg + "Rule_stack/bg"));
  EXPECT_FALSE(active(kDlg + "Rule_stack-mixed/bg"));
  back();  // the back key keeps what the switches say, as Done does
  wait(0.4);
  EXPECT_FALSE(active("TitleScene/HouseRulesDlg"));

  struct Flow {
    const char* name;
    std::vector<std::string> taps;
    uint32_t rules;
  };
  const Flow flows[] = {
      {"local", {kTitle + "PlayType/Local"}, chosen},
      // Online tables play the plain rules still: the room carries none.
      {"create", {kTitle + "PlayType/Friends", "TitleScene/PrivateRoomDlg/dlg/Create"}, 0},
      {"random room", {kTitle + "PlayType/Online"}, 0},
      {"join", {kTitle + "PlayType/Friends", "TitleScene/PrivateRoomDlg/dlg/Join"}, 0},
  };
  for (const Flow& f : flows) {
    openTitle();
    openModes();
    c().HOUSE_RULES = 0x20;
    for (const std::string& t : f.taps) {
      tap(t);
      wait(0.4);
    }
    EXPECT_EQ(c().HOUSE_RULES, f.rules) << f.name;
  }

  // A stored value with every bit keeps only the rules the table plays.
  p().houseRules(-1);
  openTitle();
  openModes();
  tap(kTitle + "PlayType/Local");
  EXPECT_EQ(c().HOUSE_RULES, (table::HouseRules{.stack = true, .stackMixed = true}.bits()));
}

}  // namespace
}  // namespace zepo::test
