// The room semantics alone: what one relayed message and one random join
// cost, without sockets or codec.
#include <benchmark/benchmark.h>

#include "online/room/Rooms.h"

namespace zepo::room {
namespace {

// `rooms` rooms of four members each; client ids 4*r+1 .. 4*r+4.
void fill(Rooms& rs, int rooms) {
  Outbox out;
  for (int r = 0; r < rooms; ++r)
    for (int m = 1; m <= 4; ++m) {
      const ClientId id = static_cast<ClientId>(4 * r + m);
      rs.handle(id, Connect{"v2.3", "n"}, out);
      if (m == 1) {
        RoomOptions o;
        o.maxPlayers = 4;
        rs.handle(id, CreateRoom{"room" + std::to_string(r), o}, out);
      } else {
        rs.handle(id, JoinRoom{"room" + std::to_string(r)}, out);
      }
      out.clear();
    }
}

void BM_RelayToOthers(benchmark::State& st) {
  Rooms rs;
  const int rooms = static_cast<int>(st.range(0));
  fill(rs, rooms);
  Outbox out;
  out.reserve(8);
  const std::string text(32, 'x');
  ClientId id = 1;
  for (auto _ : st) {
    out.clear();
    rs.handle(id, SendMessage{"m", {text}, Target::Others, 0}, out);
    benchmark::DoNotOptimize(out.data());
    id = id % static_cast<ClientId>(4 * rooms) + 1;
  }
  st.SetItemsProcessed(st.iterations());
  st.counters["deliveries/s"] = benchmark::Counter(3.0 * static_cast<double>(st.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RelayToOthers)->Arg(1)->Arg(2500);

void BM_JoinRandomAmongFullRooms(benchmark::State& st) {
  Rooms rs;
  fill(rs, static_cast<int>(st.range(0)));
  Outbox out;
  const ClientId seeker = 1u << 30;
  rs.handle(seeker, Connect{"v2.3", "s"}, out);
  for (auto _ : st) {
    out.clear();
    rs.handle(seeker, JoinRandom{{}, 4}, out);  // every room is full: a whole scan
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_JoinRandomAmongFullRooms)->Arg(100)->Arg(2500);

}  // namespace
}  // namespace zepo::room

BENCHMARK_MAIN();
