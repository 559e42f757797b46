// Named messages between the members of a room: the receivers by name, the
// sender check, the sending targets and the typed reading of arguments.
#include <string>

#include "cards/Card.h"
#include "cards/Player.h"
#include "engine/Device.h"
#include "match/online/MultiplayerManager.h"

namespace zepo {

// The rule is stored with the handler, so registering a name again replaces both: leaving the rule
// out the second time opens a master-only message to any member.
void MultiplayerManager::registerMessage(const std::string& name, MessageHandler handler, SenderRule rule) {
  mHandlers[name] = Receiver{std::move(handler), rule};
}

// Asks who is master at the moment of the call. For a message that waited in the backlog this can
// differ from the number dispatch compares with.
bool MultiplayerManager::isMasterNumber(int sender) const {
  auto master = mRoom->masterMember();
  return master && master->number == sender;
}

int MultiplayerManager::localNumber() const {
  auto self = mRoom->localMember();
  return self ? self->number : 0;
}

// Also null while no table is attached, so a handler that gets a player back may use mGameComp
// without checking it again.
Player* MultiplayerManager::seatedPlayer(int memberNumber, const std::string& message) const {
  Player* p = mGameComp ? mGameComp->playerById(memberNumber) : nullptr;
  if (!p) device().log().debug("ignored " + message + ": no seat holds member " + std::to_string(memberNumber));
  return p;
}

void MultiplayerManager::onMessage(const std::string& name, const room::Args& args, int sender) {
  // Judged by who was master when it came, also when it waits to be shown.
  auto master = mRoom->masterMember();
  // 0 stands for no master: a master-only message from member 2 is then dropped, since 2 != 0.
  const int masterNumber = master ? master->number : 0;
  // The lambda holds copies of name and args because the references may be gone when it runs. It
  // calls dispatch, not onMessage, so the replay keeps this master number and is not deferred
  // again.
  if (deferWhileCatchingUp([this, name, args, sender, masterNumber] { dispatch(name, args, sender, masterNumber); }))
    return;
  dispatch(name, args, sender, masterNumber);
}

void MultiplayerManager::dispatch(const std::string& name, const room::Args& args, int sender, int master) {
  // Looked up when the message is run, so a deferred one gets the handler registered by then.
  auto it = mHandlers.find(name);
  if (it == mHandlers.end()) {
    device().log().debug("ignored unknown message " + name + " from " + std::to_string(sender));
    return;
  }
  // The sender's number is the service's stamp, so no member can speak for
  // the master.
  if (it->second.rule == SenderRule::MasterOnly && sender != master) {
    device().log().debug("ignored " + name + " from " + std::to_string(sender) + ": not the master");
    return;
  }
  // Copied: a handler may register or replace handlers.
  MessageHandler h = it->second.handler;
  h(args, sender);
}

namespace {
bool canSend(const RoomService& r) { return r.isConnected() && r.inRoom(); }
}  // namespace

void MultiplayerManager::sendToAll(const std::string& name, room::Args args) {
  if (!canSend(*mRoom)) return;
  // Counted after the check, so a send dropped for want of a room leaves the count alone.
  countSend();
  mRoom->send(name, std::move(args), room::Target::All);
}

void MultiplayerManager::sendToOthers(const std::string& name, room::Args args) {
  if (!canSend(*mRoom)) return;
  countSend();
  mRoom->send(name, std::move(args), room::Target::Others);
}

void MultiplayerManager::sendToMaster(const std::string& name, room::Args args) {
  if (!canSend(*mRoom)) return;
  countSend();
  mRoom->send(name, std::move(args), room::Target::Master);
}

void MultiplayerManager::sendToOthersBuffered(const std::string& name, room::Args args) {
  if (!canSend(*mRoom)) return;
  countSend();
  mRoom->send(name, std::move(args), room::Target::OthersBuffered);
}

void MultiplayerManager::sendToMember(int memberNumber, const std::string& name, room::Args args) {
  if (!canSend(*mRoom)) return;
  countSend();
  mRoom->send(name, std::move(args), room::Target::Member, memberNumber);
}

namespace {
// The type must match exactly and nothing is converted: a string "3" read as int32_t comes back
// empty.
template <typename T>
std::optional<T> argAs(const room::Args& args, size_t i) {
  // Lets trailing arguments be optional: onAddNewCardToPlayer with one argument reads index 1 as
  // empty, which its handler takes as no time-out.
  if (i >= args.size()) return std::nullopt;
  if (const T* v = std::get_if<T>(&args[i])) return *v;
  return std::nullopt;
}
}  // namespace

std::optional<int32_t> MultiplayerManager::intArg(const room::Args& a, size_t i) { return argAs<int32_t>(a, i); }
std::optional<std::string> MultiplayerManager::stringArg(const room::Args& a, size_t i) {
  return argAs<std::string>(a, i);
}
// The list is copied out, so it stays valid after args is gone.
std::optional<std::vector<int32_t>> MultiplayerManager::intsArg(const room::Args& a, size_t i) {
  return argAs<std::vector<int32_t>>(a, i);
}
std::optional<room::MemberRecord> MultiplayerManager::memberArg(const room::Args& a, size_t i) {
  return argAs<room::MemberRecord>(a, i);
}

}  // namespace zepo
