#pragma once
// What zepo-roomd-bench concludes from its counts: whether the load was
// carried, and if not, which side fell behind.
#include <algorithm>
#include <cstdint>
#include <string>

namespace zepo::roomd::bench {

struct Tally {
  double asked = 0;      // receipts the seated clients' schedule asked for in the window
  double sent = 0;       // receipts owed for what they actually sent in it
  double arrived = 0;    // receipts that arrived in it
  uint64_t missing = 0;  // of what was sent, never arrived within the drain
};

struct Verdict {
  bool saturated = false;
  bool loadBehind = false;    // the bench's own clients sent less than asked
  bool serverBehind = false;  // less arrived than the clients sent
  double shortfall = 0;       // of what was asked, the share not relayed
  std::string why;            // which side, in words; empty when not saturated
};

inline Verdict judge(const Tally& t, double tolerance = 0.03) {
  Verdict v;
  const double keep = 1 - tolerance;
  v.shortfall = t.asked > 0 ? std::max(0.0, 1 - t.arrived / t.asked) : 1;
  const bool lost = t.missing > static_cast<uint64_t>(t.sent / 1000);
  if (t.asked <= 0) {
    v.saturated = true;
    v.why = "nothing was asked (no client seated)";
    return v;
  }
  v.saturated = t.arrived < keep * t.asked || lost;
  if (!v.saturated) return v;
  const double sentShare = t.sent / t.asked;
  const double arrivedShare = t.sent > 0 ? t.arrived / t.sent : 1;  // nothing sent: nothing owed by the server
  v.loadBehind = sentShare < keep;
  v.serverBehind = arrivedShare < keep || lost;
  // Each short by less than the tolerance, together by more: the one further behind.
  if (!v.loadBehind && !v.serverBehind) (sentShare < arrivedShare ? v.loadBehind : v.serverBehind) = true;
  const auto pct = [](double x) {
    return std::to_string(static_cast<int>(x * 1000 + 0.5) / 10) + "." +
           std::to_string(static_cast<int>(x * 1000 + 0.5) % 10) + " %";
  };
  if (v.loadBehind)
    v.why =
        "the load side: its clients sent " + pct(sentShare) + " of what their schedule asked (its threads fell behind)";
  if (v.serverBehind) {
    if (!v.why.empty()) v.why += "; and ";
    v.why += "the server: " + pct(arrivedShare) + " of what was sent arrived in the window" +
             (lost ? ", " + std::to_string(t.missing) + " never within the drain" : std::string());
  }
  return v;
}

}  // namespace zepo::roomd::bench
