#pragma once
#include <vector>

#include "cards/Card.h"
#include "cards/Player.h"

namespace zepo {

// Watches the table's own operations, so a game record comes from what the
// table did rather than from anyone re-deriving it.
class TableObserver {
 public:
  virtual ~TableObserver() = default;
  virtual void onTable(const PlayerList&) {}
  virtual void onOrder(const std::vector<int>&) {}
  virtual void onDeal(int /*seat*/, const Card&) {}
  virtual void onOpen(const Card&) {}
  virtual void onTurn(int /*seat*/, const Player&) {}
  virtual void onPlay(int /*seat*/, const Card&) {}
  // Online: the local player's card went to the room (it is laid when the
  // room relays it back).
  virtual void onMoveSent(const Card&) {}
  virtual void onLand(int /*seat*/, const Card&) {}
  virtual void onColor(int /*color*/) {}
  virtual void onDraw(int /*seat*/, const Card&) {}
  virtual void onRefill(int /*moved*/) {}
  virtual void onDirection(int /*dir*/) {}
  virtual void onTimeout(int /*seat*/) {}
  virtual void onZepoOffer(int /*seat*/) {}
  virtual void onZepoCall(int /*seat*/) {}
  virtual void onZepoWithdraw(int /*seat*/) {}
  virtual void onCatch(int /*seat*/) {}
  virtual void onGameOver(const std::vector<int>& /*order*/, const std::vector<int>& /*cardsBySeat*/) {}
  // The win order the result screen shows, on every table (the master's
  // own, the others' as the master sent it).
  virtual void onResultShown(const std::vector<int>& /*winOrder*/) {}
};

// Where a device's table finds its observer when it starts.
struct TableObserverHook {
  TableObserver* observer = nullptr;
};

}  // namespace zepo
