#pragma once
// The peer protocol's messages, one struct each: its wire name written once,
// its arguments in wire order, how it is written and how it is read. Senders
// and receivers both go through these, so a misspelt name or a missing
// argument is a compile error rather than a message nobody hears. The names
// and layouts are the wire's as they stand, misspelt ones too: members of
// every version speak them, and recorded games show them.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "online/room/Values.h"

namespace zepo::msg {

// Argument `i` when it is there and of type T; a missing or mistyped one is empty.
template <class T>
std::optional<T> argAs(const room::Args& a, size_t i) {
  if (i >= a.size()) return std::nullopt;
  if (const T* v = std::get_if<T>(&a[i])) return *v;
  return std::nullopt;
}

// A message without arguments.
template <const char* Name>
struct Bare {
  static constexpr const char* kName = Name;
  room::Args encode() const { return {}; }
};
inline constexpr char kLeaveRoom[] = "onLeaveRoom";
inline constexpr char kWaitTimeOver[] = "onWaitTimeOver";
inline constexpr char kPlayAgainRequest[] = "onPlayAgainReqToMaster";
inline constexpr char kCardCreatedAck[] = "cardCreatedAck";
using LeaveRoom = Bare<kLeaveRoom>;
using WaitTimeOver = Bare<kWaitTimeOver>;
using PlayAgainRequest = Bare<kPlayAgainRequest>;
using CardCreatedAck = Bare<kCardCreatedAck>;

// A message naming one member.
template <const char* Name>
struct OfPlayer {
  static constexpr const char* kName = Name;
  int32_t player = 0;
  room::Args encode() const { return {player}; }
  static std::optional<OfPlayer> decode(const room::Args& a) {
    auto p = argAs<int32_t>(a, 0);
    if (!p) return std::nullopt;
    return OfPlayer{*p};
  }
};
inline constexpr char kNextPlayerTurn[] = "setNextPlayerTurn";
inline constexpr char kCatchToPlayer[] = "onCatchToPlayer";
inline constexpr char kZepoShown[] = "onZEPOShownToPlayer";
inline constexpr char kZepoHidden[] = "onZepoHiddenByPlayer";
inline constexpr char kZepoAnnounced[] = "onZEPOannouncedByPlayer";
using NextPlayerTurn = OfPlayer<kNextPlayerTurn>;
using CatchToPlayer = OfPlayer<kCatchToPlayer>;
using ZepoShown = OfPlayer<kZepoShown>;
using ZepoHidden = OfPlayer<kZepoHidden>;
using ZepoAnnounced = OfPlayer<kZepoAnnounced>;

// A message of one list of integers.
template <const char* Name>
struct OfList {
  static constexpr const char* kName = Name;
  std::vector<int32_t> list;
  room::Args encode() const { return {list}; }
  static std::optional<OfList> decode(const room::Args& a) {
    auto v = argAs<std::vector<int32_t>>(a, 0);
    if (!v) return std::nullopt;
    return OfList{std::move(*v)};
  }
};
inline constexpr char kCardIndices[] = "setCardIndices";
inline constexpr char kGameResult[] = "onGameResultRecvd";
using CardIndices = OfList<kCardIndices>;  // the shuffled index order
using GameResult = OfList<kGameResult>;    // member numbers, best first

// A message of one integer: a card count, an action or a colour.
template <const char* Name>
struct OfNumber {
  static constexpr const char* kName = Name;
  int32_t value = 0;
  room::Args encode() const { return {value}; }
  static std::optional<OfNumber> decode(const room::Args& a) {
    auto v = argAs<int32_t>(a, 0);
    if (!v) return std::nullopt;
    return OfNumber{*v};
  }
};
inline constexpr char kReloadDeck[] = "onReloadDeck";
inline constexpr char kAskMasterToSetTurn[] = "onAskMasterToSetTurn";
inline constexpr char kColourChanged[] = "onColorChangedByPlayer";
using ReloadDeck = OfNumber<kReloadDeck>;                  // cards to move
using AskMasterToSetTurn = OfNumber<kAskMasterToSetTurn>;  // an action
using ColourChanged = OfNumber<kColourChanged>;            // a colour

// The master starts a rematch; who asked for it (0: not said, as from an
// older master).
struct PlayAgain {
  static constexpr const char* kName = "onPlayAgain";
  int32_t requester = 0;
  room::Args encode() const { return {requester}; }
  static PlayAgain decode(const room::Args& a) { return {argAs<int32_t>(a, 0).value_or(0)}; }
};

// A member's deal has ended; its own record.
struct DealAck {
  static constexpr const char* kName = "dealACK";
  room::MemberRecord self;
  room::Args encode() const { return {self}; }
};

// A member has shown a laid card's effect: whose move, the action, and the
// turn it is for (an older member names none).
struct AckTurnOver {
  static constexpr const char* kName = "onAckTurnOver";
  int32_t player = 0;
  int32_t action = 0;
  std::optional<int32_t> turn;
  room::Args encode() const { return {player, action, turn.value_or(0)}; }
  // Empty without its action.
  static std::optional<AckTurnOver> decode(const room::Args& a) {
    auto act = argAs<int32_t>(a, 1);
    if (!act) return std::nullopt;
    return AckTurnOver{argAs<int32_t>(a, 0).value_or(0), *act, argAs<int32_t>(a, 2)};
  }
};

// A member has shown a take: the sender's own player, the shape of the
// turn-over acknowledgement (a take lays no action), then the turn and the
// take it is for (an older member names neither).
struct NewCardTaken {
  static constexpr const char* kName = "onNewCardTakenACK";
  int32_t player = 0;
  int32_t action = 0;
  std::optional<int32_t> turn, take;
  room::Args encode() const { return {player, action, turn.value_or(0), take.value_or(0)}; }
  static NewCardTaken decode(const room::Args& a) {
    return {argAs<int32_t>(a, 0).value_or(0), argAs<int32_t>(a, 1).value_or(0), argAs<int32_t>(a, 2),
            argAs<int32_t>(a, 3)};
  }
};

// A card laid, by its four values.
struct CardDropped {
  static constexpr const char* kName = "onCardDroppedByOtherPlayer";
  int32_t player = 0, colour = 0, rank = 0, action = 0, score = 0;
  room::Args encode() const { return {player, colour, rank, action, score}; }
  static std::optional<CardDropped> decode(const room::Args& a) {
    auto p = argAs<int32_t>(a, 0), c = argAs<int32_t>(a, 1), r = argAs<int32_t>(a, 2), act = argAs<int32_t>(a, 3),
         sc = argAs<int32_t>(a, 4);
    if (!p || !c || !r || !act || !sc) return std::nullopt;
    return CardDropped{*p, *c, *r, *act, *sc};
  }
};

// A card taken; the take of a turn that ran out carries a 1 after the player.
struct NewCardToPlayer {
  static constexpr const char* kName = "onAddNewCardToPlayer";
  int32_t player = 0;
  bool timeOut = false;
  room::Args encode() const { return timeOut ? room::Args{player, int32_t{1}} : room::Args{player}; }
  static std::optional<NewCardToPlayer> decode(const room::Args& a) {
    auto p = argAs<int32_t>(a, 0);
    if (!p) return std::nullopt;
    return NewCardToPlayer{*p, argAs<int32_t>(a, 1).value_or(0) == 1};
  }
};

// The master's move for a member silent through its turn: the player, the
// colour should one be due, and the moves of the turn the master had seen
// (an older master sends none).
struct TurnPlayedFor {
  static constexpr const char* kName = "onTurnPlayedFor";
  int32_t player = 0, colour = 0;
  std::optional<int32_t> moves;
  room::Args encode() const { return {player, colour, moves.value_or(0)}; }
  static std::optional<TurnPlayedFor> decode(const room::Args& a) {
    auto p = argAs<int32_t>(a, 0), c = argAs<int32_t>(a, 1);
    if (!p || !c) return std::nullopt;
    return TurnPlayedFor{*p, *c, argAs<int32_t>(a, 2)};
  }
};

// A member's profile: its number, built-in picture (or -1), name and picture address.
struct ProfileInfo {
  static constexpr const char* kName = "onProfileInfoUpdate";
  int32_t player = 0, picture = -1;
  std::string name, url;
  room::Args encode() const { return {player, picture, name, url}; }
  static std::optional<ProfileInfo> decode(const room::Args& a) {
    auto id = argAs<int32_t>(a, 0), pic = argAs<int32_t>(a, 1);
    auto n = argAs<std::string>(a, 2), u = argAs<std::string>(a, 3);
    if (!id || !pic || !n || !u) return std::nullopt;
    return ProfileInfo{*id, *pic, std::move(*n), std::move(*u)};
  }
};

// A chat line: the sender's name, the text and the sender's member number.
struct ChatLine {
  static constexpr const char* kName = "onReceivedChatMessge";
  std::string name, text;
  int32_t from = 0;
  room::Args encode() const { return {name, text, from}; }
  static std::optional<ChatLine> decode(const room::Args& a) {
    auto n = argAs<std::string>(a, 0), t = argAs<std::string>(a, 1);
    auto f = argAs<int32_t>(a, 2);
    if (!n || !t || !f) return std::nullopt;
    return ChatLine{std::move(*n), std::move(*t), *f};
  }
};

}  // namespace zepo::msg
