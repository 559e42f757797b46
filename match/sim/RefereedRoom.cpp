/*
 * Plays refereed games on an in-process hub and checks the members' views against each other. A
 * member sends its move as an intent to the master, takes in only what sender 0 says, and keeps a
 * line of public facts for each outcome. runRefereed fills one room, plays the games in it by
 * stepping all members together, and collects the faults after each game.
 */
#include "match/sim/RefereedRoom.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "engine/HeadlessDriver.h"
#include "match/online/RefereedTable.h"
#include "online/HubRoomService.h"
#include "online/RoomServiceFactory.h"
#include "online/room/Rooms.h"

namespace zepo::sim {
namespace {


// The send callback and the service both hold this object's address, so it must not move;
// runRefereed keeps it behind a unique_ptr. The callback reads svc only when a move is sent, so
// the table can be built before svc is set.
struct Member : RoomListener {
  engine::Device d;
  engine::HeadlessDriver drv{d, 1.0 / 60};
  std::unique_ptr<RoomService> svc;
  RefereedTable table{[this](const room::Args& a) { svc->send(room::kIntent, a, room::Target::Master); }};
  std::vector<std::string> problems;
  // What every member may see after each outcome, by its number.
  std::map<int32_t, std::string> shared;
  // The seq of the last outcome answered. The reply needs time to arrive, and until then act()
  // would send a move again each frame.
  int32_t answered = -1;
  Member(std::shared_ptr<RoomHub>& hub, const std::string& name) : d({.seed = 1, .name = name}) {
    hub->installOn(d);
    svc = RoomServiceFactory::of(d).create(d);
    svc->setListener(this);
  }
  void onServiceError(const std::string& why) override { problems.push_back("error: " + why); }
  void onMessage(const std::string& name, const room::Args& args, int sender) override {
    if (sender != 0) return;
    table.take(name, args, d.time());
    if (name != room::kEvents) return;
    const auto& v = table.view();
    std::string s = std::to_string(v.turnNo) + " top " + std::to_string(v.top) + " colour " + std::to_string(v.colour) +
                    " turn " + std::to_string(v.turn) + " sizes";
    for (auto& [m, n] : v.handSize) s += " " + std::to_string(m) + ":" + std::to_string(n);
    shared[v.seq] = s;
  }
  void act() {
    const auto& v = table.view();
    if (!v.myTurn(d.time()) || d.time() < v.turnStart + 0.3 || answered == v.seq) return;
    auto next = v.nextIntent(d.time());
    if (!next) return;
    // Marked before play(), so a refused move is reported once and not retried each frame; an
    // empty nextIntent leaves it unmarked and is asked for again.
    answered = v.seq;
    if (!table.play(*next, d.time()))
      problems.push_back("the table refused its own honest move " + std::to_string(std::get<int32_t>((*next)[0])));
  }
};

}  // namespace

int runRefereed(int members, int games, double latency, double maxGameSeconds) {
  room::Limits l;
  l.referee = true;
  auto hub = std::make_shared<RoomHub>(latency, l);
  std::vector<std::unique_ptr<Member>> ms;
  for (int i = 0; i < members; ++i) ms.push_back(std::make_unique<Member>(hub, "m" + std::to_string(i + 1)));
  auto step = [&](double seconds) {
    // The 60 matches the driver's frame of 1/60 s: step(0.1) runs 6 frames on every member.
    for (int n = static_cast<int>(seconds * 60 + 0.5); n > 0; --n)
      for (auto& m : ms) {
        m->drv.step();
        m->act();
        m->table.takeSteps();  // no screen here to show them
      }
  };
  for (auto& m : ms) m->svc->connect("sim", m->d.name());
  // A request and its answer take a hop each; at 0.05 s a hop this waits 0.2 s, or 12 frames.
  step(2 * latency + 0.1);
  room::RoomOptions o;
  o.maxPlayers = members;
  o.properties = {{room::kAskReferee, room::kRefereeProtocol}};
  ms[0]->svc->createRoom("sim", o);
  step(2 * latency + 0.1);
  for (size_t i = 1; i < ms.size(); ++i) ms[i]->svc->joinRoom("sim");
  step(2 * latency + 0.1);

  int failed = 0;
  for (int g = 0; g < games; ++g) {
    auto over = [&] {
      return std::all_of(ms.begin(), ms.end(), [](auto& m) { return m->table.view().over || m->table.view().ended; });
    };
    const double begun = ms[0]->d.time();
    // The tables' own lists are not cleared between games, so only entries past these sizes belong
    // to this one.
    std::vector<size_t> seenProblems, seenRefusals;
    for (auto& m : ms) {
      seenProblems.push_back(m->table.problems().size());
      seenRefusals.push_back(m->table.refusals().size());
    }
    while (!over() && ms[0]->d.time() - begun < maxGameSeconds) step(1);
    std::vector<std::string> faults;
    if (!over()) faults.push_back("did not end");
    const auto& first = ms[0]->table.view();
    for (size_t k = 0; k < ms.size(); ++k) {
      auto& m = ms[k];
      const auto& v = m->table.view();
      const std::string who = "member " + std::to_string(v.me) + ": ";
      for (auto& p : m->problems) faults.push_back(who + p);
      for (size_t j = seenProblems[k]; j < m->table.problems().size(); ++j) faults.push_back(who + m->table.problems()[j]);
      for (size_t j = seenRefusals[k]; j < m->table.refusals().size(); ++j)
        faults.push_back(who + "refused: " + m->table.refusals()[j]);
      if (v.winOrder != first.winOrder) faults.push_back(who + "another win order");
      auto mine = m->table.hand();
      // A member absent from revealed counts as shown with no cards, which passes only if its own
      // hand is empty too. Sorting makes the order of the cards irrelevant.
      auto shown = v.revealed.count(v.me) ? v.revealed.at(v.me) : std::vector<int32_t>{};
      std::sort(mine.begin(), mine.end());
      std::sort(shown.begin(), shown.end());
      if (mine != shown) faults.push_back(who + "its hand is not the one revealed");
      for (auto& s : v.shown)
        if (!s.own && !s.laid && !s.reveal) faults.push_back(who + "saw card " + std::to_string(s.id) + " of another");
      // Only outcomes that both this member and the first recorded are compared; one missing from
      // either map is no fault.
      for (auto& [seq, s] : m->shared) {
        auto it = ms[0]->shared.find(seq);
        if (it != ms[0]->shared.end() && it->second != s) faults.push_back(who + "outcome " + std::to_string(seq) + ": " + s);
      }
    }
    std::printf("refereed game %d: %d members, %s, %d turns, %.0f s\n", g + 1, members,
                faults.empty() ? "ok" : "FAILED", first.turnNo, ms[0]->d.time() - begun);
    for (auto& f : faults) std::printf("  %s\n", f.c_str());
    if (!faults.empty()) ++failed;
    // A game that did not end stops the run: it has already counted as failed, and the games after
    // it are not played.
    if (g + 1 == games || !over()) break;
    for (auto& m : ms) {
      m->problems.clear();
      m->shared.clear();
      m->answered = -1;
      m->table.playAgain();
    }
    // The next deal comes once every member has asked for it.
    const double asked = ms[0]->d.time();
    while (over() && ms[0]->d.time() - asked < 30) step(0.1);
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace zepo::sim
