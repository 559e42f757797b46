// zepo-roomd-bench's verdict on a run: carried, or saturated and by whom.
#include <gtest/gtest.h>

#include "roomd/bench/Verdict.h"

using zepo::roomd::bench::judge;
using zepo::roomd::bench::Tally;

namespace {

TEST(BenchVerdict, SaysWhichSideFellBehind) {
  struct Case {
    const char* name;
    Tally t;
    bool saturated, loadBehind, serverBehind;
  };
  const std::vector<Case> cases = {
      {"carried", {300000, 299500, 299400, 0}, false, false, false},
      // What arrived matches what was sent, but the clients sent 90 % of their schedule.
      {"clients behind their schedule", {300000, 270000, 270000, 0}, true, true, false},
      {"server behind", {300000, 299900, 240000, 0}, true, false, true},
      {"both behind", {300000, 270000, 200000, 0}, true, true, true},
      {"lost receipts though the rate was met", {300000, 299900, 299800, 500}, true, false, true},
      // 2 % short on each side: neither alone past the tolerance, together past it.
      {"small shortfalls on both sides add up", {100000, 98000, 95060, 0}, true, false, true},
      {"small shortfalls, the clients further behind", {100000, 97100, 96200, 0}, true, true, false},
      {"nothing seated", {0, 0, 0, 0}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto v = judge(c.t);
    EXPECT_EQ(v.saturated, c.saturated);
    EXPECT_EQ(v.loadBehind, c.loadBehind);
    EXPECT_EQ(v.serverBehind, c.serverBehind);
    EXPECT_EQ(v.why.empty(), !c.saturated);
  }
}

TEST(BenchVerdict, NamesTheShares) {
  const auto v = judge({300000, 270000, 270000, 0});
  EXPECT_NEAR(v.shortfall, 0.10, 1e-9);
  EXPECT_NE(v.why.find("load side"), std::string::npos) << v.why;
  EXPECT_NE(v.why.find("90.0 %"), std::string::npos) << v.why;
  const auto s = judge({300000, 300000, 240000, 12});
  EXPECT_NE(s.why.find("the server: 80.0 %"), std::string::npos) << s.why;
}

}  // namespace
