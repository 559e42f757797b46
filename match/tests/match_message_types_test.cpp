// The match's messages as written on the wire: every name and argument
// layout exactly as members of every version speak them, and each read back
// from what it writes.
#include <gtest/gtest.h>

#include "match/online/MatchMessageTypes.h"

namespace zepo::msg {
namespace {

using room::Args;

// The expected side is spelled out by hand and does not use the constants, so changing a name or a
// layout in the message types fails here. Odd spellings such as onReceivedChatMessge are part of
// the wire format and have to stay, or other members would no longer recognise the message.
TEST(MatchMessageTypes, NamesAndLayoutsAreTheWiresAsTheyStand) {
  // The first pair is what the code produces and the second what the wire must carry.
  struct Case {
    std::string name;
    Args args;
    std::string wantName;
    Args wantArgs;
  };
  room::MemberRecord me{3, "Evan", {}};
  // NewCardToPlayer has two rows because its flag changes the length: false writes the seat number
  // alone, true adds a 1 behind it. The integers are written as int32_t because an argument's type
  // is compared along with its value.
  const std::vector<Case> cases = {
      {LeaveRoom::kName, LeaveRoom{}.encode(), "onLeaveRoom", {}},
      {WaitTimeOver::kName, WaitTimeOver{}.encode(), "onWaitTimeOver", {}},
      {PlayAgainRequest::kName, PlayAgainRequest{}.encode(), "onPlayAgainReqToMaster", {}},
      {CardCreatedAck::kName, CardCreatedAck{}.encode(), "cardCreatedAck", {}},
      {CardIndices::kName, CardIndices{{2, 0, 1}}.encode(), "setCardIndices", {std::vector<int32_t>{2, 0, 1}}},
      {DealAck::kName, DealAck{me}.encode(), "dealACK", {me}},
      {NextPlayerTurn::kName, NextPlayerTurn{2}.encode(), "setNextPlayerTurn", {int32_t{2}}},
      {CardDropped::kName, CardDropped{2, 1, 7, 0, 7}.encode(), "onCardDroppedByOtherPlayer",
       {int32_t{2}, int32_t{1}, int32_t{7}, int32_t{0}, int32_t{7}}},
      {ColourChanged::kName, ColourChanged{3}.encode(), "onColorChangedByPlayer", {int32_t{3}}},
      {NewCardToPlayer::kName, NewCardToPlayer{4, false}.encode(), "onAddNewCardToPlayer", {int32_t{4}}},
      {NewCardToPlayer::kName, NewCardToPlayer{4, true}.encode(), "onAddNewCardToPlayer", {int32_t{4}, int32_t{1}}},
      {NewCardTaken::kName, NewCardTaken{1, 0, 9, 2}.encode(), "onNewCardTakenACK",
       {int32_t{1}, int32_t{0}, int32_t{9}, int32_t{2}}},
      {AckTurnOver::kName, AckTurnOver{1, 4, 9}.encode(), "onAckTurnOver", {int32_t{1}, int32_t{4}, int32_t{9}}},
      {CatchToPlayer::kName, CatchToPlayer{2}.encode(), "onCatchToPlayer", {int32_t{2}}},
      {ZepoShown::kName, ZepoShown{2}.encode(), "onZEPOShownToPlayer", {int32_t{2}}},
      {ZepoHidden::kName, ZepoHidden{2}.encode(), "onZepoHiddenByPlayer", {int32_t{2}}},
      {ZepoAnnounced::kName, ZepoAnnounced{2}.encode(), "onZEPOannouncedByPlayer", {int32_t{2}}},
      {ReloadDeck::kName, ReloadDeck{30}.encode(), "onReloadDeck", {int32_t{30}}},
      {AskMasterToSetTurn::kName, AskMasterToSetTurn{4}.encode(), "onAskMasterToSetTurn", {int32_t{4}}},
      {ProfileInfo::kName, ProfileInfo{2, -1, "Noel", "http://x/p.png"}.encode(), "onProfileInfoUpdate",
       {int32_t{2}, int32_t{-1}, std::string("Noel"), std::string("http://x/p.png")}},
      {GameResult::kName, GameResult{{3, 1, 2}}.encode(), "onGameResultRecvd", {std::vector<int32_t>{3, 1, 2}}},
      {PlayAgain::kName, PlayAgain{2}.encode(), "onPlayAgain", {int32_t{2}}},
      {ChatLine::kName, ChatLine{"Evan", "hi", 1}.encode(), "onReceivedChatMessge",
       {std::string("Evan"), std::string("hi"), int32_t{1}}},
      {TurnPlayedFor::kName, TurnPlayedFor{2, 3, 5}.encode(), "onTurnPlayedFor", {int32_t{2}, int32_t{3}, int32_t{5}}},
  };
  for (const Case& c : cases) {
    // Names the message in any failure below, since all rows share the same two checks.
    SCOPED_TRACE(c.wantName);
    EXPECT_EQ(c.name, c.wantName);
    EXPECT_EQ(c.args, c.wantArgs);
  }
}

TEST(MatchMessageTypes, EachReadsBackWhatItWrites) {
  EXPECT_EQ(CardDropped::decode(CardDropped{2, 1, 7, 0, 7}.encode())->rank, 7);
  EXPECT_TRUE(NewCardToPlayer::decode(NewCardToPlayer{4, true}.encode())->timeOut);
  // False is written by leaving the argument out, so this also shows that a missing flag still
  // gives a readable message.
  EXPECT_FALSE(NewCardToPlayer::decode(NewCardToPlayer{4, false}.encode())->timeOut);
  // Three different numbers, so an action and a turn read from each other's place would be
  // noticed.
  const auto ack = AckTurnOver::decode(AckTurnOver{1, 4, 9}.encode());
  ASSERT_TRUE(ack);
  EXPECT_EQ(ack->action, 4);
  EXPECT_EQ(ack->turn, 9);
  // Decodes to a plain value and not an optional one: a message with arguments left out is still
  // usable, and only the fields concerned are empty.
  const NewCardTaken taken = NewCardTaken::decode(NewCardTaken{1, 0, 9, 2}.encode());
  EXPECT_EQ(taken.turn, 9);
  EXPECT_EQ(taken.take, 2);
  EXPECT_EQ(ProfileInfo::decode(ProfileInfo{2, -1, "Noel", ""}.encode())->name, "Noel");
  EXPECT_EQ(ChatLine::decode(ChatLine{"Evan", "hi", 1}.encode())->from, 1);
  // The order of the list has to survive the trip, so the numbers are deliberately not sorted.
  EXPECT_EQ(GameResult::decode(GameResult{{3, 1, 2}}.encode())->list, (std::vector<int32_t>{3, 1, 2}));
  EXPECT_EQ(TurnPlayedFor::decode(TurnPlayedFor{2, 3, 5}.encode())->moves, 5);
}

// What an older member leaves out is empty, not made up; what a message
// cannot do without makes it unreadable; a mistyped argument is missing.
TEST(MatchMessageTypes, MissingAndMistypedArguments) {
  const Args none;
  EXPECT_FALSE(NextPlayerTurn::decode(none));
  EXPECT_FALSE(NextPlayerTurn::decode({std::string("2")})) << "a number as text is no number";
  // Four of the five arguments are there, and the message is still refused as a whole instead of
  // being read with a made-up score.
  EXPECT_FALSE(CardDropped::decode({int32_t{2}, int32_t{1}, int32_t{7}, int32_t{0}})) << "no score";
  // A single number where a list is expected counts as missing, and without its list the message
  // cannot be read.
  EXPECT_FALSE(CardIndices::decode({int32_t{1}}));
  // The picture address, the fourth argument, is left out; a profile needs all four.
  EXPECT_FALSE(ProfileInfo::decode({int32_t{2}, int32_t{-1}, std::string("Noel")}));
  EXPECT_FALSE(AckTurnOver::decode({int32_t{1}})) << "no action";
  // Two arguments are enough here, because the turn may be absent. An action of 0 is a value like
  // any other and must not be taken for a missing one.
  const auto old = AckTurnOver::decode({int32_t{1}, int32_t{0}});
  ASSERT_TRUE(old);
  EXPECT_FALSE(old->turn) << "an older member names no turn";
  // Only the first argument is given, so turn and take must both read as empty and not as 0, which
  // a caller could mistake for a real number.
  const NewCardTaken olderTake = NewCardTaken::decode({int32_t{1}});
  EXPECT_FALSE(olderTake.turn);
  EXPECT_FALSE(olderTake.take);
  // Here 0 stands for a requester that was not named, so this message is readable even with no
  // arguments.
  EXPECT_EQ(PlayAgain::decode(none).requester, 0) << "a master that does not say who asked";
  // The message itself is accepted without its third argument; only the number of moves stays
  // empty.
  EXPECT_FALSE(TurnPlayedFor::decode({int32_t{2}, int32_t{3}})->moves);
  // The message is still read, since the result is dereferenced here; a 2 in the flag's place just
  // counts as not set.
  EXPECT_FALSE(NewCardToPlayer::decode({int32_t{4}, int32_t{2}})->timeOut) << "only a 1 marks the time-out's take";
}

}  // namespace
}  // namespace zepo::msg
