/*
 * Turns the counters into one Prometheus text page. Each atomic is read separately while the text
 * is built, so figures on one page may be moments apart.
 */
#include "roomd/Metrics.h"

namespace zepo::roomd {
namespace {

// Writes the HELP, TYPE and sample lines of one unlabelled metric; a value of 3 for the rooms
// gauge ends in "zepo_roomd_rooms 3".
void metric(std::string& out, const char* name, const char* type, const char* help, uint64_t value) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" + name + " " +
         std::to_string(value) + "\n";
}

}  // namespace

std::string Metrics::prometheus() const {
  std::string out;
  metric(out, "zepo_roomd_connections", "gauge", "Open WebSocket connections.", connections);
  metric(out, "zepo_roomd_rooms", "gauge", "Live rooms.", rooms);
  metric(out, "zepo_roomd_messages_in_total", "counter", "Frames received from clients.", messagesIn);
  metric(out, "zepo_roomd_messages_out_total", "counter", "Frames sent to clients.", messagesOut);
  metric(out, "zepo_roomd_bytes_in_total", "counter", "Payload bytes received from clients.", bytesIn);
  metric(out, "zepo_roomd_bytes_out_total", "counter", "Payload bytes sent to clients.", bytesOut);
  metric(out, "zepo_roomd_busy", "gauge", "1 while connects and joins are refused as the server is behind.", busy);
  metric(out, "zepo_roomd_refused_busy_total", "counter", "Connects and joins refused with \"server busy\".",
         refusedBusy);
  // One header serves all the reasons, as they are samples of one metric told apart by label;
  // metric() would repeat it for each.
  out += "# HELP zepo_roomd_refused_frames_total Frames refused; each closed its connection.\n"
         "# TYPE zepo_roomd_refused_frames_total counter\n";
  // Holds the same counters that refused() sums; a new reason must be added in both places.
  const std::pair<const char*, uint64_t> reasons[] = {
      {"too_big", refusedTooBig},       {"flood", refusedFlood},         {"malformed", refusedMalformed},
      {"unknown_operation", refusedUnknownOp}, {"not_binary", refusedNotBinary}, {"version", refusedVersion},
      {"slow_reader", refusedSlowReader},
  };
  for (auto& [r, v] : reasons)
    out += std::string("zepo_roomd_refused_frames_total{reason=\"") + r + "\"} " + std::to_string(v) + "\n";
  return out;
}

}  // namespace zepo::roomd
