#pragma once
#include <atomic>
#include <cstdint>
#include <string>

namespace zepo::roomd {

// Counters of one server, written on its threads and readable from any.
struct Metrics {
  std::atomic<uint64_t> connections{0};  // open WebSocket connections
  std::atomic<uint64_t> rooms{0};
  std::atomic<uint64_t> messagesIn{0}, messagesOut{0};
  std::atomic<uint64_t> bytesIn{0}, bytesOut{0};
  std::atomic<uint64_t> refusedTooBig{0}, refusedFlood{0}, refusedMalformed{0}, refusedUnknownOp{0},
      refusedNotBinary{0}, refusedVersion{0}, refusedSlowReader{0};
  // Connects and joins turned away while the server was busy (not frames).
  std::atomic<uint64_t> refusedBusy{0};
  std::atomic<uint64_t> busy{0};  // 1 while the server counts as busy

  uint64_t refused() const {
    return refusedTooBig + refusedFlood + refusedMalformed + refusedUnknownOp + refusedNotBinary + refusedVersion +
           refusedSlowReader;
  }
  // The Prometheus text exposition format.
  std::string prometheus() const;
};

}  // namespace zepo::roomd
