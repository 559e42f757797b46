#pragma once
// Test helpers for links cut and resumed: a listener that tells the link's
// story, two players of whom one goes through a relay that cuts, and a raw
// member that asked for resume tokens.
#include <gtest/gtest.h>

#include "Loopback.h"
#include "Relay.h"

namespace zepo::testing {

struct Story : Recorder {
  std::vector<std::string> story;
  bool told(const std::string& s) const { return std::find(story.begin(), story.end(), s) != story.end(); }
  void onReconnecting() override { story.push_back("reconnecting"); }
  void onReconnected() override {
    story.push_back("reconnected");
    reconnectedAt = std::chrono::steady_clock::now();
  }
  std::chrono::steady_clock::time_point reconnectedAt;
  void onMemberAway(const RoomMemberPtr& m) override { story.push_back("away " + std::to_string(m->number)); }
  void onMemberBack(const RoomMemberPtr& m) override { story.push_back("back " + std::to_string(m->number)); }
  void onMemberLeft(const RoomMemberPtr& m) override { story.push_back("left " + std::to_string(m->number)); }
  void onConnectionLost(const std::string& c) override {
    Recorder::onConnectionLost(c);
    story.push_back("lost");
  }
};

inline std::vector<std::string> namesFrom(const Recorder& r, int sender) {
  std::vector<std::string> out;
  for (auto& s : r.seen)
    if (s.size() > 7 && s.substr(s.size() - 7) == " from " + std::to_string(sender)) out.push_back(s.substr(0, s.size() - 7));
  return out;
}

inline std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> r;
  for (int i = 0; i < n; ++i) r.push_back(prefix + std::to_string(i));
  return r;
}

// a straight to the server, b through the relay; both in room "r".
struct Pair {
  Relay relay;
  NetPlayer a, b;
  Story sa, sb;
  int sentA = 0, sentB = 0;
  Pair(uint16_t port, double seatHold)
      : relay(port), a(port, "a", 0.2), b(relay.port(), "b", 0.2) {
    a.svc.setListener(&sa);
    b.svc.setListener(&sb);
    sa.svc = &a.svc;
    sb.svc = &b.svc;
    for (NetPlayer* p : {&a, &b}) {
      p->svc.setBackgroundTimeout(seatHold);
      p->svc.setMissedHeartbeatLimit(3);
      p->connect();
    }
  }
  bool meet() {
    if (!pump({&a, &b}, [&] { return sa.has("lobby") && sb.has("lobby"); })) return false;
    room::RoomOptions o;
    o.maxPlayers = 2;
    a.svc.createRoom("r", o);
    if (!pump({&a}, [&] { return sa.has("joined"); })) return false;
    b.svc.joinRoom("r");
    return pump({&a, &b}, [&] { return sb.has("joined") && sa.has("memberJoined 2"); });
  }
  // Both send a message every 20 ms (within the server's rate) for `seconds`.
  void talk(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    int ticks = 0;
    pump({&a, &b}, [&] {
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (t >= seconds) return true;
      if (t < ticks * 0.02) return false;
      ++ticks;
      if (a.svc.inRoom()) a.svc.send("a" + std::to_string(sentA++), {}, room::Target::Others);
      if (b.svc.inRoom()) b.svc.send("b" + std::to_string(sentB++), {}, room::Target::Others);
      return false;
    }, seconds + 5);
  }
};

// A raw member of room `room` that asked for resume tokens.
struct Raw {
  RawClient c;
  std::string token;
  int64_t received = 0;
  Raw(uint16_t port, const std::string& room, bool create) : c(port) {
    c.sendRequest(room::Connect{"v-test", "raw"});
    c.sendRequest(room::EnableResume{});
    if (create) c.sendRequest(room::CreateRoom{room, {}});
    else c.sendRequest(room::JoinRoom{room});
    while (auto e = c.next()) {
      if (room::counted(*e)) ++received;
      if (auto* t = std::get_if<room::ResumeToken>(&*e)) {
        token = t->token;
        break;
      }
    }
  }
  // The link dies without a close of either side.
  void cut() {
    boost::system::error_code ec;
    c.ws.next_layer().close(ec);
  }
};

template <class E>
inline bool arrives(RawClient& c, E* got = nullptr) {
  while (auto e = c.next())
    if (auto* x = std::get_if<E>(&*e)) {
      if (got) *got = *x;
      return true;
    }
  return false;
}

}  // namespace zepo::testing
