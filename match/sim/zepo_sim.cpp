// zepo-sim: plays local games headless and checks the table's invariants.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cards/Constants.h"
#include "engine/HeadlessDriver.h"
#include "match/GameRecord.h"
#include "match/GameScene.h"
#include "match/TableLayout.h"
#include "match/sim/CardCheck.h"
#include "match/sim/DropSchedule.h"
#include "match/sim/HumanPolicy.h"
#include "match/sim/LinkRelay.h"
#include "match/sim/ModelCheck.h"
#include "match/RulesAtTable.h"
#include "match/sim/ModelGame.h"
#include "match/sim/OnlineRoom.h"
#include "match/sim/RefereedRoom.h"
#include "online/HubRoomService.h"
#include "online/net/HostPort.h"
#include "online/net/NetRoomService.h"
#include "ui/ScreenNames.h"

using namespace zepo;

namespace {

// The draw pile, the discard pile and every hand.
const std::vector<const CardList*>& tableLists(const GameScene& gs, std::vector<const CardList*>& out) {
  // The lists are borrowed from the table, so the result holds only while that table and its
  // players exist. The caller passes the same vector each frame, which keeps its storage between
  // checks.
  out.clear();
  out.push_back(&gs.mCards);
  out.push_back(&gs.mDroppedCards);
  for (auto& p : gs.mPlayers) out.push_back(&p->mCards);
  return out;
}

GameScene* findTable(engine::Device& d) {
  auto* t = d.find("Table");
  return t ? t->getComponent<GameScene>() : nullptr;
}

// A record cut short by a full disk is a failed run, not a finished one.
std::string closeRecord(std::FILE* events) {
  // No record was asked for, which counts as success. An empty text means success in general, and
  // both kinds of run turn any other text into exit code 2.
  if (!events) return {};
  const bool written = std::fflush(events) == 0 && std::ferror(events) == 0;
  // Saved at once, because fclose may overwrite errno before the failed flush is reported.
  const int why = errno;
  // fclose stands first in the condition so that it runs even when the flush has failed; the other
  // way round, a failed flush would leave the file open.
  if (std::fclose(events) != 0 || !written) return std::strerror(written ? errno : why);
  return {};
}

// Where each member's links go, when they run through a test network: the
// network namespace of its host, and the command that cuts, restores and
// moves its link ("PROG ARG... cut|uncut|move N", N the member's device
// from 1; run without a shell).
struct TestNetwork {
  std::vector<int> netns;  // open descriptors, one per member device
  std::vector<std::string> linkCmd;
  // Another node of the server's cluster: the members after the first seek
  // through it (their joins are redirected to the room's node).
  std::string otherHost;
  uint16_t otherPort = 0;
  bool on() const { return !netns.empty(); }
  bool link(const char* verb, int device) const {
    std::vector<std::string> words = linkCmd;
    words.push_back(verb);
    words.push_back(std::to_string(device + 1));
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      std::fprintf(stderr, "zepo-sim: cannot run %s\n", argv[0]);
      return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "zepo-sim: %s %s %d failed\n", argv[0], verb, device + 1);
      return false;
    }
    return true;
  }
};

// The p-th quantile (0..1) of `v`, nearest rank.
double quantile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t k = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
  return v[std::min(v.size() - 1, k == 0 ? 0 : k - 1)];
}

// For each card a member laid, from its sending the move to each other
// table starting to show it. Cards are matched in order; the lists part
// where the tables stop agreeing (a departure).
void moveDelays(sim::OnlineRoom& room, std::vector<double>& out) {
  std::vector<int> local;
  size_t n = SIZE_MAX;
  for (auto& m : room.members()) {
    local.push_back(m->mm() ? m->mm()->localNumber() : -1);
    n = std::min(n, m->plays.size());
  }
  auto& ms = room.members();
  for (size_t k = 0; k < n; ++k) {
    const int mover = ms.front()->plays[k].member;
    bool alike = true;
    for (auto& m : ms) alike = alike && m->plays[k].member == mover;
    if (!alike) break;
    for (size_t from = 0; from < ms.size(); ++from) {
      if (local[from] != mover || ms[from]->plays[k].sentAt < 0) continue;
      for (size_t i = 0; i < ms.size(); ++i)
        if (i != from) out.push_back(ms[i]->plays[k].at - ms[from]->plays[k].sentAt);
    }
  }
}

// Online games: every member a device of its own, on the in-process hub or
// over a zepo-roomd (then in real time).
// A planned drop as it went: when the link went down and came back on the
// dropped member's clock.
struct DropRun {
  sim::LinkDrop plan;
  int index = -1;  // the member's device
  double cutAt = -1, backAt = -1;
  std::chrono::steady_clock::time_point wallBack{};
  bool restore = false;  // a test network's link still to restore
  bool moved = false;    // a move's new address is up (halfway through the cut)
  std::chrono::steady_clock::time_point wallMove{};
  bool reported = false;
};

// --random-drops: drops drawn afresh for each game.
struct RandomDrops {
  int count = 0;
  double window = 600, longest = 45;
};

int runOnline(int members, int games, uint64_t seed, sim::HumanPolicy::Kind kind, double latency,
              const std::string& server, int fps, double maxGameSeconds, double maxTurnSeconds, std::FILE* events,
              const std::string& eventsPath, const std::vector<sim::LinkDrop>& drops, const TestNetwork& testNet,
              bool echoLog, const RandomDrops& randomDrops) {
  const bool anyDrops = !drops.empty() || randomDrops.count > 0;
  sim::OnlineRoom::ServiceMaker maker;
  std::shared_ptr<RoomHub> hub;
  // Over a server, each member's link runs through a relay that can cut it.
  std::vector<std::unique_ptr<sim::LinkRelay>> relays;
  if (server.empty()) {
    hub = std::make_shared<RoomHub>(latency);
    maker = [hub](engine::Device& d) -> std::unique_ptr<RoomService> { return hub->client(d); };
  } else {
    net::NetRoomSettings ns;
    std::string err;
    if (!net::parseHostPort(server, ns.host, ns.port, err) || ns.port == 0) {
      std::fprintf(stderr, "zepo-sim: --server %s: %s\n", server.c_str(), err.empty() ? "no port" : err.c_str());
      return 2;
    }
    if (anyDrops && !testNet.on()) {
      for (int i = 0; i < members; ++i) {
        relays.push_back(std::make_unique<sim::LinkRelay>(ns.host, ns.port));
        if (relays.back()->port() == 0) {
          std::fprintf(stderr, "zepo-sim: cannot open a relay for member %d\n", i + 1);
          return 2;
        }
      }
    }
    maker = [ns, &relays, &testNet](engine::Device& d) -> std::unique_ptr<RoomService> {
      net::NetRoomSettings own = ns;
      // The devices are named "member<index>".
      const size_t i = static_cast<size_t>(std::atoi(d.name().c_str() + std::strlen("member")));
      if (i < relays.size()) {
        own.host = "127.0.0.1";
        own.port = relays[i]->port();
      }
      if (i > 0 && testNet.otherPort != 0) {
        own.host = testNet.otherHost;
        own.port = testNet.otherPort;
      }
      if (i < testNet.netns.size()) {
        // Every socket of this member's links is made in its host's namespace.
        own.onIoThread = [fd = testNet.netns[i]]() -> std::string {
          if (setns(fd, CLONE_NEWNET) != 0)
            return std::string("cannot enter the test network: ") + std::strerror(errno);
          return {};
        };
      }
      return std::make_unique<net::NetRoomService>(d, own);
    };
  }
  const bool realTime = !server.empty();
  const double frame = 1.0 / fps;
  // The first member makes the room (a connect, a failed join and a create:
  // a few message hops); the others then find it one after another.
  const double stagger = realTime ? 0.5 : 0.3 + 2 * latency;
  const auto wallStart = std::chrono::steady_clock::now();
  // In real time the frames keep to the wall clock, so that the devices'
  // clocks measure what the network did.
  const auto frameLength = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(frame));
  auto nextFrame = wallStart;
  std::vector<double> delays;
  int departures = 0, linksLost = 0;
  long long turns = 0, frames = 0, violations = 0, mismatches = 0;
  int resumed = 0;
  double resumeMax = 0, resumeSum = 0;
  int queuedMax = 0;
  double gameSeconds = 0;
  int played = 0;
  for (int g = 0; g < games; ++g) {
    const uint64_t gameSeed = seed + static_cast<uint64_t>(g) * 104729;
    sim::OnlineRoom room(members, maker, kind, gameSeed, frame, events);
    for (auto& m : room.members()) {
      m->record.beginGame(g, 0);
      m->d.log().echoToStderr(echoLog);
    }
    auto step = [&] {
      room.step();
      ++frames;
      if (realTime) {
        nextFrame += frameLength;
        const auto now = std::chrono::steady_clock::now();
        // Far behind (a stall): start afresh rather than race to catch up.
        if (now - nextFrame > std::chrono::milliseconds(250)) nextFrame = now;
        std::this_thread::sleep_until(nextFrame);
      }
    };
    for (auto& m : room.members()) {
      loadScreen(m->d, tableScreen(members));
      m->record.beginGame(g, m->d.time());
      for (int k = 0; k < static_cast<int>(stagger / frame + 0.5); ++k) step();
      // The others only need the first one's room to exist: waiting the
      // whole stagger for each would outlast the master's wait at a high
      // latency.
      for (double t = 0; m == room.members().front() && t < 30 && !(m->mm() && m->mm()->room().inRoom());
           t += frame)
        step();
    }
    const double start = room[0].d.time();
    while (!room.everyGameStarted() && room[0].d.time() - start < 30) step();
    if (!room.everyGameStarted()) {
      std::fprintf(stderr, "zepo-sim: game %d: the room never filled\n", g);
      ++violations;
    } else {
      const double gameStart = room[0].d.time();
      std::vector<DropRun> planned;
      for (const auto& p : drops) planned.push_back(DropRun{.plan = p});
      // Drawn from the game's seed: --seed with it and --games 1 plays the same game again.
      for (const auto& p : sim::randomLinkDrops(randomDrops.count, members, randomDrops.window, randomDrops.longest,
                                                gameSeed))
        planned.push_back(DropRun{.plan = p});
      if (randomDrops.count > 0) {
        // As --drop options, to play the game again with them.
        std::string plan;
        for (const DropRun& r : planned) {
          char one[64];
          std::snprintf(one, sizeof one, " --drop %d@%.1f:%.1f", r.plan.member, r.plan.at, r.plan.seconds);
          plan += one;
        }
        std::printf("drops game=%d seed=%llu:%s\n", g, static_cast<unsigned long long>(gameSeed), plan.c_str());
      }
      int departed = 0;  // planned drops that became departures
      auto restoreLink = [&](DropRun& r) {
        if (!r.restore) return;
        r.restore = false;
        if (r.plan.move && !r.moved && !testNet.link("move", r.index)) ++violations;
        r.moved = r.plan.move;
        if (!testNet.link("uncut", r.index)) ++violations;
      };
      // Cuts each planned link when its second comes, and notes when it is back.
      auto dropDue = [&] {
        for (DropRun& r : planned) {
          if (r.cutAt < 0 && room[0].d.time() - gameStart >= r.plan.at && !room.everyGameEnded()) {
            for (auto& m : room.members())
              if (m->mm() && m->mm()->localNumber() == r.plan.member) r.index = m->index;
            if (r.index < 0) continue;
            sim::OnlineMember& m = room[static_cast<size_t>(r.index)];
            r.cutAt = m.d.time();
            if (hub) {
              if (auto* h = dynamic_cast<HubRoomService*>(&m.mm()->room())) h->cutLink(r.plan.seconds);
              r.backAt = r.cutAt + r.plan.seconds;
            } else if (testNet.on()) {
              if (!testNet.link("cut", r.index)) ++violations;
              r.restore = true;
              const auto now = std::chrono::steady_clock::now();
              r.wallBack = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(r.plan.seconds));
              r.wallMove = now + (r.wallBack - now) / 2;
            } else {
              relays[static_cast<size_t>(r.index)]->cut(r.plan.seconds);
              r.wallBack = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(r.plan.seconds));
            }
          }
          // A phone takes its new address while the old network is still gone.
          if (r.restore && r.plan.move && !r.moved && std::chrono::steady_clock::now() >= r.wallMove) {
            if (!testNet.link("move", r.index)) ++violations;
            r.moved = true;
          }
          if (r.cutAt >= 0 && r.backAt < 0 && std::chrono::steady_clock::now() >= r.wallBack) {
            restoreLink(r);
            r.backAt = room[static_cast<size_t>(r.index)].d.time();
          }
        }
      };
      // One drop's line, once its table is current again; false while it is not.
      auto report = [&](DropRun& r) {
        const MultiplayerManager* mm = room[static_cast<size_t>(r.index)].mm();
        const MultiplayerManager::Resume* got = nullptr;
        if (mm)
          for (const auto& x : mm->resumes())
            if (x.lostAt >= r.cutAt - 1e-9 && !got) got = &x;
        if (!got || got->backAt < 0 || got->currentAt < 0 || r.backAt < 0) return false;
        // From the link coming back to the table being current.
        const double took = got->currentAt - r.backAt;
        std::printf(
            "drop game=%d member=%d at=%.1f down=%.1f resumed_after=%.3f current_after=%.3f events_queued=%d "
            "sends_queued=%d\n",
            g, r.plan.member, r.plan.at, r.plan.seconds, got->backAt - r.backAt, took, got->eventsQueued,
            got->sendsQueued);
        std::fflush(stdout);
        r.reported = true;
        ++resumed;
        resumeSum += took;
        resumeMax = std::max(resumeMax, took);
        queuedMax = std::max(queuedMax, got->eventsQueued);
        return true;
      };
      // Each drop's line as soon as it is known, so a run stopped early has them.
      auto reportCurrent = [&] {
        for (DropRun& r : planned)
          if (r.cutAt >= 0 && !r.reported) report(r);
      };
      // A table still at it on which no turn has begun for this long waits
      // for something that will not come: the game is stuck, not long.
      auto stuck = [&] {
        bool playing = false;
        for (auto& m : room.members()) {
          if (m->ending() != "playing") continue;
          playing = true;
          double last = gameStart;
          for (auto it = m->shown.rbegin(); it != m->shown.rend(); ++it)
            if (it->second.rfind("turn ", 0) == 0) {
              last = it->first;
              break;
            }
          if (m->d.time() - last < maxTurnSeconds) return false;
        }
        return playing;
      };
      bool isStuck = false;
      for (long long k = 1; !room.everyGameEnded() && room[0].d.time() - start < maxGameSeconds; ++k) {
        dropDue();
        step();
        reportCurrent();
        if (k % fps == 0 && stuck()) {
          isStuck = true;
          break;
        }
      }
      // A table left alone ends by itself once the notice has shown.
      for (double t = 0; t < GameScene::kOpponentLeftNoticeSeconds + 1; t += frame) {
        bool notice = false;
        for (auto& m : room.members()) notice = notice || m->ending() == "player_left";
        if (!notice) break;
        step();
      }
      // Links still down when the game ended come back for the next one.
      for (DropRun& r : planned) restoreLink(r);
      // A game can end with a member still catching up: let it finish.
      for (int k = 0; k < 10 * fps; ++k) {
        bool busy = false;
        for (auto& m : room.members()) busy = busy || (m->mm() && m->mm()->catchingUp());
        if (!busy) break;
        step();
      }
      for (DropRun& r : planned) {
        if (r.reported) continue;
        if (r.cutAt < 0) {
          std::printf("drop game=%d member=%d at=%.1f down=%.1f: not made, the game was over or the member gone\n", g,
                      r.plan.member, r.plan.at, r.plan.seconds);
          continue;
        }
        if (report(r)) continue;
        // Past its seat hold it is a departure, if every table said so.
        // Another member whose own drop made it leave too has lost its connection.
        auto leftByDrop = [&](int index) {
          for (const DropRun& o : planned)
            if (o.index == index && o.cutAt >= 0 && !o.reported) return true;
          return false;
        };
        bool told = room[static_cast<size_t>(r.index)].ending() == "connection_lost";
        for (auto& m : room.members())
          if (m->index != r.index)
            told = told && (m->ending() == "player_left" || m->ending() == "over" ||
                            (m->ending() == "connection_lost" && leftByDrop(m->index)));
        if (told) {
          std::printf("drop game=%d member=%d at=%.1f down=%.1f: departed\n", g, r.plan.member, r.plan.at,
                      r.plan.seconds);
          ++departed;
          continue;
        }
        // Its game ended while the link was down (its player then left the
        // table, or the hold ran out): nothing was to resume.
        if (room[static_cast<size_t>(r.index)].ending() == "over" && room.everyGameEnded()) {
          std::printf("drop game=%d member=%d at=%.1f down=%.1f: the game ended while it was down\n", g,
                      r.plan.member, r.plan.at, r.plan.seconds);
          continue;
        }
        // A resume that failed never had its link back.
        std::fprintf(stderr, "zepo-sim: game %d: member %d's link never resumed\n", g, r.plan.member);
        ++violations;
      }
      if (!room.everyGameEnded()) {
        if (isStuck) std::fprintf(stderr, "zepo-sim: game %d is stuck: no turn began for %.0f s\n", g, maxTurnSeconds);
        else std::fprintf(stderr, "zepo-sim: game %d did not end within %.0f s\n", g, maxGameSeconds);
        ++violations;
      } else if (!room.everyGameOver()) {
        ++departures;
        // Only a planned drop past the seat hold may end a game early.
        if (departed == 0) {
          std::fprintf(stderr, "zepo-sim: game %d ended by a departure no drop explains\n", g);
          ++violations;
        }
      }
      for (auto& m : room.members()) {
        std::string order;
        for (int o : m->order) order += (order.empty() ? "" : ",") + std::to_string(o);
        std::printf("told game=%d member=%d end=%s order=%s left_message=\"%s\" away_seen=%d back_seen=%d\n", g,
                    m->number, m->ending().c_str(), order.c_str(), m->playerLeftMessage().c_str(), m->awaySeen,
                    m->backSeen);
      }
      moveDelays(room, delays);
      // Links that dropped with no cut: a live link taken for a dead one.
      int lost = 0, made = 0;
      for (auto& m : room.members())
        if (auto* mm = m->mm()) lost += static_cast<int>(mm->resumes().size());
      for (const DropRun& r : planned) made += r.cutAt >= 0 ? 1 : 0;
      if (lost > made) {
        std::printf("links_lost game=%d count=%d\n", g, lost - made);
        linksLost += lost - made;
      }
    }
    const long long bad = room.digestMismatches();
    if (bad) std::fprintf(stderr, "zepo-sim: game %d: %lld digest mismatches\n", g, bad);
    mismatches += bad;
    // One line a game: its length in turns and seconds, and the turns whose
    // time ran out on the first member's table, to tell a long game from a stuck one.
    // The longest turn shows a table that waits for something. Read on
    // the table that stayed longest (a member that left sees no more turns).
    sim::OnlineMember* longest = &room[0];
    for (auto& m : room.members())
      if (m->record.turns() > longest->record.turns()) longest = m.get();
    int timeouts = 0;
    double lastTurn = -1, longestTurn = 0;
    for (const auto& [t, what] : longest->shown) {
      timeouts += what.rfind("timeout ", 0) == 0 ? 1 : 0;
      if (what.rfind("turn ", 0) != 0) continue;
      if (lastTurn >= 0) longestTurn = std::max(longestTurn, t - lastTurn);
      lastTurn = t;
    }
    if (lastTurn >= 0 && !room.everyGameEnded())
      longestTurn = std::max(longestTurn, longest->d.time() - lastTurn);
    std::printf(
        "game game=%d seed=%llu turns=%lld seconds=%.1f longest_turn=%.1f timeouts=%d ended=%d over=%d "
        "mismatches=%lld\n",
        g, static_cast<unsigned long long>(gameSeed), longest->record.turns(), room[0].d.time() - start, longestTurn,
        timeouts, room.everyGameEnded() ? 1 : 0, room.everyGameOver() ? 1 : 0, bad);
    turns += longest->record.turns();
    gameSeconds += room[0].d.time() - start;
    ++played;
    std::fflush(stdout);  // a long run shows each game as it ends
    for (auto& m : room.members())
      if (auto* mm = m->mm()) mm->disconnect();
    for (int k = 0; k < 3; ++k) step();  // the leaves go out
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const std::string recordError = closeRecord(events);
  std::printf(
      "games=%d members=%d turns=%lld frames=%lld game_seconds=%.3f wall_seconds=%.3f games_per_second=%.1f "
      "frames_per_second=%.0f table_us_per_frame=%.3f violations=%lld digest_mismatches=%lld\n",
      played, members, turns, frames, gameSeconds, wall, wall > 0 ? played / wall : 0.0,
      wall > 0 ? frames / wall : 0.0, frames > 0 ? wall * 1e6 / (static_cast<double>(frames) * members) : 0.0,
      violations, mismatches);
  if (anyDrops)
    std::printf("resumes=%d resume_seconds_mean=%.3f resume_seconds_max=%.3f events_queued_max=%d\n", resumed,
                resumed ? resumeSum / resumed : 0.0, resumeMax, queuedMax);
  if (realTime)
    std::printf("departures=%d moves_timed=%zu move_to_others_p50=%.3f move_to_others_p99=%.3f links_lost=%d\n",
                departures, delays.size(), quantile(delays, 0.5), quantile(delays, 0.99), linksLost);
  if (!recordError.empty()) {
    std::fprintf(stderr, "zepo-sim: cannot write %s: %s\n", eventsPath.c_str(), recordError.c_str());
    return 2;
  }
  return violations == 0 && mismatches == 0 ? 0 : 1;
}

// Local games under house rules, on the table model alone.
int runModelGames(int games, int players, uint64_t seed, sim::HumanPolicy::Kind kind, const table::HouseRules& rules,
                  std::FILE* events, const std::string& eventsPath) {
  const auto wallStart = std::chrono::steady_clock::now();
  sim::ModelGame model(rules, kind, seed, events);
  long long turns = 0, moves = 0, violations = 0;
  double gameSeconds = 0;
  for (int g = 0; g < games; ++g) {
    const sim::ModelGameResult r = model.play(g, players);
    if (!r.problem.empty()) {
      std::fprintf(stderr, "zepo-sim: game %d: %s\n", g, r.problem.c_str());
      ++violations;
    }
    turns += r.turns;
    moves += r.moves;
    gameSeconds += r.seconds;
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const std::string recordError = closeRecord(events);
  std::printf(
      "games=%d turns=%lld game_seconds=%.3f wall_seconds=%.3f games_per_second=%.1f turns_per_game=%.1f "
      "violations=%lld model_moves=%lld rules=%s\n",
      games, turns, gameSeconds, wall, wall > 0 ? games / wall : 0.0, games > 0 ? double(turns) / games : 0.0,
      violations, moves, table::rulesText(rules).c_str());
  if (!recordError.empty()) {
    std::fprintf(stderr, "zepo-sim: cannot write %s: %s\n", eventsPath.c_str(), recordError.c_str());
    return 2;
  }
  return violations == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Plays games of ZEPO headless, local or online (--online), and checks the table's invariants."};
  app.set_version_flag("--version", "zepo-sim " ZEPO_VERSION);
  int games = 1, players = 4, fps = 60;
  uint64_t seed = 1;
  std::string human = "random", eventsPath;
  double maxGameSeconds = 21600;  // six hours of play: an idle player at two seats can make games long
  app.add_option("--games", games, "games to play")->check(CLI::PositiveNumber);
  app.add_option("--players", players, "seats at the table")->check(CLI::Range(2, 4));
  app.add_option("--seed", seed, "seed of the device's generator");
  app.add_option("--human", human, "how seat 0 plays: random, idle or computer");
  app.add_option("--events", eventsPath, "write the game record (JSON Lines) to this file");
  app.add_option("--fps", fps, "frames per simulated second")->check(CLI::Range(1, 1000));
  app.add_option("--max-game-seconds", maxGameSeconds, "a game longer than this counts as not ending");
  double maxTurnSeconds = 300;
  app.add_option("--max-turn-seconds", maxTurnSeconds,
                 "online: a game in which no turn begins on any table still at it for this long is stuck, and "
                 "counts as not ending")
      ->check(CLI::PositiveNumber);
  bool echoLog = false;
  app.add_flag("--log", echoLog, "echo the device's debug log to stderr");
  std::string rulesList = "plain";
  app.add_option("--rules", rulesList,
                 "house rules, a comma list of stack, stack-mixed, jump-in, seven-zero, draw-until-playable, "
                 "forced-play; or all, or plain. Games under house rules are played on the table model alone");
  bool modelOnly = false;
  app.add_flag("--model-only", modelOnly, "play local games on the table model alone, also on the plain rules");
  int online = 0;
  double latency = 0.05;
  std::string server;
  app.add_option("--online", online, "play online games of this many members, each its own device")
      ->check(CLI::Range(2, 4));
  app.add_option("--latency", latency,
                 "seconds each hop takes on the in-process hub: to the hub, then to each receiver "
                 "(a message from one member to another takes twice this)")
      ->check(CLI::Range(0.0, 5.0));
  bool refereed = false;
  app.add_flag("--refereed", refereed,
               "with --online: refereed rooms on the hub (the server deals and judges), each member playing "
               "through its own view; checks every member's view");
  app.add_option("--server", server, "HOST:PORT of a zepo-roomd to play the online games over, in real time");
  std::vector<std::string> dropTexts;
  app.add_option("--drop", dropTexts,
                 "M@T:S: member M's link drops T seconds into each game, for S seconds (repeatable; with --online); "
                 "M@T:S:move: it then comes back from another address (with --netns)");
  RandomDrops randomDrops;
  app.add_option("--random-drops", randomDrops.count,
                 "K: in each online game, K drops drawn from the game's seed: a random member, at a random second "
                 "within --drop-window, down for 1 to --drop-longest seconds (past the seat hold of 30 s too)")
      ->check(CLI::Range(0, 100));
  app.add_option("--drop-window", randomDrops.window, "seconds into a game within which --random-drops fall")
      ->check(CLI::Range(1.0, 1e6));
  app.add_option("--drop-longest", randomDrops.longest, "the longest a --random-drops drop lasts, in seconds")
      ->check(CLI::Range(1.0, 600.0));
  std::vector<std::string> netnsPaths;
  std::string linkCmd;
  app.add_option("--netns", netnsPaths,
                 "with --server: the network namespace (a path such as /run/netns/NAME) that the links of the "
                 "member devices go through, one per member in the order they seek (repeatable)");
  app.add_option("--link-cmd", linkCmd,
                 "with --netns: the command that makes --drop's cuts: \"PROG ARG...\" is run (no shell) with "
                 "cut, uncut or move and the member device from 1");
  std::string otherServer;
  app.add_option("--other-server", otherServer,
                 "with --server: HOST:PORT of another node of its cluster, which the members after the first "
                 "seek through");
  CLI11_PARSE(app, argc, argv);
  TestNetwork testNet;
  if (!otherServer.empty()) {
    std::string err;
    if (server.empty() || !net::parseHostPort(otherServer, testNet.otherHost, testNet.otherPort, err) ||
        testNet.otherPort == 0) {
      std::fprintf(stderr, "zepo-sim: --other-server %s: %s\n", otherServer.c_str(),
                   server.empty() ? "needs --server" : err.empty() ? "no port" : err.c_str());
      return 2;
    }
  }
  if (!netnsPaths.empty()) {
    if (server.empty() || static_cast<int>(netnsPaths.size()) != online) {
      std::fprintf(stderr, "zepo-sim: --netns needs --server and one namespace per member\n");
      return 2;
    }
    for (const auto& p : netnsPaths) {
      const int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        std::fprintf(stderr, "zepo-sim: --netns %s: %s\n", p.c_str(), std::strerror(errno));
        return 2;
      }
      testNet.netns.push_back(fd);
    }
    std::istringstream words(linkCmd);
    for (std::string w; words >> w;) testNet.linkCmd.push_back(w);
  }
  std::vector<sim::LinkDrop> drops;
  for (const auto& t : dropTexts) {
    sim::LinkDrop d;
    std::string why;
    if (!sim::parseLinkDrop(t, d, why)) {
      std::fprintf(stderr, "zepo-sim: --drop %s: %s\n", t.c_str(), why.c_str());
      return 2;
    }
    if (d.member > online) {
      std::fprintf(stderr, "zepo-sim: --drop %s: no member %d in an online game of %d\n", t.c_str(), d.member, online);
      return 2;
    }
    if (d.move && testNet.linkCmd.empty()) {
      std::fprintf(stderr, "zepo-sim: --drop %s: a move needs --netns and --link-cmd\n", t.c_str());
      return 2;
    }
    if (testNet.on() && testNet.linkCmd.empty()) {
      std::fprintf(stderr, "zepo-sim: --drop with --netns needs --link-cmd\n");
      return 2;
    }
    drops.push_back(d);
  }

  if (randomDrops.count > 0 && testNet.on() && testNet.linkCmd.empty()) {
    std::fprintf(stderr, "zepo-sim: --random-drops with --netns needs --link-cmd\n");
    return 2;
  }
  sim::HumanPolicy::Kind kind;
  if (!sim::HumanPolicy::parse(human, kind)) {
    std::fprintf(stderr, "zepo-sim: --human must be random, idle or computer\n");
    return 2;
  }
  table::HouseRules rules;
  if (std::string why; !table::parseRules(rulesList, rules, why)) {
    std::fprintf(stderr, "zepo-sim: --rules %s: %s\n", rulesList.c_str(), why.c_str());
    return 2;
  }
  if (!rules.plain() && online > 0) {
    std::fprintf(stderr, "zepo-sim: --rules with --online: online tables play the plain rules only\n");
    return 2;
  }
  std::FILE* events = nullptr;
  if (!eventsPath.empty() && !(events = std::fopen(eventsPath.c_str(), "w"))) {
    std::fprintf(stderr, "zepo-sim: cannot write %s\n", eventsPath.c_str());
    return 2;
  }

  if (refereed) {
    if (online == 0 || !server.empty() || !drops.empty() || !eventsPath.empty()) {
      std::fprintf(stderr, "zepo-sim: --refereed needs --online, and takes neither --server, --drop nor --events\n");
      return 2;
    }
    return sim::runRefereed(online, games, latency, maxGameSeconds);
  }
  if (online > 0)
    return runOnline(online, games, seed, kind, latency, server, fps, maxGameSeconds, maxTurnSeconds, events,
                     eventsPath, drops, testNet, echoLog, randomDrops);
  if (!server.empty()) {
    std::fprintf(stderr, "zepo-sim: --server needs --online\n");
    return 2;
  }
  // The table screen plays some house rules itself; the others are played
  // on the model alone.
  if (rulesAtTable(rules.bits()) != rules || modelOnly) return runModelGames(games, players, seed, kind, rules, events, eventsPath);

  engine::Device dev({.seed = seed, .name = "sim"});
  dev.log().setCapacity(200);
  dev.log().echoToStderr(echoLog);
  engine::HeadlessDriver drv(dev, 1.0 / fps);
  registerTableScreens(dev.screens());
  // The table returns to the title screen after a game; here that is only
  // the signal to start the next one.
  registerScreen(dev.screens(), Screen::Title, [](engine::Device&, engine::GameObject&) {});
  GameRecord record(dev, events);
  record.setRules(table::rulesText(rules));
  // Every game is replayed into the table model as it is played.
  sim::ModelCheck modelCheck(&record);
  modelCheck.setRules(rules);
  dev.context<TableObserverHook>().observer = &modelCheck;
  sim::HumanPolicy policy(kind, seed ^ 0x9e3779b97f4a7c15ull, drv);

  using Clock = std::chrono::steady_clock;
  const auto wallStart = Clock::now();
  // The table's own frames, and the checks after them, timed apart.
  Clock::duration tableTime{}, checkTime{};
  long long frames = 0, violations = 0;
  double gameSeconds = 0;
  int played = 0;
  for (int g = 0; g < games; ++g) {
    auto& c = Constants::of(dev);
    c.PLAY_LOCAL = true;
    c.PLAY_WITH_FRIENDS = false;
    c.JOIN_PVT_ROOM = false;
    c.NUM_OF_PLAYERS = players;
    c.HOUSE_RULES = rules.bits();
    loadScreen(dev, tableScreen(players));
    drv.step();
    ++frames;
    const double start = dev.time();
    record.beginGame(g, start);
    record.clearGameOver();
    modelCheck.beginGame(g);
    policy.reset();
    bool ended = false, badCards = false;
    // Found once: the reference tests false when the table's screen is gone.
    engine::Ref<GameScene> table;
    sim::CardCheck cardsAccountedFor;
    std::vector<const CardList*> lists;
    if (GameScene* found = findTable(dev)) table = found->gameObject().getRef<GameScene>();
    while (dev.time() - start < maxGameSeconds) {
      if (!table) {
        ended = record.gameOver();
        break;
      }
      policy.act(*table, dev.time());
      const auto t0 = Clock::now();
      drv.step();
      const auto t1 = Clock::now();
      ++frames;
      GameScene* gs = table.get();
      std::string why;
      if (gs && !gs->mPlayers.empty() && !badCards && !cardsAccountedFor(tableLists(*gs, lists), why)) {
        std::fprintf(stderr, "zepo-sim: game %d at %.3f s: %s\n", g, dev.time() - start, why.c_str());
        badCards = true;
        ++violations;
      }
      tableTime += t1 - t0;
      checkTime += Clock::now() - t1;
    }
    if (!ended) {
      std::fprintf(stderr, "zepo-sim: game %d did not end within %.0f s\n", g, maxGameSeconds);
      ++violations;
      // Leave the unfinished table for the next game.
      loadScreen(dev, Screen::Title);
      drv.step();
      ++frames;
    }
    gameSeconds += dev.time() - start;
    ++played;
  }
  const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
  const std::string recordError = closeRecord(events);
  for (const std::string& p : modelCheck.problems()) std::fprintf(stderr, "zepo-sim: the table model parts: %s\n", p.c_str());
  violations += static_cast<long long>(modelCheck.problems().size());
  auto usPerFrame = [&](Clock::duration d) {
    return frames > 0 ? std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(frames) : 0.0;
  };
  std::printf(
      "games=%d turns=%lld frames=%lld game_seconds=%.3f wall_seconds=%.3f games_per_second=%.1f "
      "frames_per_second=%.0f table_us_per_frame=%.3f checks_us_per_frame=%.3f violations=%lld model_moves=%lld\n",
      played, record.turns(), frames, gameSeconds, wall, wall > 0 ? played / wall : 0.0, wall > 0 ? frames / wall : 0.0,
      usPerFrame(tableTime), usPerFrame(checkTime), violations, modelCheck.moves());
  if (!recordError.empty()) {
    std::fprintf(stderr, "zepo-sim: cannot write %s: %s\n", eventsPath.c_str(), recordError.c_str());
    return 2;
  }
  return violations == 0 ? 0 : 1;
}
