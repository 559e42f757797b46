// A refereed table's cost on the server, without sockets or codec: the CPU
// of judging one intent and telling each member its view, and the memory of
// a table with four members.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "online/room/Rooms.h"
#include "table/Apply.h"

namespace zepo::room {
namespace {

Limits refereed() {
  Limits l;
  l.referee = true;
  return l;
}

// `tables` full refereed rooms of four, dealt at time 0; client 4*t+m.
void fill(Rooms& rs, int tables) {
  Outbox out;
  RoomOptions o;
  o.maxPlayers = 4;
  o.properties = {{kAskReferee, kRefereeProtocol}};
  for (int t = 0; t < tables; ++t)
    for (int m = 1; m <= 4; ++m) {
      const ClientId id = static_cast<ClientId>(4 * t + m);
      rs.handle(id, Connect{"v", "n"}, out);
      if (m == 1) rs.handle(id, CreateRoom{"t" + std::to_string(t), o}, out);
      else rs.handle(id, JoinRoom{"t" + std::to_string(t)}, out);
      out.clear();
    }
}

// One honest move a step, table after table, as the member on the move
// would send it (the computer's choice, or the colour due).
void BM_RefereedMove(benchmark::State& st) {
  const int tables = static_cast<int>(st.range(0));
  Rooms rs(refereed());
  fill(rs, tables);
  Outbox out;
  double now = 0;
  int t = 0;
  int64_t moves = 0, events = 0, games = 0;
  for (auto _ : st) {
    const std::string name = "t" + std::to_string(t);
    const Referee* r = rs.referee("v", name);
    if (!r->playing()) {
      // Ask for another game for everyone, outside the timing.
      st.PauseTiming();
      ++games;
      for (int m = 1; m <= 4; ++m)
        rs.handle(static_cast<ClientId>(4 * t + m), SendMessage{kIntent, {7}, Target::Master, 0}, out);
      out.clear();
      st.ResumeTiming();
    }
    // Each table moves once every 4 s: after every effect's pause, well
    // within the 15 s turn.
    now += 4.0 / tables;
    rs.advance(now, out);
    out.clear();
    const auto& s = r->state();
    if (s.playing()) {
      const int seat = s.turn;
      Args a;
      if (s.pending == table::Pending::Colour) {
        a = {4, 0, r->turnNumber()};
      } else if (s.seats[static_cast<size_t>(seat)].zepoOffered) {
        a = {5, -1, r->turnNumber()};  // an honest player calls before it lays its second last card
      } else {
        const auto ms = table::computerMoves(s, seat);
        const table::Move& m = ms.empty() ? table::Move::take(seat) : ms.back();
        if (m.kind == table::MoveKind::Lay) a = {1, m.card, r->turnNumber()};
        else a = {2, -1, r->turnNumber()};
        if (m.kind == table::MoveKind::Take && s.moves.took) a = {3, -1, r->turnNumber()};
      }
      Outbox o2;
      // The Rooms' clock is the last advance: the turn has begun by then.
      rs.handle(static_cast<ClientId>(4 * t + seat + 1), SendMessage{kIntent, a, Target::Master, 0}, o2);
      events += static_cast<int64_t>(o2.size());
      ++moves;
      benchmark::DoNotOptimize(o2.data());
    }
    t = (t + 1) % tables;
  }
  st.counters["deliveries_per_move"] = moves ? static_cast<double>(events) / static_cast<double>(moves) : 0;
  st.counters["games"] = static_cast<double>(games);
  st.SetItemsProcessed(moves);
}
BENCHMARK(BM_RefereedMove)->Arg(1)->Arg(2500);

// Heap bytes per dealt table of four (rooms, members, table, kept views).
void BM_RefereedTableMemory(benchmark::State& st) {
  for (auto _ : st) {
    const size_t before = mallinfo2().uordblks;
    auto rs = std::make_unique<Rooms>(refereed());
    fill(*rs, 2500);
    const size_t after = mallinfo2().uordblks;
    st.counters["bytes_per_table"] = static_cast<double>(after - before) / 2500;
    benchmark::DoNotOptimize(rs.get());
  }
}
BENCHMARK(BM_RefereedTableMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zepo::room
BENCHMARK_MAIN();
