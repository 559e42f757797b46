#pragma once
// A member's side of a refereed room: its view of the table, built only
// from the server's messages; its moves, sent as intents; and its own move
// shown the moment it is made, before the server answers. An honest client
// is never refused; a refused move goes back with a short notice. The
// table's animations take the outcomes as steps, in the room's order.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "online/room/MemberView.h"
#include "online/room/Referee.h"
#include "table/Event.h"

namespace zepo {

class RefereedTable {
 public:
  // Sends one intent's args to the server.
  using Send = std::function<void(const room::Args& intent)>;
  explicit RefereedTable(Send send) : mSend(std::move(send)) {}

  static constexpr const char* kRefusedNotice = "Move refused";

  // One message from the server (sender 0). False when it is none of the
  // referee's, or it did not fit: then the whole view is asked for again
  // (as after a gap in the outcomes' numbers) and `problems()` says why.
  bool take(const std::string& name, const room::Args& args, double now);

  // The player's moves, checked first against what this member knows: false
  // when they are not allowed now, and then nothing is sent.
  bool lay(int32_t card, double now);
  bool draw(double now);
  bool pass(double now);
  bool chooseColour(int32_t colour, double now);
  bool callZepo(double now);
  bool playAgain();
  // One intent as `MemberView::nextIntent` gives it, made through the moves above.
  bool play(const room::Args& intent, double now);

  // What the table shows: the server's word, with our own card laid ahead of it.
  std::vector<int32_t> hand() const;
  int32_t top() const { return mPending ? *mPending : mView.top; }
  std::optional<int32_t> pendingLay() const { return mPending; }
  // The notice for the player, empty when none; cleared by the next move.
  const std::string& notice() const { return mNotice; }

  // An outcome for the table to show. `shown`: our own card, already moved
  // when it was tapped, so it is not flown again.
  struct Step {
    table::EventKind kind;
    int32_t member = 0, card = -1, count = 0, colour = 5;
    double deadline = 0;  // TurnBegan: on the caller's clock
    bool shown = false;
  };
  // The steps that came since the last call, oldest first.
  std::vector<Step> takeSteps();

  const room::MemberView& view() const { return mView; }
  const std::vector<std::string>& problems() const { return mProblems; }
  // The refusals' reasons, as the server gave them.
  const std::vector<std::string>& refusals() const { return mView.refusals; }
  int viewsAsked() const { return mViewsAsked; }

 private:
  room::MemberView mView;
  Send mSend;
  std::optional<int32_t> mPending;  // our card, laid here and not yet answered
  std::string mNotice;
  std::vector<Step> mSteps;
  std::vector<std::string> mProblems;
  int mViewsAsked = 0;
  bool mViewAsked = false;  // asked and not yet come

  bool onTurn(double now) const { return mView.myTurn(now) && !mView.over && !mView.ended; }
  void send(room::Intent kind, int32_t value = -1);
  void askView();
};

}  // namespace zepo
