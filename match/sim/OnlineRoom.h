#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/HeadlessDriver.h"
#include "match/GameRecord.h"
#include "match/GameScene.h"
#include "match/online/MultiplayerManager.h"
#include "match/sim/HumanPolicy.h"
#include "online/RoomService.h"

namespace zepo::sim {

// One member's device of an online room: its table, its own player driven
// by a policy, and the table's digest after every move it showed.
struct OnlineMember : TableObserver {
  OnlineMember(int index, uint64_t seed, HumanPolicy::Kind kind, double frame, std::FILE* events);
  engine::Device d;
  engine::HeadlessDriver drv;
  HumanPolicy policy;
  GameRecord record;
  int index;
  std::vector<std::string> digests;  // one per turn begun, in order
  // What this member's table showed, by member number, with its time:
  // "turn 2", "land 2 3" (member, action), "draw 2", "catch 2", "order",
  // "timeout 2" (that player's timer ran out here), "offer 2 2" and
  // "call 2" (the ZEPO call offered, with the cards in hand, and made).
  std::vector<std::pair<double, std::string>> shown;
  int memberAt(int seat);
  GameScene* gs();
  MultiplayerManager* mm();

  // Records each event and writes a digest after each move.
  void onTable(const PlayerList& p) override { record.onTable(p); }
  void onOrder(const std::vector<int>& i) override;
  void onDeal(int s, const Card& c) override { record.onDeal(s, c); }
  void onOpen(const Card& c) override { record.onOpen(c); }
  void onTurn(int seat, const Player& p) override;
  void onPlay(int s, const Card& c) override;
  void onMoveSent(const Card&) override { sentAt = d.time(); }
  // Every card laid here, in order: when, whose, and when this member sent
  // it (-1: not its own move).
  struct Play {
    double at;
    int member;
    double sentAt;
  };
  std::vector<Play> plays;
  double sentAt = -1;
  void onLand(int s, const Card& c) override;
  void onColor(int c) override { record.onColor(c); }
  void onDraw(int s, const Card& c) override;
  void onRefill(int m) override { record.onRefill(m); }
  void onDirection(int dir) override { record.onDirection(dir); }
  void onTimeout(int s) override;
  void onZepoOffer(int s) override;
  void onZepoCall(int s) override;
  void onZepoWithdraw(int s) override { record.onZepoWithdraw(s); }
  void onCatch(int s) override;
  void onGameOver(const std::vector<int>& o, const std::vector<int>& c) override {
    record.onGameOver(o, c);
    winOrder = o;
  }
  // The win order this member's table decided, when it did (the master's).
  std::vector<int> winOrder;
  void onResultShown(const std::vector<int>& o) override { order = o; }

  // What this member's player was told of the game's end and of the others'
  // links: the win order at game over, the dialog that stopped the table,
  // and how often another member was shown away and back.
  std::vector<int> order;
  int awaySeen = 0, backSeen = 0;
  std::vector<int> awayNow;  // member numbers shown away now
  int number = -1;           // our member number, kept after we leave
  void noteAway();
  // "over" (with the result shown), "player_left", "connection_lost", or
  // "playing".
  std::string ending();
  // The player-left dialog's message, once it has shown (the result may
  // have taken its place since).
  std::string playerLeftMessage() const;
  std::string leftMessage;
  void noteLeftMessage();
};

// N members that seek a random room of N seats one after another and play
// its game. Each device reaches the room service through `service`.
class OnlineRoom {
 public:
  using ServiceMaker = std::function<std::unique_ptr<RoomService>(engine::Device&)>;
  OnlineRoom(int seats, ServiceMaker service, HumanPolicy::Kind kind, uint64_t seed, double frame = 1.0 / 60,
             std::FILE* events = nullptr);
  // Loads the tables, `stagger` seconds apart (the first makes the room).
  void seek(double stagger = 0.3);
  // The first member creates a private room, the others join it by its code.
  bool seekPrivate();
  // One frame on every member: its policy acts, then the frame runs.
  void step();
  // Steps until `done` or `seconds` of play; true when done.
  bool stepUntil(const std::function<bool()>& done, double seconds);
  bool everyGameStarted();
  // The game is over on every member that is still at the table.
  bool everyGameOver();
  // Every table still there is over, or stopped by a departure with its
  // dialog showing.
  bool everyGameEnded();
  // Turns whose digest differs from the first member's, over the turns all
  // of them showed.
  long long digestMismatches() const;
  std::vector<std::unique_ptr<OnlineMember>>& members() { return mMembers; }
  OnlineMember& operator[](size_t i) { return *mMembers[i]; }
  double frame() const { return mFrame; }

 private:
  int mSeats;
  double mFrame;
  std::vector<std::unique_ptr<OnlineMember>> mMembers;
};

}  // namespace zepo::sim
