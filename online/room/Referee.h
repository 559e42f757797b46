#pragma once
// The table of a refereed room, held by the server: it deals from the OS's
// randomness, times the turns, judges every intent by the table model and
// tells each member only what its player may see (docs/match-messages.md,
// "Refereed rooms"). No sockets; the clock is whatever the caller passes.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "online/room/Protocol.h"
#include "table/Apply.h"

namespace zepo::room {

// The names on the wire; members send kIntent, the server sends the rest.
inline constexpr const char* kIntent = "refIntent";
inline constexpr const char* kView = "refView";
inline constexpr const char* kEvents = "refEvents";
inline constexpr const char* kRefused = "refRefused";
inline constexpr int32_t kRefereeProtocol = 1;

enum class Intent : int32_t { Lay = 1, Take = 2, Pass = 3, Colour = 4, Zepo = 5, View = 6, Again = 7 };

// What the referee has to say, to one member (by room number) or to all (0).
struct RefereeMessage {
  int32_t member = 0;
  std::shared_ptr<const MessagePayload> payload;
};
using RefereeOut = std::vector<RefereeMessage>;

class Referee {
 public:
  // The deck order for a deal; by default a fresh shuffle from the OS.
  using Shuffle = std::function<std::vector<int>()>;
  // A game's record, as JSON Lines, once it is over (or ended).
  using Record = std::function<void(const std::string& lines)>;

  explicit Referee(Shuffle shuffle = {}, Record record = {});
  // Tests over real sockets: the pauses between turns times this (1: the
  // pace every table keeps). The turn's own 15 s stay.
  void setPace(double factor) { mPace = factor; }

  // Deals to `members` (room numbers, in seat order) at `now`.
  void start(const std::vector<int32_t>& members, double now, RefereeOut& out);
  // An intent from `member`: judged now; a refusal goes back to it alone.
  void intent(int32_t member, const Args& args, double now, RefereeOut& out);
  void leave(int32_t member, double now, RefereeOut& out);
  // Plays what the clock makes due (a time-out).
  void tick(double now, RefereeOut& out);
  // When tick next has work; infinity when none.
  double due() const;

  bool started() const { return mStarted; }
  bool playing() const { return mState.playing(); }
  // Over or ended, and every member still seated asked for another game.
  bool rematchWanted(const std::vector<int32_t>& members) const;
  const table::TableState& state() const { return mState; }
  int32_t turnNumber() const { return mTurnNo; }
  int32_t outcomes() const { return mSeq; }  // outcome messages sent: the last one's number
  double turnStart() const { return mTurnStart; }
  // Room numbers by seat.
  const std::vector<int32_t>& members() const { return mMembers; }
  // Intents refused so far (for tests and logs).
  size_t refusals() const { return mRefusals; }

  // The view of `member` as one message, for a resumed or late client.
  std::shared_ptr<const MessagePayload> view(int32_t member, double now) const;

 private:
  table::TableState mState;
  std::vector<int32_t> mMembers;
  Shuffle mShuffle;
  Record mRecord;
  bool mStarted = false;
  int32_t mTurnNo = 0;
  int32_t mSeq = 0;            // outcomes sent: the room's one order
  int mGame = 0;               // games played at this table
  double mTurnStart = 0;       // the turn on the move begins then (after the last move's effects)
  double mClock = 0;           // the start of the game on the caller's clock
  std::set<int32_t> mAgain;    // asked for another game
  size_t mRefusals = 0;
  double mPace = 1;
  std::string mLines;          // the game's record so far

  int seatOf(int32_t member) const;
  int32_t memberAt(int seat) const;
  // Applies `m`, times the next turn, offers the call where it is due, and
  // tells everyone. Empty, or why it was refused.
  std::string play(const table::Move& m, double now, RefereeOut& out);
  void send(const std::vector<table::Event>& events, double now, RefereeOut& out);
  void sendViews(double now, RefereeOut& out);
  void record(const table::Move& m, const std::vector<table::Event>& events, double now);
  void finishRecord();
  void refuse(int32_t member, int32_t kind, const std::string& why, RefereeOut& out);
};

// Seconds from a move to the turn it hands on: the landing, the effect and
// the members' acknowledgements the player sees on every table.
double settleSeconds(table::MoveKind move, const std::vector<table::Event>& events);

// What one member may see, flat (docs/match-messages.md lays out the ints).
// `viewer`: the room number whose own cards show; the others' are -1.
std::vector<int32_t> encodeEvents(const std::vector<table::Event>& events, const std::vector<int32_t>& members,
                                  int32_t viewer, double now);
std::vector<int32_t> encodeView(const table::TableState& s, const std::vector<int32_t>& members, int32_t viewer,
                                int32_t turnNo, double turnStart, double now);
// At game over: the win order (room numbers) and every hand.
std::vector<int32_t> encodeReveal(const table::TableState& s, const std::vector<int32_t>& members);

// The game's record lines (docs/game-record.md) for one move's events.
std::string recordLines(const table::Move& m, const std::vector<table::Event>& events, const table::TableState& after,
                        const std::vector<int32_t>& members, int game, double t);

}  // namespace zepo::room
