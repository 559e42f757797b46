#pragma once
#include <string>
#include <vector>

#include "match/TableObserver.h"
#include "table/Move.h"
#include "table/TableState.h"

namespace zepo::sim {

// Replays what a local table does into the table model, move by move, and
// notes where the two part: a move the model refuses, a turn the model gives
// another seat, a hand, a card drawn, a catch or an end the model does not
// have. Passes every call on to `next` (the game record) first.
class ModelCheck : public TableObserver {
 public:
  explicit ModelCheck(TableObserver* next) : mNext(next) {}
  void beginGame(int game);
  // The house rules the table plays, for the model's deal.
  void setRules(table::HouseRules rules) { mRules = rules; }
  // What parted, one line each; the first in a game stops its check.
  const std::vector<std::string>& problems() const { return mProblems; }
  // Moves the model has taken from the tables watched.
  long long moves() const { return mMoves; }

  void onTable(const PlayerList& players) override;
  void onOrder(const std::vector<int>& indices) override;
  void onDeal(int seat, const Card& c) override;
  void onOpen(const Card& c) override;
  void onTurn(int seat, const Player& p) override;
  void onPlay(int seat, const Card& c) override;
  void onLand(int seat, const Card& c) override;
  void onColor(int color) override;
  void onDraw(int seat, const Card& c) override;
  void onRefill(int moved) override;
  void onDirection(int dir) override;
  void onTimeout(int seat) override;
  void onZepoOffer(int seat) override;
  void onZepoCall(int seat) override;
  void onZepoWithdraw(int seat) override;
  void onCatch(int seat) override;
  void onGameOver(const std::vector<int>& order, const std::vector<int>& cardsBySeat) override;

 private:
  struct Owed {
    int seat, card;
  };
  TableObserver* mNext;
  int mGame = 0;
  bool mLive = false;  // dealt, and nothing has parted yet in this game
  bool mTimedOut = false;
  std::vector<int> mMembers, mOrder;
  table::TableState mState;
  table::HouseRules mRules;
  std::vector<Owed> mOwedDraws;  // drawn in the model, not yet shown by the table
  std::vector<int> mOwedCatches;
  std::vector<std::string> mProblems;
  // Applies `m`; false (and a problem) when the model refuses it.
  bool apply(const table::Move& m, const char* what);
  int mLastLaid = -1;
  long long mMoves = 0;  // the card the last move applied laid, if it laid one
  void part(const std::string& why);
};

}  // namespace zepo::sim
