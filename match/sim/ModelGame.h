#pragma once
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "match/sim/HumanPolicy.h"
#include "table/Event.h"
#include "table/HouseRules.h"
#include "table/Move.h"
#include "table/TableState.h"

namespace zepo::sim {

// One local game played on the table model alone, under house rules the
// table screen does not play yet: seat 0 as `--human` says, the others
// computer players, every seat jumping in when it can. Writes the game
// record in the table's own format, the rules in the game's first line.
struct ModelGameResult {
  bool ended = false;
  long long turns = 0, moves = 0;
  double seconds = 0;   // game seconds, a computer's move taking kThink
  std::string problem;  // the first move refused or card lost; empty when none
};

class ModelGame {
 public:
  static constexpr double kThink = 1.0;
  ModelGame(table::HouseRules rules, HumanPolicy::Kind human, uint64_t seed, std::FILE* out)
      : mRules(rules), mHuman(human), mRng(seed), mOut(out) {}
  ModelGameResult play(int game, int players);

 private:
  std::vector<table::Move> seatZeroMoves(const table::TableState& s, double now);
  void record(const table::TableState& s, const table::Event& e);
  void write(double t, const std::string& ev, const std::string& fields);

  table::HouseRules mRules;
  HumanPolicy::Kind mHuman;
  std::mt19937_64 mRng;
  std::FILE* mOut;
  int mGame = 0;
  long long mTurns = 0;
};

}  // namespace zepo::sim
