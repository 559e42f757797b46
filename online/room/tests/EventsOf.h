#pragma once
#include <vector>

#include "online/room/Protocol.h"

namespace zepo::room {

// The events of one kind that `out` gives one client, in order.
template <class E>
std::vector<E> eventsOf(const Outbox& out, ClientId to) {
  std::vector<E> r;
  for (auto& d : out)
    if (d.to == to)
      if (auto* e = std::get_if<E>(&d.event)) r.push_back(*e);
  return r;
}

}  // namespace zepo::room
