#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <numeric>

#include "online/room/MemberView.h"
#include "online/room/Rooms.h"
#include "online/room/tests/EventsOf.h"
#include "table/Rules.h"

namespace zepo::room {
namespace {

std::vector<int32_t> sorted(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}
std::vector<int32_t> idsOf(const std::vector<table::CardValue>& cards) {
  std::vector<int32_t> v;
  for (auto& c : cards) v.push_back(c.id);
  return sorted(v);
}

// A refereed room of `seats` members on the rooms' own clock, each link
// `latency` seconds each way; every member plays honestly from its view
// after `think` seconds. Each message a member gets is checked against the
// server's table as it was when the message left.
struct Table {
  Rooms rooms;
  double latency, think, now = 0;
  int seats;
  std::vector<ClientId> clients;
  std::vector<MemberView> views;
  struct ToClient {
    double due;
    size_t who;
    Event event;
    std::vector<int32_t> hand, discard;  // the server's, as it was sent
    bool playing;
    bool replay = false;  // kept for a held member and sent again on its resume: checked by its view after
  };
  struct ToServer {
    double due;
    size_t who;
    Request request;
  };
  std::deque<ToClient> down;
  std::deque<ToServer> up;
  std::vector<std::string> errors;    // Error events, any member
  std::vector<double> sentAt;         // per member: when its last intent left
  std::vector<int32_t> sentForSeq;    // the outcome number it answered
  std::vector<std::string> problems;  // what the checks found

  std::vector<int64_t> received;  // counted events per member
  std::vector<std::string> tokens;

  explicit Table(int n, double lat = 0, double thinkSeconds = 0.3, Limits l = refereeLimits())
      : rooms(std::move(l)), latency(lat), think(thinkSeconds), seats(n) {
    received.assign(static_cast<size_t>(n), 0);
    tokens.assign(static_cast<size_t>(n), "");
    for (int i = 0; i < n; ++i) {
      clients.push_back(static_cast<ClientId>(i + 1));
      views.emplace_back();
      sentAt.push_back(-1);
      sentForSeq.push_back(-1);
    }
    RoomOptions o;
    o.maxPlayers = n;
    o.properties = {{kAskReferee, kRefereeProtocol}};
    for (int i = 0; i < n; ++i) {
      handle(i, Connect{"v", "p" + std::to_string(i)});
      handle(i, EnableResume{});
      handle(i, i == 0 ? Request{CreateRoom{"t", o}} : Request{JoinRoom{"t"}});
    }
  }
  static Limits refereeLimits() {
    Limits l;
    l.referee = true;
    return l;
  }
  const Referee& ref() const { return *rooms.referee("v", "t"); }

  void route(Outbox& out) {
    const Referee* r = rooms.referee("v", "t");
    std::vector<bool> replaying(clients.size(), false);
    for (auto& d : out) {
      const size_t who = (d.to - 1) % 100;
      if (std::holds_alternative<Resumed>(d.event)) replaying[who] = true;
      ToClient t{now + latency, who, std::move(d.event), {}, {}, false, replaying[who]};
      if (r && r->started()) {
        const auto& s = r->state();
        const int seat = who < r->members().size() ? static_cast<int>(who) : -1;
        if (seat >= 0 && seat < static_cast<int>(s.seats.size())) t.hand = idsOf(s.seats[static_cast<size_t>(seat)].hand);
        t.discard = idsOf(s.discard);
        t.playing = s.playing();
      }
      if (auto* e = std::get_if<Error>(&t.event)) errors.push_back(e->reason);
      down.push_back(std::move(t));
    }
  }
  void handle(size_t who, Request r) {
    Outbox out;
    rooms.handle(clients[who], std::move(r), out);
    route(out);
  }
  void send(size_t who, Args args) { handle(who, SendMessage{kIntent, std::move(args), Target::Master, 0}); }

  // Delivers one message to its member and checks what it learned.
  void receive(ToClient& t) {
    if (counted(t.event)) ++received[t.who];
    if (auto* k = std::get_if<ResumeToken>(&t.event)) tokens[t.who] = k->token;
    auto* m = std::get_if<MessageReceived>(&t.event);
    if (!m || m->sender != 0 || !m->payload) return;
    MemberView& v = views[t.who];
    const size_t before = v.shown.size();
    if (!v.take(*m->payload, now) && !v.fault.empty()) problems.push_back("member " + std::to_string(t.who) + ": " + v.fault);
    if (m->payload->name == kRefused || t.replay) return;
    if (sorted(v.hand) != t.hand)
      problems.push_back("member " + std::to_string(t.who) + " holds other cards than its hand");
    for (size_t i = before; i < v.shown.size(); ++i) {
      const auto& s = v.shown[i];
      const bool fine = (s.own && std::binary_search(t.hand.begin(), t.hand.end(), s.id)) ||
                        (s.laid && std::binary_search(t.discard.begin(), t.discard.end(), s.id)) ||
                        (s.reveal && !t.playing);
      if (!fine) problems.push_back("member " + std::to_string(t.who) + " was shown card " + std::to_string(s.id));
    }
  }

  // One 10 ms step of the clock.
  void step(bool honest = true) {
    now += 0.01;
    while (!up.empty() && up.front().due <= now + 1e-9) {
      ToServer u = std::move(up.front());
      up.pop_front();
      Outbox out;
      rooms.advance(u.due, out);
      route(out);
      handle(u.who, std::move(u.request));
    }
    Outbox out;
    rooms.advance(now, out);
    route(out);
    while (!down.empty() && down.front().due <= now + 1e-9) {
      ToClient t = std::move(down.front());
      down.pop_front();
      receive(t);
    }
    if (!honest) return;
    for (size_t i = 0; i < views.size(); ++i) {
      MemberView& v = views[i];
      if (!v.myTurn(now) || now < v.turnStart + think || sentForSeq[i] == v.seq) continue;
      if (auto a = v.nextIntent(now)) {
        sentForSeq[i] = v.seq;
        up.push_back({now + latency, i, SendMessage{kIntent, *a, Target::Master, 0}});
      }
    }
  }
  bool over() const { return !ref().playing() && ref().started(); }
  // Plays until the game ends or `limit` seconds pass.
  void playOut(double limit = 3600) {
    const double end = now + limit;
    while (now < end && !(over() && down.empty())) step();
  }
  // Runs the clock without anyone moving.
  void idle(double seconds) {
    const double end = now + seconds;
    while (now < end) step(false);
  }
  void deliverAll() {
    while (!down.empty() || !up.empty()) step(false);
  }
};

TEST(Referee, WholeGamesShowEachMemberItsOwnCardsAndNothingHidden) {
  for (int seats : {2, 3, 4}) {
    for (double latency : {0.0, 0.2, 2.0}) {
      SCOPED_TRACE(std::to_string(seats) + " seats at " + std::to_string(latency) + " s");
      Table t(seats, latency);
      t.playOut();
      ASSERT_TRUE(t.over());
      EXPECT_TRUE(t.ref().state().over);
      EXPECT_GT(t.ref().turnNumber(), 4);
      EXPECT_GT(t.now, 10 * (1 + latency));
      EXPECT_EQ(t.problems, std::vector<std::string>{});
      EXPECT_EQ(t.errors, std::vector<std::string>{});
      std::vector<std::string> refused;
      // At 2 s a hop a turn of a take then a lay takes two round trips of
      // 4 s: an honest move may come after its turn ran out, never otherwise.
      auto late = [&](const std::string& why) {
        return latency >= 1 && (why == "not its turn" || why == "for another turn" || why == "its time has run out");
      };
      for (auto& v : t.views)
        for (auto& why : v.refusals)
          if (!late(why)) refused.push_back(why);
      EXPECT_EQ(refused, std::vector<std::string>{});
      const auto& s = t.ref().state();
      for (auto& v : t.views) {
        EXPECT_TRUE(v.over);
        EXPECT_EQ(v.winOrder.size(), static_cast<size_t>(seats));
        EXPECT_EQ(v.winOrder.front(), t.ref().members()[static_cast<size_t>(s.seatOf(s.winOrder.front()))]);
        for (int i = 0; i < seats; ++i)  // at the end every hand, as the server holds it
          EXPECT_EQ(sorted(v.revealed[t.ref().members()[static_cast<size_t>(i)]]),
                    idsOf(s.seats[static_cast<size_t>(i)].hand));
      }
    }
  }
}

TEST(Referee, OnlyARoomAskedForAndAServerThatRefereesGetsATable) {
  // A relay-only server: the room keeps "ref" but is not marked, and the
  // peer protocol's messages pass as before.
  Limits relay;
  Table t(2, 0, 0.3, relay);
  EXPECT_EQ(t.rooms.referee("v", "t"), nullptr);
  auto joined = std::find_if(t.down.begin(), t.down.end(), [](auto& d) { return std::holds_alternative<JoinedRoom>(d.event); });
  ASSERT_NE(joined, t.down.end());
  EXPECT_EQ(std::get<JoinedRoom>(joined->event).properties.count(kRefereed), 0u);
  t.handle(0, SendMessage{"setCardIndices", {std::vector<int32_t>(54, 0)}, Target::Others, 0});
  EXPECT_EQ(t.errors, std::vector<std::string>{});

  // A refereeing server marks the room, and a client cannot claim the mark.
  Table r(2);
  auto j = std::find_if(r.down.begin(), r.down.end(), [](auto& d) { return std::holds_alternative<JoinedRoom>(d.event); });
  EXPECT_EQ(std::get<JoinedRoom>(j->event).properties.at(kRefereed), PropValue{kRefereeProtocol});
  auto c = std::find_if(r.down.begin(), r.down.end(), [](auto& d) { return std::holds_alternative<Connected>(d.event); });
  EXPECT_TRUE(std::get<Connected>(c->event).referee);
  Rooms rooms(Table::refereeLimits());
  rooms.handle(9, Connect{"v", "x"});
  RoomOptions o;
  o.properties = {{kRefereed, 1}};
  auto out = rooms.handle(9, CreateRoom{"fake", o});
  EXPECT_EQ(eventsOf<JoinedRoom>(out, 9).at(0).properties.count(kRefereed), 0u);
  EXPECT_EQ(rooms.referee("v", "fake"), nullptr);
}

// The deck in creation order: with three seats member 1 holds red 0, 3, 6,
// 9, red +2, green 2 and green 5; green 8 opens; the top of the pile is the
// wild.
std::vector<int> creationOrder() {
  std::vector<int> o(54);
  std::iota(o.begin(), o.end(), 0);
  return o;
}

struct Hostile : ::testing::Test {
  Limits limits() {
    Limits l = Table::refereeLimits();
    l.refereeShuffle = creationOrder;
    return l;
  }
  Table t{3, 0, 0.3, limits()};

  // Waits until member 0 may move.
  void toFirstTurn() {
    while (!t.views[0].myTurn(t.now)) t.step(false);
  }
  struct Snapshot {
    std::vector<std::vector<int32_t>> hands;
    std::vector<int32_t> draw, discard;
    int turn;
    double deadline;
    bool operator==(const Snapshot&) const = default;
  };
  Snapshot snap() const {
    const auto& s = t.ref().state();
    Snapshot n{{}, idsOf(s.drawPile), idsOf(s.discard), s.turn, s.deadline};
    for (auto& seat : s.seats) n.hands.push_back(idsOf(seat.hand));
    return n;
  }
  // What each member got from the server since `from` in the queue.
  std::vector<std::vector<std::string>> heard() const {
    std::vector<std::vector<std::string>> r(3);
    for (auto& d : t.down)
      if (auto* m = std::get_if<MessageReceived>(&d.event)) r[d.who].push_back(m->payload->name);
    return r;
  }
};

TEST_F(Hostile, IntentsThatBreakTheRulesAreRefusedToTheSenderAloneAndChangeNothing) {
  toFirstTurn();
  ASSERT_EQ(sorted(t.views[0].hand), (std::vector<int32_t>{0, 3, 6, 9, 12, 15, 18}));
  const int32_t turn = t.views[0].turnNo;
  const int32_t lay = static_cast<int32_t>(Intent::Lay), take = static_cast<int32_t>(Intent::Take);
  struct Case {
    const char* what;
    size_t who;
    Args args;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a card not in hand", 0, {lay, 1, turn}, "the hand holds no such card"},
      {"an unplayable card", 0, {lay, 0, turn}, "the card may not be laid"},
      {"a colour with no wild", 0, {static_cast<int32_t>(Intent::Colour), 2, turn}, "no wild or +4"},
      {"the ZEPO call with seven cards", 0, {static_cast<int32_t>(Intent::Zepo), -1, turn}, "not with 7 cards"},
      {"a move out of turn", 1, {lay, 1, turn}, "not its turn"},
      {"an old move replayed", 0, {lay, 15, turn - 1}, "for another turn"},
      {"a pass without a take", 0, {static_cast<int32_t>(Intent::Pass), -1, turn}, "no card is taken"},
      {"no such intent", 0, {99, 0, turn}, "no such intent"},
      {"not ints", 0, {std::string("lay"), 0, turn}, "one to three ints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Snapshot before = snap();
    t.down.clear();
    t.send(c.who, c.args);
    EXPECT_EQ(snap(), before);
    const auto h = heard();
    for (size_t i = 0; i < 3; ++i)
      EXPECT_EQ(h[i], i == c.who ? std::vector<std::string>{kRefused} : std::vector<std::string>{});
    t.deliverAll();
    ASSERT_FALSE(t.views[c.who].refusals.empty());
    EXPECT_NE(t.views[c.who].refusals.back().find(c.reason), std::string::npos) << t.views[c.who].refusals.back();
  }
  // A second take: the first brings the wild, which may be laid, so the
  // turn goes on and the second is refused.
  t.send(0, {take, -1, turn});
  t.deliverAll();
  ASSERT_TRUE(t.views[0].took);
  const Snapshot before = snap();
  t.send(0, {take, -1, turn});
  EXPECT_EQ(snap(), before);
  t.deliverAll();
  EXPECT_NE(t.views[0].refusals.back().find("taken already"), std::string::npos);

  // A flood out of turn: every one refused, nothing else moves.
  t.down.clear();
  for (int i = 0; i < 500; ++i) t.send(2, {lay, 20, turn});
  EXPECT_EQ(snap(), before);
  EXPECT_EQ(heard()[0].size(), 0u);
  EXPECT_EQ(heard()[1].size(), 0u);
  EXPECT_EQ(heard()[2].size(), 500u);
  t.deliverAll();

  // After the time-out the late move is refused: the time-out played it.
  t.idle(16);
  EXPECT_NE(t.ref().state().turn, 0);
  const Snapshot after = snap();
  t.send(0, {lay, 53, turn});
  EXPECT_EQ(snap(), after);
  t.deliverAll();
  EXPECT_NE(t.views[0].refusals.back().find("not its turn"), std::string::npos);

  // And the game still ends, every view sound.
  t.playOut();
  EXPECT_TRUE(t.ref().state().over);
  EXPECT_EQ(t.problems, std::vector<std::string>{});
}

TEST_F(Hostile, TheMastersMessagesOfThePeerProtocolAreNotRelayed) {
  toFirstTurn();
  const std::vector<std::pair<std::string, Args>> probes = {
      {"setCardIndices", {std::vector<int32_t>(54, 7)}},  // a stacked deck, not a permutation
      {"setNextPlayerTurn", {2, 0}},                      // no turn-over, or one of its own
      {"onTurnPlayedFor", {1, 1}},                        // an early time-out
      {"onNewCardTakenACK", {1, 1}},
      {"onAckTurnOver", {1, 1}},
      {"onGameResultRecvd", {std::vector<int32_t>{2, 1, 3}}},  // an early game over
      {"onCatchToPlayer", {1}},
      {"onReloadDeck", {std::vector<int32_t>{1, 2}}},
      {"onCardDroppedByOtherPlayer", {1, 15}},
      {"onPlayAgain", {}},
  };
  for (Target target : {Target::All, Target::Others, Target::Master, Target::OthersBuffered}) {
    for (auto& [name, args] : probes) {
      SCOPED_TRACE(name);
      const Snapshot before = snap();
      t.down.clear();
      t.errors.clear();
      for (size_t who = 0; who < 3; ++who) t.handle(who, SendMessage{name, args, target, 0});
      EXPECT_EQ(snap(), before);
      for (auto& h : heard()) EXPECT_EQ(h, std::vector<std::string>{});
      EXPECT_EQ(t.errors.size(), 3u);
    }
  }
  // Chat still passes between members.
  t.down.clear();
  t.handle(1, SendMessage{"onReceivedChatMessge", {std::string("p1"), std::string("hi"), 2}, Target::Others, 0});
  EXPECT_EQ(heard(), (std::vector<std::vector<std::string>>{{"onReceivedChatMessge"}, {}, {"onReceivedChatMessge"}}));
}

TEST_F(Hostile, TheServerKeepsTheTurnsPace) {
  // No move before the turn begins on the members' tables...
  while (!t.ref().started() || t.views[0].seq == 0) t.step(false);
  const int32_t turn = t.ref().turnNumber();
  t.send(0, {static_cast<int32_t>(Intent::Lay), 15, turn});
  t.deliverAll();
  EXPECT_NE(t.views[0].refusals.back().find("has not begun"), std::string::npos);
  // ...and the time-out exactly 15 s after it began, not before.
  const double start = t.ref().turnStart();
  t.idle(start + 15 - t.now - 0.05);
  EXPECT_EQ(t.ref().turnNumber(), turn);
  t.idle(0.1);
  EXPECT_EQ(t.ref().turnNumber(), turn + 1);
  EXPECT_EQ(t.ref().state().turn, 1);
  // The time-out laid the green 2 (the rules' number card), for all to see.
  EXPECT_EQ(t.ref().state().discard.back().id, 15);
}

TEST(RefereeDepartures, ALeaverIsPassedOverAndAGameOfTwoEnds) {
  Table three(3);
  three.idle(4);
  three.handle(1, LeaveRoom{});
  three.playOut();
  EXPECT_TRUE(three.ref().state().over);
  EXPECT_EQ(three.ref().state().winOrder.back(), 2);  // the leaver last
  EXPECT_EQ(three.problems, std::vector<std::string>{});
  for (size_t i : {0u, 2u}) EXPECT_FALSE(three.views[i].active[2]);

  Table two(2);
  two.idle(4);
  two.handle(0, LeaveRoom{});
  two.deliverAll();
  EXPECT_TRUE(two.ref().state().ended);
  EXPECT_TRUE(two.views[1].ended);
}

TEST(RefereeRematch, EveryMemberAsksAndANewDealComes) {
  Table t(3);
  t.playOut();
  ASSERT_TRUE(t.over());
  t.send(0, {static_cast<int32_t>(Intent::Again)});
  t.send(1, {static_cast<int32_t>(Intent::Again)});
  t.deliverAll();
  EXPECT_FALSE(t.ref().playing());
  t.send(2, {static_cast<int32_t>(Intent::Again)});
  t.deliverAll();
  EXPECT_TRUE(t.ref().playing());
  for (auto& v : t.views) {
    EXPECT_EQ(v.hand.size(), 7u);
    EXPECT_FALSE(v.over);
  }
  t.playOut();
  EXPECT_TRUE(t.ref().state().over);
  EXPECT_EQ(t.problems, std::vector<std::string>{});
  // Asking during a game is refused.
  Table u(2);
  u.idle(4);
  u.send(0, {static_cast<int32_t>(Intent::Again)});
  u.deliverAll();
  EXPECT_EQ(u.views[0].refusals, std::vector<std::string>{"the game is not over"});
}

TEST(RefereeResume, AMemberBackFromADropGetsItsOwnViewOnly) {
  Table t(3, 0.05);
  t.idle(5);
  ASSERT_FALSE(t.tokens[1].empty());
  Outbox out;
  t.rooms.hold(t.clients[1], out);  // its link drops; its turns time out meanwhile
  t.route(out);
  const size_t lost = t.down.size();
  std::erase_if(t.down, [](auto& d) { return d.who == 1; });  // in flight: lost with the link
  EXPECT_LE(t.down.size(), lost);
  t.idle(40);
  t.clients[1] = 102;
  t.handle(1, Resume{"t", t.tokens[1], t.received[1], "v"});
  t.send(1, {static_cast<int32_t>(Intent::View)});
  t.deliverAll();
  const auto& s = t.ref().state();
  EXPECT_EQ(sorted(t.views[1].hand), idsOf(s.seats[1].hand));
  EXPECT_EQ(t.views[1].turnNo, t.ref().turnNumber());
  t.playOut();
  EXPECT_TRUE(t.ref().state().over);
  EXPECT_EQ(t.problems, std::vector<std::string>{});
}

TEST(RefereeRecord, AGameOverGivesItsRecordAndNothingBefore) {
  std::vector<std::string> records;
  Limits l = Table::refereeLimits();
  l.onRecord = [&](const std::string& room, const std::string& lines) { records.push_back(room + "\n" + lines); };
  Table t(2, 0, 0.3, l);
  t.idle(20);
  EXPECT_TRUE(records.empty());
  t.playOut();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].rfind("t\n{\"t\":0.000,\"game\":0,\"ev\":\"table\"", 0), 0u) << records[0].substr(0, 80);
  EXPECT_NE(records[0].find("\"ev\":\"order\",\"indices\":["), std::string::npos);
  EXPECT_NE(records[0].find("\"ev\":\"timeout\""), std::string::npos);
  EXPECT_NE(records[0].find("\"ev\":\"gameover\""), std::string::npos);
}

}  // namespace
}  // namespace zepo::room

namespace zepo::room {
namespace {

TEST(RefereeClock, AMoveThatComesAtItsDeadlineIsLateEvenBeforeTheTimeOutIsPlayed) {
  Referee r(creationOrder);
  RefereeOut out;
  r.start({1, 2, 3}, 0, out);
  const double deadline = r.state().deadline;
  EXPECT_DOUBLE_EQ(deadline, r.turnStart() + 15);
  out.clear();
  r.intent(1, {static_cast<int32_t>(Intent::Lay), 15, r.turnNumber()}, deadline, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].payload->name, kRefused);
  EXPECT_EQ(std::get<std::string>(out[0].payload->args[2]), "its time has run out");
  EXPECT_EQ(r.state().turn, 0);
  out.clear();
  r.tick(deadline, out);  // the time-out lays the green 2 for it
  EXPECT_EQ(r.state().discard.back().id, 15);
  EXPECT_EQ(r.state().turn, 1);
}

}  // namespace
}  // namespace zepo::room
