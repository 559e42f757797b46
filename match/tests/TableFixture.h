#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/online/MultiplayerManager.h"

namespace zepo::testing {

// Records the table's events as short strings ("play 0 r5", "turn 2").
struct EventLog : TableObserver {
  std::vector<std::string> events;
  std::vector<double> times;
  engine::Device* dev = nullptr;
  static std::string name(const Card& c);
  void add(std::string s) {
    events.push_back(std::move(s));
    times.push_back(dev ? dev->time() : 0);
  }
  void onTurn(int seat, const Player&) override { add("turn " + std::to_string(seat)); }
  void onPlay(int seat, const Card& c) override { add("play " + std::to_string(seat) + " " + name(c)); }
  void onLand(int seat, const Card& c) override { add("land " + std::to_string(seat) + " " + name(c)); }
  void onDraw(int seat, const Card& c) override { add("draw " + std::to_string(seat) + " " + name(c)); }
  void onColor(int c) override { add("color " + std::to_string(c)); }
  void onRefill(int moved) override { add("refill " + std::to_string(moved)); }
  void onTimeout(int seat) override { add("timeout " + std::to_string(seat)); }
  void onCatch(int seat) override { add("catch " + std::to_string(seat)); }
  void onZepoOffer(int seat) override { add("offer " + std::to_string(seat)); }
  void onZepoCall(int seat) override { add("call " + std::to_string(seat)); }
  void onGameOver(const std::vector<int>&, const std::vector<int>&) override { add("gameover"); }
  // Time of the first event equal to `e` at or after index `from`, or -1.
  double timeOf(const std::string& e, size_t from = 0) const;
  int count(const std::string& prefix) const;
};

// A device with the table screens, a local game of n seats dealt and seat
// 0's first turn begun. arrange() then sets hands and piles directly.
struct TableFixture : ::testing::Test {
  engine::Device d{{.seed = 42, .name = "table"}};
  engine::HeadlessDriver drv{d};
  EventLog log;
  GameScene* gs = nullptr;

  void open(int seats);
  // Cards by short name: "r5" red 5, "gS" green skip, "bR" reverse, "y+" +2,
  // "P4" the +4, "W" the wild.
  Card* card(const std::string& n) const;
  CardList cards(std::initializer_list<const char*> names) const;
  // Hands by seat, the top of the discard pile (and the cards under it,
  // bottom first), and the cards on top of the draw pile (the last one is
  // drawn first). Every other card goes to the draw pile under them.
  void arrange(const std::vector<std::vector<const char*>>& hands, std::vector<const char*> discard,
               std::vector<const char*> drawTop = {});
  // Starts the turn of `seat` as the turn decision would.
  void beginTurn(int seat);
  // Taps as a person would: a card of seat 0, the deck, the ZEPO button, a colour.
  void tapCard(const std::string& n);
  void tapDeck();
  void tapZepo();
  void tapColor(int c);
  Player& seat(int s) const { return *gs->mPlayers[static_cast<size_t>(s)]; }
  double now() const { return d.time(); }
  bool hasCard(int s, const std::string& n) const;
};

}  // namespace zepo::testing
