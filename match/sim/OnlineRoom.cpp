/*
 * Runs an online room inside one process, each member on a device of its own, and compares what
 * their tables showed. In each frame the policy acts, the driver runs, then links and dialogs are
 * polled. The table calls its member back as observer, which feeds the game record and the timed
 * lists. Seats are local to a device, so those lists hold member numbers instead.
 */
#include "match/sim/OnlineRoom.h"

#include <algorithm>

#include "cards/Constants.h"
#include "engine/ui/Text.h"
#include "match/TableLayout.h"
#include "online/RoomServiceFactory.h"
#include "ui/ScreenNames.h"

namespace zepo::sim {

// Spaces the device seeds 7919 apart, so seed 1 gives member 2 the seed 15839; the constant keeps
// the policy's seed apart from the device's. The name must stay "member" plus the index, since
// zepo_sim.cpp parses it to choose a relay or network namespace.
OnlineMember::OnlineMember(int i, uint64_t seed, HumanPolicy::Kind kind, double frame, std::FILE* events)
    : d({.seed = seed + static_cast<uint64_t>(i) * 7919, .name = "member" + std::to_string(i)}),
      drv(d, frame),
      policy(kind, (seed + static_cast<uint64_t>(i)) ^ 0x9e3779b97f4a7c15ull, drv),
      record(d, events),
      index(i) {
  record.setMember(i);
}

GameScene* OnlineMember::gs() {
  auto* t = d.find("Table");
  return t ? t->getComponent<GameScene>() : nullptr;
}

MultiplayerManager* OnlineMember::mm() {
  auto* t = d.find("Table");
  return t ? t->getComponent<MultiplayerManager>() : nullptr;
}

// Seat 0 is this device's own player, so one member sits at different seats on different devices;
// -1 means no table or no player there.
int OnlineMember::memberAt(int seat) {
  GameScene* g = gs();
  Player* p = g ? g->playerAtSeat(seat) : nullptr;
  return p ? p->mID : -1;
}

void OnlineMember::onOrder(const std::vector<int>& i) {
  record.onOrder(i);
  shown.emplace_back(d.time(), "order");
}

void OnlineMember::onPlay(int s, const Card& c) {
  record.onPlay(s, c);
  plays.push_back({d.time(), memberAt(s), s == 0 ? sentAt : -1});
  // The send time belongs to one card; left in place, it would be credited to a later card of ours
  // laid without a send.
  if (s == 0) sentAt = -1;
}

void OnlineMember::onLand(int s, const Card& c) {
  record.onLand(s, c);
  shown.emplace_back(d.time(), "land " + std::to_string(memberAt(s)) + " " + std::to_string(static_cast<int>(c.ACTION)));
}

void OnlineMember::onDraw(int s, const Card& c) {
  record.onDraw(s, c);
  shown.emplace_back(d.time(), "draw " + std::to_string(memberAt(s)));
}

void OnlineMember::onTimeout(int s) {
  record.onTimeout(s);
  shown.emplace_back(d.time(), "timeout " + std::to_string(memberAt(s)));
}

void OnlineMember::onZepoOffer(int s) {
  record.onZepoOffer(s);
  GameScene* g = gs();
  Player* p = g ? g->playerAtSeat(s) : nullptr;
  shown.emplace_back(d.time(), "offer " + std::to_string(memberAt(s)) + " " + std::to_string(p ? p->mCards.size() : 0));
}

void OnlineMember::onZepoCall(int s) {
  record.onZepoCall(s);
  shown.emplace_back(d.time(), "call " + std::to_string(memberAt(s)));
}

void OnlineMember::onCatch(int s) {
  record.onCatch(s);
  shown.emplace_back(d.time(), "catch " + std::to_string(memberAt(s)));
}

void OnlineMember::onTurn(int seat, const Player& p) {
  record.onTurn(seat, p);
  shown.emplace_back(d.time(), "turn " + std::to_string(p.mID));
  if (GameScene* g = gs()) {
    // digestMismatches pairs these lists by position, so each turn begun may add one digest and no
    // more.
    digests.push_back(g->tableDigest());
    record.onDigest(digests.back());
  }
}

// Compares the manager's away flags with awayNow after each frame and counts only changes: a
// member away for 100 frames adds one to awaySeen, its return one to backSeen.
void OnlineMember::noteAway() {
  noteLeftMessage();
  MultiplayerManager* m = mm();
  GameScene* g = gs();
  if (!m || !g) return;
  if (m->localNumber() > 0) number = m->localNumber();
  for (auto& p : g->mPlayers) {
    const int n = p->mID;
    const bool away = m->isAway(n);
    const bool was = std::find(awayNow.begin(), awayNow.end(), n) != awayNow.end();
    if (away && !was) {
      awayNow.push_back(n);
      ++awaySeen;
    } else if (!away && was) {
      std::erase(awayNow, n);
      ++backSeen;
    }
  }
}

std::string OnlineMember::playerLeftMessage() const { return leftMessage; }

void OnlineMember::noteLeftMessage() {
  GameScene* g = gs();
  auto* dlg = g ? g->mPlayerLeftDlg.get() : nullptr;
  if (!dlg || !dlg->activeSelf()) return;
  auto* m = dlg->find("dlg/message");
  if (auto* t = m ? m->getComponent<engine::Text>() : nullptr) leftMessage = t->text;
}

// The order of tests matters: a finished game is judged by whether its result was shown, before
// the dialogs, and a lost connection outranks a departed player. A stopped table whose dialog is
// not up yet still counts as playing.
std::string OnlineMember::ending() {
  GameScene* g = gs();
  if (!g) return "over";
  // Others than the master are over once the master's result is in.
  if (g->mIsGameOver) return order.empty() ? "playing" : "over";
  if (!g->mIsEndGame) return "playing";
  if (auto* c = g->mConnectionLostDlg.get(); c && c->activeSelf()) return "connection_lost";
  if (auto* p = g->mPlayerLeftDlg.get(); p && p->activeSelf()) return "player_left";
  return "playing";
}

OnlineRoom::OnlineRoom(int seats, ServiceMaker service, HumanPolicy::Kind kind, uint64_t seed, double frame,
                       std::FILE* events)
    : mSeats(seats), mFrame(frame) {
  for (int i = 0; i < seats; ++i) {
    auto m = std::make_unique<OnlineMember>(i, seed, kind, frame, events);
    m->d.log().setCapacity(400);
    registerTableScreens(m->d.screens());
    // A table that leaves for the title needs a screen to go to; on this empty one gs() finds no
    // table and ending() says "over".
    registerScreen(m->d.screens(), Screen::Title, [](engine::Device&, engine::GameObject&) {});
    RoomServiceFactory::of(m->d).make = service;
    m->d.context<TableObserverHook>().observer = m.get();
    auto& c = Constants::of(m->d);
    c.NUM_OF_PLAYERS = seats;
    c.PLAY_LOCAL = false;
    c.PLAY_WITH_FRIENDS = false;
    c.CREATE_PVT_ROOM = false;
    c.JOIN_PVT_ROOM = false;
    mMembers.push_back(std::move(m));
  }
}

void OnlineRoom::seek(double stagger) {
  for (auto& m : mMembers) {
    loadScreen(m->d, tableScreen(mSeats));
    m->record.beginGame(0, m->d.time());
    const long long frames = static_cast<long long>(stagger / mFrame + 0.5);
    // Members without a table yet step too, which keeps the clocks level. At 1/60 s a frame, 0.3 s
    // is 18 steps; a zero stagger still runs one.
    for (long long k = 0; k < std::max(1LL, frames); ++k) step();
  }
}

bool OnlineRoom::seekPrivate() {
  auto load = [&](OnlineMember& m, bool create, const std::string& code) {
    auto& c = Constants::of(m.d);
    c.PLAY_WITH_FRIENDS = true;
    c.CREATE_PVT_ROOM = create;
    c.JOIN_PVT_ROOM = !create;
    if (!create) c.PRIVATE_ROOM_CODE = code;
    loadScreen(m.d, tableScreen(mSeats));
    m.record.beginGame(0, m.d.time());
    step();
  };
  OnlineMember& first = *mMembers.front();
  load(first, true, "");
  if (!stepUntil([&] { return first.mm() && first.mm()->room().inRoom(); }, 5)) return false;
  const std::string code = first.mm()->mRoomCode;
  for (size_t i = 1; i < mMembers.size(); ++i) {
    load(*mMembers[i], false, code);
    const size_t n = i + 1;
    // Joins go one at a time, judged by the first member's list: for i = 1 it must show 2 members
    // within 5 s of play.
    if (!stepUntil([&] { return first.mm()->room().members().size() == n; }, 5)) return false;
  }
  return true;
}

void OnlineRoom::step() {
  for (auto& m : mMembers) {
    if (GameScene* g = m->gs()) m->policy.act(*g, m->d.time());
    m->drv.step();
    m->noteAway();
  }
}

// Tests before each step and once more after the last, so a condition met by the final frame
// counts; with 0 seconds it only tests.
bool OnlineRoom::stepUntil(const std::function<bool()>& done, double seconds) {
  const long long n = static_cast<long long>(seconds / mFrame + 0.5);
  for (long long i = 0; i < n; ++i) {
    if (done()) return true;
    step();
  }
  return done();
}

bool OnlineRoom::everyGameStarted() {
  for (auto& m : mMembers)
    if (!m->mm() || !m->mm()->mGameStarted) return false;
  return true;
}

bool OnlineRoom::everyGameOver() {
  for (auto& m : mMembers) {
    GameScene* g = m->gs();
    if (g && !g->mIsGameOver) return false;
  }
  return true;
}

bool OnlineRoom::everyGameEnded() {
  for (auto& m : mMembers)
    if (m->ending() == "playing") return false;
  return true;
}

// Compares each list with the first member's over their common length: 40 turns against 37
// compares 37, and the other 3 are no mismatch.
long long OnlineRoom::digestMismatches() const {
  long long bad = 0;
  const auto& first = mMembers.front()->digests;
  for (auto& m : mMembers) {
    const size_t n = std::min(first.size(), m->digests.size());
    for (size_t i = 0; i < n; ++i)
      if (m->digests[i] != first[i]) ++bad;
  }
  return bad;
}

}  // namespace zepo::sim
