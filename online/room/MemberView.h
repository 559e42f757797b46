#pragma once
// What one member of a refereed room knows of its table, built only from
// the server's messages (docs/match-messages.md): its own hand, the others'
// hand sizes, the pile's top, colour, rank, whose turn and until when. A
// client shows it; tests check from it that nothing hidden ever arrived.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "online/room/Protocol.h"

namespace zepo::room {

struct MemberView {
  int32_t me = 0;  // own room number; 0 until a view names it
  int32_t seq = 0, turnNo = 0;
  std::vector<int32_t> seats;           // room numbers by seat
  std::map<int32_t, int32_t> handSize;  // by room number
  std::map<int32_t, bool> active, zepoOffered;
  std::vector<int32_t> hand;  // own card ids
  int32_t top = -1, colour = 0, rank = 0, direction = 0, drawCount = 0;
  int32_t turn = 0;                 // room number on the move; 0 none
  double turnStart = 0, deadline = 0;  // on the caller's clock
  bool colourDue = false, took = false, laid = false, over = false, ended = false;
  std::vector<int32_t> winOrder;
  std::map<int32_t, std::vector<int32_t>> revealed;  // every hand, once over
  // Every card id this member was shown, with whether it was its own or
  // laid for all to see at that moment (the check for hidden cards).
  struct Shown {
    int32_t id;
    bool own;    // in its hand then
    bool laid;   // on the pile for everyone
    bool reveal; // the game was over
  };
  std::vector<Shown> shown;
  std::vector<int32_t> everLaid;
  std::vector<std::string> refusals;
  std::string fault;  // set: a message did not fit (a broken or hostile server)

  // Takes one message from the server (sender 0); false when it is none of
  // the referee's or it did not fit (then `fault` says why).
  bool take(const MessagePayload& m, double now);
  bool myTurn(double now) const { return turn == me && me != 0 && !over && !ended && now >= turnStart; }
  // What an honest player does next: the call with two cards, the colour
  // due, a playable card, the take, the pass. Args for kIntent; none when
  // it is not this member's move.
  std::optional<Args> nextIntent(double now) const;
  // Args of an intent of `kind` with `value` for the current turn.
  Args intent(int32_t kind, int32_t value = -1) const { return {kind, value, turnNo}; }
};

}  // namespace zepo::room
