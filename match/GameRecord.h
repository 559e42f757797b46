#pragma once
#include <cstdio>
#include <string>

#include "engine/Device.h"
#include "match/TableObserver.h"

namespace zepo {

// Writes the table's events as JSON Lines: one object per event with "t"
// (seconds since this game's table started, to the millisecond), "game" and
// "ev". A card is [COLOR, RANK, ACTION, SCORE].
class GameRecord : public TableObserver {
 public:
  // `out` may be null: then only the counters run.
  GameRecord(engine::Device& d, std::FILE* out) : mDevice(d), mOut(out) {}
  void beginGame(int game, double tableStart) {
    mGame = game;
    mStart = tableStart;
  }
  long long turns() const { return mTurns; }
  bool gameOver() const { return mGameOver; }
  void clearGameOver() { mGameOver = false; }
  // Online every member writes its own record: each event then names it.
  void setMember(int member) { mMember = member; }
  // The house rules the games play, named in each game's first line ("" plain).
  void setRules(std::string rules) { mRules = std::move(rules); }
  // The table's digest after a move (online records).
  void onDigest(const std::string& digest);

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
  void onGameOver(const std::vector<int>& order, const std::vector<int>& cards) override;

  static std::string card(const Card& c);

 private:
  void write(const std::string& ev, const std::string& fields);
  engine::Device& mDevice;
  std::FILE* mOut;
  int mGame = 0;
  int mMember = -1;
  std::string mRules;
  double mStart = 0;
  long long mTurns = 0;
  bool mGameOver = false;
};

}  // namespace zepo
