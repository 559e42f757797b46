/*
 * Turns slash-separated names into live objects of the scene tree, and objects back into such
 * paths. resolvePath() walks down from a root one part at a time and gives up at the first part
 * without a live match; pathOf() walks up through the parents. Both count an index in child order
 * among live siblings of one name, so they agree on what it means.
 */
#include "backend/window/ObjectPaths.h"

#include <cstdlib>

#include "engine/Device.h"

namespace zepo::window {

engine::GameObject* screenRoot(engine::Device& d) {
  const std::string& cur = d.screens().current();
  if (cur.empty()) return nullptr;
  const auto& roots = d.roots();
  // The newest root of that name: screen roots are made after persistent ones.
  for (size_t i = roots.size(); i-- > 0;)
    if (roots[i]->name() == cur && roots[i]->isAlive()) return roots[i].get();
  return nullptr;
}

engine::GameObject* resolvePath(engine::GameObject& root, std::string_view path, std::string* reached) {
  engine::GameObject* cur = &root;
  if (reached) reached->clear();
  while (!path.empty() && cur) {
    const size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Leading, trailing and doubled slashes are passed over.
    if (part.empty()) continue;
    long index = 0;
    if (part.back() == ']') {
      const size_t open = part.rfind('[');
      // Needs at least one character between the brackets: in "Card[2]" open is 4 and the size 7,
      // so 6 <= 6 holds and digits is "2".
      if (open != std::string_view::npos && open + 2 <= part.size() - 1) {
        const std::string digits(part.substr(open + 1, part.size() - open - 2));
        char* end = nullptr;
        const long v = std::strtol(digits.c_str(), &end, 10);
        // Brackets that hold no plain index stay part of the name to look for.
        if (end && *end == '\0' && v >= 0) {
          index = v;
          part = part.substr(0, open);
        }
      }
    }
    engine::GameObject* next = nullptr;
    long seen = 0;
    for (auto& c : cur->children())
      if (c->isAlive() && c->name() == part && seen++ == index) {
        next = c.get();
        break;
      }
    // Grows only by parts that matched, so after a failure it ends at the last object found; index
    // 0 is written without brackets.
    if (next && reached) {
      if (!reached->empty()) *reached += '/';
      *reached += std::string(part) + (index ? "[" + std::to_string(index) + "]" : "");
    }
    cur = next;
  }
  // A path with no names in it never leaves the root and counts as not found.
  return cur == &root ? nullptr : cur;
}

std::string pathOf(const engine::GameObject& o, const engine::GameObject& root) {
  std::string out;
  for (const engine::GameObject* c = &o; c && c != &root; c = c->parent()) {
    std::string part = c->name();
    if (const engine::GameObject* p = c->parent()) {
      int same = 0, mine = 0;
      for (auto& s : p->children()) {
        if (!s->isAlive() || s->name() != c->name()) continue;
        if (s.get() == c) mine = same;
        ++same;
      }
      // A name without live namesakes needs no index; the first of several still gets "[0]".
      if (same > 1) part += "[" + std::to_string(mine) + "]";
    }
    out = out.empty() ? part : part + "/" + out;
  }
  return out;
}

}  // namespace zepo::window
