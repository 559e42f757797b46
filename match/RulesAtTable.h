#pragma once
#include <cstdint>

#include "table/HouseRules.h"

namespace zepo {

// The house rules the table screen plays of those chosen: the stacking
// rules for now. The others are judged by the table model and played there
// alone (zepo-sim); the title offers only these.
inline table::HouseRules rulesAtTable(uint32_t chosen) {
  const table::HouseRules all = table::HouseRules::fromBits(chosen);
  table::HouseRules r;
  r.stack = all.stack;
  r.stackMixed = all.stackMixed;
  return r;
}

// The house rules an online table plays of those chosen: none yet, as the
// members' tables do not judge moves by the model. A private room carries
// what this gives, and a joiner takes what its room carries.
inline table::HouseRules rulesOnline(uint32_t /*chosen*/) { return {}; }

}  // namespace zepo
