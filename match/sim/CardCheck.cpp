/*
 * Tells whether the lists hold the full deck with no card placed twice, by comparing a cheap pair
 * of totals first and sorting the card addresses only when that pair has changed.
 */
#include "match/sim/CardCheck.h"

#include <algorithm>
#include <array>
#include <set>

namespace zepo::sim {

namespace {

// With plain addresses, two doubled cards could offset two lost ones in the sum; mixing the bits
// first makes such a match very unlikely.
uint64_t mixAddress(const Card* c) {
  uint64_t x = reinterpret_cast<uintptr_t>(c);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  return x;
}

}  // namespace

bool CardCheck::operator()(const std::vector<const CardList*>& lists, std::string& why) {
  size_t count = 0;
  uint64_t sum = 0;
  for (const CardList* l : lists) {
    count += l->size();
    for (const Card* c : *l) sum += mixAddress(c);
  }
  if (count == mGoodCount && sum == mGoodSum) return true;
  std::array<const Card*, kDeckSize> seen{};
  // The array has room for kDeckSize pointers exactly, so it may be filled only when the count
  // matches.
  if (count == kDeckSize) {
    size_t n = 0;
    for (const CardList* l : lists)
      for (const Card* c : *l) seen[n++] = c;
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) == seen.end()) {
      mGoodCount = count;
      mGoodSum = sum;
      return true;
    }
  }
  // Reached only on failure: 54 placed but 53 distinct means one card lies in two places and
  // another is gone.
  std::set<const Card*> distinct;
  for (const CardList* l : lists) distinct.insert(l->begin(), l->end());
  why = "cards: " + std::to_string(count) + " placed, " + std::to_string(distinct.size()) + " distinct";
  return false;
}

}  // namespace zepo::sim
